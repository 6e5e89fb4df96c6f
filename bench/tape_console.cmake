# Tape console: core decoding throughput and the time to show a one-million-frame capture in the window.
add_executable(bench_tape_console ${CMAKE_CURRENT_LIST_DIR}/tape_console.cpp)
target_link_libraries(bench_tape_console PRIVATE tv_options tape_console benchmark::benchmark)
