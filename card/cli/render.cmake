# render: pictures of cards. Drawing needs Qt's graphics libraries, which would slow the start of every
# other command, so zazozid-cli lists render and hands it over to zazozid-cli-render, built with them.
target_sources(zazozid-cli PRIVATE ${CMAKE_CURRENT_LIST_DIR}/render_handoff.cpp)
add_executable(zazozid-cli-render ${CMAKE_CURRENT_LIST_DIR}/render_main.cpp ${CMAKE_CURRENT_LIST_DIR}/render.cpp
    ${CMAKE_CURRENT_LIST_DIR}/cli_common.cpp)
target_include_directories(zazozid-cli-render PRIVATE ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(zazozid-cli-render PRIVATE tv_options tv_pictures card_picture card_core tv_core)
# Whatever builds the companion builds the program it hands render to.
add_dependencies(zazozid-cli zazozid-cli-render)
install(TARGETS zazozid-cli-render RUNTIME DESTINATION ${CMAKE_INSTALL_LIBEXECDIR})
