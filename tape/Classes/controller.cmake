# tape_controller: the controller of the tape reader program and its preferences.
add_library(tape_controller STATIC
    ${CMAKE_CURRENT_LIST_DIR}/AppDelegate.cpp ${CMAKE_CURRENT_LIST_DIR}/AppDelegate.h
    ${CMAKE_CURRENT_LIST_DIR}/Pref.cpp)
target_include_directories(tape_controller PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(tape_controller PUBLIC tape_reading tape_console tv_gui Qt6::Widgets PRIVATE tv_options)
