# The tarvel program's windows, driven through their controls on the simulated reader.
tv_add_test(tarvel_app_tests LABELS window
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_app_window.cpp
    LIBS tarvel_window tv_simtape)
# The window forms come with tarvel_window; "uihost.h" here is the dialog interface, not a form.
set_target_properties(tarvel_app_tests PROPERTIES AUTOUIC OFF)

# The preservation tools of the program: records beside saved captures, the raw image, the Tools menu.
tv_add_test(tarvel_tools_tests LABELS window
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_tools_window.cpp
    LIBS tarvel_window tv_simtape)
set_target_properties(tarvel_tools_tests PROPERTIES AUTOUIC OFF)
