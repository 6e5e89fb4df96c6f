# tarvel-cli read: a reading by the program's own reading operation, on the real or the simulated reader.
target_sources(tarvel-cli PRIVATE ${CMAKE_CURRENT_LIST_DIR}/read.cpp)
target_link_libraries(tarvel-cli PRIVATE tape_reading tape_core tv_usb_backend tv_simtape)
