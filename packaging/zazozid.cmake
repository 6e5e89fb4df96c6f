# Zazozid: its bundle folder (string tables, code tables, images, help, sample decks), desktop entry and icons.
install(DIRECTORY ${CMAKE_SOURCE_DIR}/resources/zazozid/
    DESTINATION ${CMAKE_INSTALL_DATADIR}/zazozid
    PATTERN "*.py" EXCLUDE
    PATTERN "ui" EXCLUDE) # the window layouts are compiled into the program
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/${TV_APP_ID_PREFIX}zazozid.desktop
    DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/zazozid-48.png
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/48x48/apps RENAME zazozid.png)
install(FILES ${CMAKE_SOURCE_DIR}/resources/zazozid/zazozid.png
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/128x128/apps)
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/zazozid-256.png
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/256x256/apps RENAME zazozid.png)
