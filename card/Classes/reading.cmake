# card_reading: the card-reading run (m600a) and the hand-off of each pass (m600b).
add_library(card_reading STATIC
    ${CMAKE_CURRENT_LIST_DIR}/m600a.cpp ${CMAKE_CURRENT_LIST_DIR}/m600a.h
    ${CMAKE_CURRENT_LIST_DIR}/m600b.cpp ${CMAKE_CURRENT_LIST_DIR}/m600b.h)
target_include_directories(card_reading PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(card_reading PUBLIC tv_options tv_core m600_usb)
