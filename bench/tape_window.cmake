# Tarvel's shown windows timed: a reading from the unpaced simulated board until the console is painted,
# and the hexadecimal switch over a million frames.
add_executable(bench_tape_window ${CMAKE_CURRENT_LIST_DIR}/tape_window.cpp)
target_link_libraries(bench_tape_window PRIVATE tv_options tarvel_window tv_usb_backend tv_usbsim
    tv_bench_support benchmark::benchmark)
