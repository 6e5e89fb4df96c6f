tv_add_test(tests_appservices SOURCES ${CMAKE_CURRENT_LIST_DIR}/appservices_test.cpp LIBS tv_gui)
tv_add_test(tests_background SOURCES ${CMAKE_CURRENT_LIST_DIR}/aufond_test.cpp LIBS tv_gui)
tv_add_test(tests_uihost SOURCES ${CMAKE_CURRENT_LIST_DIR}/uihost_test.cpp LIBS tv_gui)
