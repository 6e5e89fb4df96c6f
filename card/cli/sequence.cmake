# verify and sort: a deck's order by its sequence numbers, by the core's rules (deck_sequence).
target_sources(zazozid-cli PRIVATE ${CMAKE_CURRENT_LIST_DIR}/sequence.cpp)
