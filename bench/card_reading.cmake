# Card runs at full speed from the simulated reader: through the controller into the console, and the
# reading run alone.
add_executable(bench_card_reading ${CMAKE_CURRENT_LIST_DIR}/card_reading.cpp)
target_link_libraries(bench_card_reading PRIVATE tv_options card_controller card_console tv_bare_card_window
    tv_usb_backend tv_usbsim tv_bench_support benchmark::benchmark)
