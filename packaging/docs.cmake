# Manual pages (section 1), bash completion and AppStream metainfo. The pages and the metainfo carry the
# version, put in at configure time.
foreach(page tarvel tarvel-cli zazozid zazozid-cli)
    configure_file(${CMAKE_SOURCE_DIR}/docs/man/${page}.1 ${CMAKE_BINARY_DIR}/man/${page}.1 @ONLY)
    install(FILES ${CMAKE_BINARY_DIR}/man/${page}.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()
# Where bash-completion looks for a command's script on first use (its "completionsdir").
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/completion/tarvel-cli ${CMAKE_CURRENT_SOURCE_DIR}/completion/zazozid-cli
    DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
foreach(program tarvel zazozid)
    configure_file(${CMAKE_CURRENT_SOURCE_DIR}/metainfo/${TV_APP_ID_PREFIX}${program}.metainfo.xml
        ${CMAKE_BINARY_DIR}/metainfo/${TV_APP_ID_PREFIX}${program}.metainfo.xml @ONLY)
    install(FILES ${CMAKE_BINARY_DIR}/metainfo/${TV_APP_ID_PREFIX}${program}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
endforeach()
install(FILES ${CMAKE_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/tarvel-zazozid RENAME copyright)
