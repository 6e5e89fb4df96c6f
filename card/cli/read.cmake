# read: cards from the reader (or the simulated one) through the program's reading run.
target_sources(zazozid-cli PRIVATE ${CMAKE_CURRENT_LIST_DIR}/read.cpp)
target_link_libraries(zazozid-cli PRIVATE card_reading tv_simdeck m600_usb tv_usb_backend)
