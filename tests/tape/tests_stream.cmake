# tarvel-cli decode's renderings written a piece at a time, against the console's whole-capture renderings.
tv_add_test(test_stream_forms LABELS unit
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_stream_forms.cpp
    LIBS tape_core)
target_include_directories(test_stream_forms PRIVATE ${CMAKE_CURRENT_LIST_DIR})
