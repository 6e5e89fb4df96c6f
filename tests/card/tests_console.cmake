# The card console: code tables, renderings, deck files (core), the console view, zazozid-cli decode/table.
tv_add_test(card_console_core_tests LABELS unit
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_console_core.cpp ${CMAKE_CURRENT_LIST_DIR}/test_codetable_files.cpp
    LIBS card_core)
target_compile_definitions(card_console_core_tests PRIVATE
    CARD_TEST_RESOURCES="${CMAKE_SOURCE_DIR}/resources/zazozid"
    CARD_TEST_DATA="${CMAKE_CURRENT_LIST_DIR}/data")

tv_add_test(card_console_widget_tests LABELS window
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_console_widget.cpp
    LIBS card_console)
target_include_directories(card_console_widget_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR})

tv_add_test(card_cli_decode_tests LABELS cli
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_console_cli.cpp
    LIBS card_core)
add_dependencies(card_cli_decode_tests zazozid-cli)
target_compile_definitions(card_cli_decode_tests PRIVATE
    ZAZOZID_CLI="$<TARGET_FILE:zazozid-cli>"
    CARD_TEST_RESOURCES="${CMAKE_SOURCE_DIR}/resources/zazozid")

# Reads of one deck compared and merged (the cores of zazozid-cli compare and merge).
tv_add_test(test_deck_compare LABELS unit
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_compare.cpp
    LIBS card_core)

# zazozid-cli's preservation tools end to end: compare, merge, provenance, guess.
tv_add_test(card_tools_cli_tests LABELS cli
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_tools_cli.cpp
    LIBS card_core)
add_dependencies(card_tools_cli_tests zazozid-cli)
target_compile_definitions(card_tools_cli_tests PRIVATE
    ZAZOZID_CLI="$<TARGET_FILE:zazozid-cli>"
    CARD_TEST_RESOURCES="${CMAKE_SOURCE_DIR}/resources/zazozid")

tv_add_test(card_deck_forms_tests LABELS unit
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_deck_forms.cpp
    LIBS card_core)
target_compile_definitions(card_deck_forms_tests PRIVATE
    CARD_TEST_RESOURCES="${CMAKE_SOURCE_DIR}/resources/zazozid"
    CARD_TEST_DATA="${CMAKE_CURRENT_LIST_DIR}/data")

tv_add_test(card_cli_deck_forms_tests LABELS cli
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_deck_forms_cli.cpp
    LIBS card_core)
add_dependencies(card_cli_deck_forms_tests zazozid-cli)
target_compile_definitions(card_cli_deck_forms_tests PRIVATE
    ZAZOZID_CLI="$<TARGET_FILE:zazozid-cli>"
    CARD_TEST_RESOURCES="${CMAKE_SOURCE_DIR}/resources/zazozid"
    CARD_TEST_DATA="${CMAKE_CURRENT_LIST_DIR}/data")
