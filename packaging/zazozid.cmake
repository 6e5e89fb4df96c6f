# Zazozid: its bundle folder (string tables, code tables, images, help, sample decks), desktop entry (its
# icons: icons.cmake).
install(DIRECTORY ${CMAKE_SOURCE_DIR}/resources/zazozid/
    DESTINATION ${CMAKE_INSTALL_DATADIR}/zazozid
    PATTERN "*.py" EXCLUDE
    PATTERN "ui" EXCLUDE) # the window layouts are compiled into the program
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/${TV_APP_ID_PREFIX}zazozid.desktop
    DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
