# render: pictures of cards.
target_sources(zazozid-cli PRIVATE ${CMAKE_CURRENT_LIST_DIR}/render.cpp)
