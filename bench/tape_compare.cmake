# Reads of one tape compared and merged: time and peak memory on long tapes.
add_executable(bench_tape_compare ${CMAKE_CURRENT_LIST_DIR}/tape_compare.cpp)
target_link_libraries(bench_tape_compare PRIVATE tv_options tape_core benchmark::benchmark)
