# Zazozid's reading run, controller, preferences and window, against the simulated card board.
tv_add_test(card_reading_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_reading_run.cpp
    LIBS card_reading tv_usbsim)
tv_add_test(card_app_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_prefs_rules.cpp ${CMAKE_CURRENT_LIST_DIR}/test_app_controller.cpp
    LIBS card_controller card_console tv_usbsim)
