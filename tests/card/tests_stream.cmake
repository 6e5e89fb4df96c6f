# zazozid-cli decode's forms written card by card, against the console's renderings of the whole deck.
tv_add_test(card_deck_stream_tests LABELS unit
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_deck_stream.cpp
    LIBS card_core)
target_include_directories(card_deck_stream_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR})
