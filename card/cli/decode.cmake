# decode and table, with the helpers every zazozid-cli command shares.
target_sources(zazozid-cli PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/cli_common.h ${CMAKE_CURRENT_LIST_DIR}/cli_common.cpp
    ${CMAKE_CURRENT_LIST_DIR}/decode.cpp ${CMAKE_CURRENT_LIST_DIR}/table.cpp)
target_include_directories(zazozid-cli PRIVATE ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(zazozid-cli PRIVATE card_core tv_core)
