# Tape readings at full speed from the simulated board: through the controller into the console, and the
# reading operation alone, in binary and in character reading.
add_executable(bench_tape_reading ${CMAKE_CURRENT_LIST_DIR}/tape_reading.cpp)
target_link_libraries(bench_tape_reading PRIVATE tv_options tape_controller tv_bare_tape_window tv_usb_backend
    tv_usbsim tv_bench_support benchmark::benchmark)
