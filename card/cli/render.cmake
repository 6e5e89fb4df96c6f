# render: pictures of cards. Drawing needs Qt's graphics libraries, which would slow the start of every
# other command, so zazozid-cli lists render and hands it over to zazozid-cli-render, built with them.
target_sources(zazozid-cli PRIVATE ${CMAKE_CURRENT_LIST_DIR}/render_handoff.cpp)
tv_add_drawing_program(zazozid-cli
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/render_main.cpp ${CMAKE_CURRENT_LIST_DIR}/render.cpp
            ${CMAKE_CURRENT_LIST_DIR}/cli_common.cpp
    LIBS card_picture card_core tv_core)
