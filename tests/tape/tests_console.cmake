# The tape console: core (tables, decoder, renderings, capture files), tarvel-cli decode/table end to end,
# and the console window.
tv_add_test(test_console_core LABELS unit
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_console_core.cpp
    LIBS tape_core)
target_include_directories(test_console_core PRIVATE ${CMAKE_CURRENT_LIST_DIR})

tv_add_test(test_console_window LABELS window
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_console_window.cpp
    LIBS tape_console)
target_include_directories(test_console_window PRIVATE ${CMAKE_CURRENT_LIST_DIR})

tv_add_test(test_console_cli LABELS cli
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_console_cli.cpp
    LIBS Qt6::Core)
add_dependencies(test_console_cli tarvel-cli)
target_compile_definitions(test_console_cli PRIVATE
    TARVEL_CLI="$<TARGET_FILE:tarvel-cli>"
    TAPE_TEST_DATA="${CMAKE_CURRENT_LIST_DIR}/data")

# Reads of one tape compared and merged (the cores of tarvel-cli compare and merge).
tv_add_test(test_tape_compare LABELS unit
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_compare.cpp
    LIBS tape_core)
target_compile_definitions(test_tape_compare PRIVATE TAPE_TEST_DATA="${CMAKE_CURRENT_LIST_DIR}/data")

# tarvel-cli's preservation tools end to end: raw images, compare, merge, provenance, guess.
tv_add_test(test_tape_tools_cli LABELS cli
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_tools_cli.cpp
    LIBS Qt6::Core)
add_dependencies(test_tape_tools_cli tarvel-cli)
target_compile_definitions(test_tape_tools_cli PRIVATE
    TARVEL_CLI="$<TARGET_FILE:tarvel-cli>"
    TAPE_TEST_DATA="${CMAKE_CURRENT_LIST_DIR}/data")
