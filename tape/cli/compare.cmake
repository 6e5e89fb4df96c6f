# compare, merge and guess: several reads of one tape aligned and voted, and the table guessed, by the core.
target_sources(tarvel-cli PRIVATE ${CMAKE_CURRENT_LIST_DIR}/compare.cpp)
target_sources(tarvel-cli PRIVATE ${CMAKE_CURRENT_LIST_DIR}/guess.cpp)
