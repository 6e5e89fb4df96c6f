# The tape reading operation against the simulated board, the controller and its preferences, and
# tarvel-cli read.
tv_add_test(tape_reading_tests LABELS reading
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_reading_operation.cpp ${CMAKE_CURRENT_LIST_DIR}/reading_fixture.h
    LIBS tape_reading tv_usb_backend tv_usbsim)

tv_add_test(tape_controller_tests LABELS reading window
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_controller_states.cpp ${CMAKE_CURRENT_LIST_DIR}/test_pref_rules.cpp
            ${CMAKE_CURRENT_LIST_DIR}/controller_fixture.h
    LIBS tape_controller tv_bare_tape_window tv_usb_backend tv_usbsim)

tv_add_test(tape_cli_read_tests LABELS cli
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_reading_cli.cpp
    LIBS tape_core)
target_compile_definitions(tape_cli_read_tests PRIVATE TARVEL_CLI="$<TARGET_FILE:tarvel-cli>")
add_dependencies(tape_cli_read_tests tarvel-cli)
