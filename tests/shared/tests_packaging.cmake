tv_add_test(tests_packaging LABELS cli SOURCES ${CMAKE_CURRENT_LIST_DIR}/packaging_test.cpp LIBS tv_gui)
target_compile_definitions(tests_packaging PRIVATE
    TARVEL_CLI="$<TARGET_FILE:tarvel-cli>" ZAZOZID_CLI="$<TARGET_FILE:zazozid-cli>"
    TARVEL_APP="$<TARGET_FILE:tarvel>" ZAZOZID_APP="$<TARGET_FILE:zazozid>"
    TV_SOURCE_DIR="${CMAKE_SOURCE_DIR}" TV_BUILD_DIR="${CMAKE_BINARY_DIR}"
    TV_APP_ID_PREFIX="${TV_APP_ID_PREFIX}" TV_RELEASE_DATE="${TV_RELEASE_DATE}" TV_CMAKE="${CMAKE_COMMAND}")
# The test installs the build: everything installed is built first.
add_dependencies(tests_packaging tarvel-cli zazozid-cli tarvel zazozid tarvel-cli-render zazozid-cli-render tarvel-cli-scan zazozid-cli-scan
    tarvel-cli-catalogue zazozid-cli-catalogue tv_icons
    tv_compressed_docs)
# The programs' windows under a real X server (Xvfb), with and without a window manager.
tv_add_test(tests_window_geometry LABELS window SOURCES ${CMAKE_CURRENT_LIST_DIR}/window_geometry_test.cpp TIMEOUT 600)
target_compile_definitions(tests_window_geometry PRIVATE
    TARVEL_APP="$<TARGET_FILE:tarvel>" ZAZOZID_APP="$<TARGET_FILE:zazozid>")
add_dependencies(tests_window_geometry tarvel zazozid)
