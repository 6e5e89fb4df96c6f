# Tape read from pictures: the scanner model of tape_scan_model.h, pieces joined, and tarvel-cli scan end
# to end.
tv_add_test(tape_scan_tests LABELS unit cli
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_tape_scan.cpp
    LIBS tape_scan tape_core opencv_imgproc opencv_imgcodecs)
add_dependencies(tape_scan_tests tarvel-cli)
target_compile_definitions(tape_scan_tests PRIVATE TARVEL_CLI="$<TARGET_FILE:tarvel-cli>")

# File > Import scans of the window: the scanner model's picture chosen, shown with its doubts, added.
tv_add_test(tape_scan_import_tests LABELS window
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_scan_import.cpp
    LIBS tarvel_window tv_simtape opencv_imgproc opencv_imgcodecs)
set_target_properties(tape_scan_import_tests PROPERTIES AUTOUIC OFF)
