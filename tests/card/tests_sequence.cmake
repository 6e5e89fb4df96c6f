# Decks that prove their order by their sequence numbers: the core's check and order, then zazozid-cli
# verify and sort end to end.
tv_add_test(card_sequence_tests LABELS unit cli
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_deck_sequence.cpp
    LIBS card_core)
add_dependencies(card_sequence_tests zazozid-cli)
target_compile_definitions(card_sequence_tests PRIVATE
    ZAZOZID_CLI="$<TARGET_FILE:zazozid-cli>"
    CARD_TEST_DATA="${CMAKE_CURRENT_LIST_DIR}/data")
