# Card console: full renderings of a 100,000-card deck (text and hexadecimal), parsing its raw capture,
# and the same deck shown in the console's view.
add_executable(bench_card_console ${CMAKE_CURRENT_LIST_DIR}/card_console.cpp)
target_link_libraries(bench_card_console PRIVATE tv_options card_console benchmark::benchmark)
target_compile_definitions(bench_card_console PRIVATE
    CARD_BENCH_TABLE="${CMAKE_SOURCE_DIR}/resources/zazozid/IBM029.code")
