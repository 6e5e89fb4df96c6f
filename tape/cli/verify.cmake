# verify: the loader format's structure and checksums, by the core's table of formats.
target_sources(tarvel-cli PRIVATE ${CMAKE_CURRENT_LIST_DIR}/verify.cpp)
