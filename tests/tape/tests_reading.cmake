# The tape reading operation against the simulated board, the controller and its preferences, and
# tarvel-cli read.
tv_add_test(tape_reading_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_reading_operation.cpp ${CMAKE_CURRENT_LIST_DIR}/reading_fixture.h
    LIBS tape_reading tv_usb_backend tv_usbsim)
