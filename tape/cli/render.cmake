# render: a picture of the tape. Drawing needs Qt's graphics libraries, which would slow the start of every
# other command, so tarvel-cli lists render and hands it over to tarvel-cli-render, built with them.
target_sources(tarvel-cli PRIVATE ${CMAKE_CURRENT_LIST_DIR}/render_handoff.cpp)
tv_add_drawing_program(tarvel-cli
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/render_main.cpp ${CMAKE_CURRENT_LIST_DIR}/render.cpp
            ${CMAKE_CURRENT_LIST_DIR}/cli_common.cpp
    LIBS tape_picture tape_core tv_core)
