# render: a picture of the tape.
target_sources(tarvel-cli PRIVATE ${CMAKE_CURRENT_LIST_DIR}/render.cpp)
