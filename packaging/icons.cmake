# The icons of both programs and of the capture types they open: one SVG drawing each (packaging/icons),
# installed as it is for the scalable theme folder and drawn at build time as the bitmaps of every size a
# desktop asks for, by a small program of the build (Qt's own SVG renderer).
set(TV_ICON_SIZES 16 24 32 48 64 128 256)
add_executable(tv_render_icon ${CMAKE_CURRENT_SOURCE_DIR}/icons/render_icon.cpp)
target_link_libraries(tv_render_icon PRIVATE tv_options Qt6::Gui Qt6::Svg)
set(TV_ICON_TREE ${CMAKE_BINARY_DIR}/icons/hicolor)
set(TV_ICON_PNGS)
foreach(icon tarvel:apps zazozid:apps application-x-paper-tape-capture:mimetypes
             application-x-punched-card-deck:mimetypes)
    string(REPLACE ":" ";" icon ${icon})
    list(GET icon 0 name)
    list(GET icon 1 context)
    set(svg ${CMAKE_CURRENT_SOURCE_DIR}/icons/${name}.svg)
    set(pngs)
    foreach(size ${TV_ICON_SIZES})
        list(APPEND pngs ${TV_ICON_TREE}/${size}x${size}/${context}/${name}.png)
    endforeach()
    add_custom_command(OUTPUT ${pngs}
        # In the sanitizer builds the leak check would fail the build on what Qt keeps to the end of a
        # program; the tests run the check on the project's own code.
        COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0
                $<TARGET_FILE:tv_render_icon> ${svg} ${TV_ICON_TREE} ${context} ${TV_ICON_SIZES}
        DEPENDS tv_render_icon ${svg} VERBATIM)
    list(APPEND TV_ICON_PNGS ${pngs})
    install(FILES ${svg} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/${context})
endforeach()
add_custom_target(tv_icons ALL DEPENDS ${TV_ICON_PNGS})
install(DIRECTORY ${TV_ICON_TREE}/ DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor)
