# card_controller: the program's controller (usbControle) and its preferences (prefs).
add_library(card_controller STATIC
    ${CMAKE_CURRENT_LIST_DIR}/usbControle.cpp ${CMAKE_CURRENT_LIST_DIR}/usbControle.h
    ${CMAKE_CURRENT_LIST_DIR}/prefs.cpp)
target_include_directories(card_controller PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(card_controller PUBLIC tv_options card_reading card_console tv_gui tv_core m600_usb
    Qt6::Widgets)
