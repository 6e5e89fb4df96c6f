# A 16 MB capture checked against the tape formats: the recognition runs every checker on it.
add_executable(bench_tape_verify ${CMAKE_CURRENT_LIST_DIR}/tape_verify.cpp)
target_link_libraries(bench_tape_verify PRIVATE tv_options tape_core benchmark::benchmark)
