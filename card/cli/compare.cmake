# compare, merge and guess: several reads of one deck aligned and voted, and the table guessed, by the core.
target_sources(zazozid-cli PRIVATE ${CMAKE_CURRENT_LIST_DIR}/compare.cpp)
target_sources(zazozid-cli PRIVATE ${CMAKE_CURRENT_LIST_DIR}/guess.cpp)
