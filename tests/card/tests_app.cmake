# Zazozid's reading run, controller, preferences and window, against the simulated card board.
tv_add_test(card_reading_tests LABELS reading
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_reading_run.cpp
    LIBS card_reading tv_usbsim)

tv_add_test(card_app_tests LABELS reading window
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_prefs_rules.cpp ${CMAKE_CURRENT_LIST_DIR}/test_app_controller.cpp
            ${CMAKE_CURRENT_LIST_DIR}/test_app_window.cpp ${CMAKE_CURRENT_LIST_DIR}/test_app_desktop.cpp
    LIBS card_controller card_console zazozid_window tv_bare_card_window tv_simdeck tv_usbsim)
# The window test reads the main window's generated form.
set_target_properties(card_app_tests PROPERTIES AUTOUIC_SEARCH_PATHS ${CMAKE_SOURCE_DIR}/resources/zazozid/ui)

tv_add_test(card_cli_read_tests LABELS cli
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_app_cli.cpp
    LIBS Qt6::Core)
target_compile_definitions(card_cli_read_tests PRIVATE ZAZOZID_CLI="$<TARGET_FILE:zazozid-cli>")
add_dependencies(card_cli_read_tests zazozid-cli)

# The preservation tools of the program: records beside saved decks, the Tools menu.
tv_add_test(card_tools_window_tests LABELS window
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_tools_window.cpp
    LIBS card_controller card_console zazozid_window tv_simdeck tv_usbsim)
set_target_properties(card_tools_window_tests PROPERTIES AUTOUIC_SEARCH_PATHS ${CMAKE_SOURCE_DIR}/resources/zazozid/ui)
target_compile_definitions(card_tools_window_tests PRIVATE CARD_TEST_DATA="${CMAKE_CURRENT_LIST_DIR}/data")
