tv_add_test(tests_plist LABELS unit SOURCES ${CMAKE_CURRENT_LIST_DIR}/plist_test.cpp LIBS tv_core)
# Inputs of hostile size: a stall is the fault, so a short time-out fails it.
tv_add_test(tests_plist_large LABELS unit SOURCES ${CMAKE_CURRENT_LIST_DIR}/plist_large_test.cpp LIBS tv_core TIMEOUT 60)
tv_add_test(tests_core_services LABELS unit
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/bundle_test.cpp ${CMAKE_CURRENT_LIST_DIR}/defaults_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/atomic_file_test.cpp
    LIBS tv_core)
tv_add_test(tests_provenance LABELS unit
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/provenance_test.cpp ${CMAKE_CURRENT_LIST_DIR}/sha256_test.cpp LIBS tv_core)
tv_add_test(tests_host LABELS unit SOURCES ${CMAKE_CURRENT_LIST_DIR}/host_test.cpp LIBS tv_core)
tv_add_test(tests_cli_options LABELS unit SOURCES ${CMAKE_CURRENT_LIST_DIR}/cli_options_test.cpp LIBS tv_cli)
tv_add_test(tests_string_tables LABELS unit SOURCES ${CMAKE_CURRENT_LIST_DIR}/strings_tables_test.cpp LIBS Qt6::Core)
tv_add_test(tests_reading_support LABELS reading SOURCES ${CMAKE_CURRENT_LIST_DIR}/reading_support_test.cpp LIBS tv_core)
