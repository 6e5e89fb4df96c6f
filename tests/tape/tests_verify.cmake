# Tapes that prove themselves: the format checkers (core) and guess's doubt, then tarvel-cli verify and the
# input rule of every command end to end.
tv_add_test(test_tape_format LABELS unit
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_tape_format.cpp
    LIBS tape_core)
target_compile_definitions(test_tape_format PRIVATE TAPE_TEST_DATA="${CMAKE_CURRENT_LIST_DIR}/data"
    CARD_TEST_DATA="${CMAKE_CURRENT_LIST_DIR}/../card/data")

tv_add_test(test_tape_verify_cli LABELS cli
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_verify_cli.cpp
    LIBS Qt6::Core)
add_dependencies(test_tape_verify_cli tarvel-cli)
target_compile_definitions(test_tape_verify_cli PRIVATE
    TARVEL_CLI="$<TARGET_FILE:tarvel-cli>"
    TAPE_TEST_DATA="${CMAKE_CURRENT_LIST_DIR}/data")
