# The device libraries against the simulated bus, and the production path through the real libusb.
tv_add_test(tests_tarvel_usb LABELS reading
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/tarvel_usb_test.cpp
    LIBS tarvel_usb tv_usb_backend tv_usbsim)
tv_add_test(tests_m600_usb LABELS reading
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/m600_usb_test.cpp
    LIBS m600_usb tv_usb_backend tv_usbsim)
tv_add_test(tests_usb_real LABELS reading
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/usb_real_test.cpp
    LIBS tarvel_usb m600_usb tv_usb_backend tv_usbsim)
tv_add_test(tests_sim_faults LABELS unit
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/sim_faults_test.cpp
    LIBS tv_usb_backend tv_usbsim)
