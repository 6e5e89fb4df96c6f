# Tarvel: its bundle folder (string tables, code tables, images, sound, help, window layouts, sample tapes),
# desktop entry (its icons: icons.cmake).
install(DIRECTORY ${CMAKE_SOURCE_DIR}/resources/tarvel/
    DESTINATION ${CMAKE_INSTALL_DATADIR}/tarvel
    PATTERN "*.py" EXCLUDE
    PATTERN "ui" EXCLUDE) # the window layouts are compiled into the program
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/${TV_APP_ID_PREFIX}tarvel.desktop
    DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
