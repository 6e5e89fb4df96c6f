# render: a picture of the tape. Drawing needs Qt's graphics libraries, which would slow the start of every
# other command, so tarvel-cli lists render and hands it over to tarvel-cli-render, built with them.
target_sources(tarvel-cli PRIVATE ${CMAKE_CURRENT_LIST_DIR}/render_handoff.cpp)
add_executable(tarvel-cli-render ${CMAKE_CURRENT_LIST_DIR}/render_main.cpp ${CMAKE_CURRENT_LIST_DIR}/render.cpp
    ${CMAKE_CURRENT_LIST_DIR}/cli_common.cpp)
target_include_directories(tarvel-cli-render PRIVATE ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(tarvel-cli-render PRIVATE tv_options tv_pictures tape_picture tape_core tv_core)
# Whatever builds the companion builds the program it hands render to.
add_dependencies(tarvel-cli tarvel-cli-render)
install(TARGETS tarvel-cli-render RUNTIME DESTINATION ${CMAKE_INSTALL_LIBEXECDIR})
