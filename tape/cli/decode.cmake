# tarvel-cli decode and table, and the helpers every subcommand shares (cli_common).
target_sources(tarvel-cli PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/cli_common.cpp
    ${CMAKE_CURRENT_LIST_DIR}/decode.cpp
    ${CMAKE_CURRENT_LIST_DIR}/table.cpp)
target_include_directories(tarvel-cli PRIVATE ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(tarvel-cli PRIVATE tape_core tv_core Qt6::Core)
