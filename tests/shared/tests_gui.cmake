tv_add_test(tests_appservices LABELS unit SOURCES ${CMAKE_CURRENT_LIST_DIR}/appservices_test.cpp LIBS tv_gui)
tv_add_test(tests_background LABELS window SOURCES ${CMAKE_CURRENT_LIST_DIR}/aufond_test.cpp LIBS tv_gui)
tv_add_test(tests_uihost LABELS window SOURCES ${CMAKE_CURRENT_LIST_DIR}/uihost_test.cpp LIBS tv_gui)
tv_add_test(tests_desktop LABELS window SOURCES ${CMAKE_CURRENT_LIST_DIR}/desktop_test.cpp LIBS tv_gui)
# Qt's MIME look-up as a program started with the environment a test chooses.
add_executable(tv_mime_lookup ${CMAKE_CURRENT_LIST_DIR}/mime_lookup.cpp)
target_link_libraries(tv_mime_lookup PRIVATE tv_options Qt6::Core)
target_compile_definitions(tests_desktop PRIVATE TV_PACKAGING="${CMAKE_SOURCE_DIR}/packaging"
    TV_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    TV_MIME_LOOKUP="$<TARGET_FILE:tv_mime_lookup>" TV_APP_ID_PREFIX="${TV_APP_ID_PREFIX}")
add_dependencies(tests_desktop tv_mime_lookup)
tv_add_test(tests_line_view LABELS window SOURCES ${CMAKE_CURRENT_LIST_DIR}/line_view_test.cpp LIBS tv_gui)
