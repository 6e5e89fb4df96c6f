# tape_reading: the reading operation and its hand-offs (no widgets).
add_library(tape_reading STATIC
    ${CMAKE_CURRENT_LIST_DIR}/tarvelqe1.cpp ${CMAKE_CURRENT_LIST_DIR}/tarvelqe1.h
    ${CMAKE_CURRENT_LIST_DIR}/tarvelqe2.cpp ${CMAKE_CURRENT_LIST_DIR}/tarvelqe2.h)
target_include_directories(tape_reading PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(tape_reading PUBLIC tv_core tarvel_usb PRIVATE tv_options)
