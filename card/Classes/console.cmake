# card_console: the console window part of Zazozid (its text view, the save and re-read commands and
# their panels) over the widget-free card_core.
add_library(card_console STATIC
    ${CMAKE_CURRENT_LIST_DIR}/Console.h ${CMAKE_CURRENT_LIST_DIR}/Console.cpp)
target_include_directories(card_console PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(card_console PUBLIC tv_options card_core tv_gui m600_usb Qt6::Widgets)
