# The tape console window around tape_core.
add_library(tape_console STATIC
    ${CMAKE_CURRENT_LIST_DIR}/Console.h
    ${CMAKE_CURRENT_LIST_DIR}/Console.cpp)
target_include_directories(tape_console PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(tape_console PUBLIC tape_core tv_gui Qt6::Widgets Qt6::Multimedia)
