# Device libraries over the simulated bus: unpaced exchange rates and the accuracy of a paced board.
add_executable(bench_usb_devices ${CMAKE_CURRENT_LIST_DIR}/usb_devices.cpp)
target_link_libraries(bench_usb_devices PRIVATE tv_options tarvel_usb m600_usb tv_usb_backend tv_usbsim
    benchmark::benchmark)
