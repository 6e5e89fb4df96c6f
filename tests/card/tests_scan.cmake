# Cards read from pictures: the scanner model of card_scan_model.h, the real card of data/scans, and
# zazozid-cli scan end to end.
tv_add_test(card_scan_tests LABELS unit cli
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_card_scan.cpp
    LIBS card_scan card_core opencv_imgproc opencv_imgcodecs)
add_dependencies(card_scan_tests zazozid-cli)
target_compile_definitions(card_scan_tests PRIVATE
    ZAZOZID_CLI="$<TARGET_FILE:zazozid-cli>"
    CARD_TEST_DATA="${CMAKE_CURRENT_LIST_DIR}/data")

# File > Import scans of the window: the scanner model's picture chosen, shown with its doubts, added.
tv_add_test(card_scan_import_tests LABELS window
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_scan_import.cpp
    LIBS zazozid_window card_controller card_console tv_simdeck tv_usbsim opencv_imgproc opencv_imgcodecs)
