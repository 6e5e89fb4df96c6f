# Manual pages (section 1), bash completion, AppStream metainfo and the package's changelog. The pages, the
# metainfo and the changelog carry the project's version and day, put in at configure time. The pages and
# the changelog are installed compressed, as Debian's policy has them (gzip -9n: no name or time stamp in
# the file, so that two builds give the same bytes).
find_program(TV_GZIP gzip REQUIRED)
set(TV_COMPRESSED_DOCS)
function(tv_gzip_doc source compressed)
    add_custom_command(OUTPUT ${compressed}
        COMMAND ${TV_GZIP} -9n -c ${source} > ${compressed}
        DEPENDS ${source} VERBATIM)
    set(TV_COMPRESSED_DOCS ${TV_COMPRESSED_DOCS} ${compressed} PARENT_SCOPE)
endfunction()
foreach(page tarvel tarvel-cli tarvel-cli-render tarvel-cli-scan tarvel-cli-catalogue zazozid zazozid-cli
             zazozid-cli-render zazozid-cli-scan zazozid-cli-catalogue)
    configure_file(${CMAKE_SOURCE_DIR}/docs/man/${page}.1 ${CMAKE_BINARY_DIR}/man/${page}.1 @ONLY)
    tv_gzip_doc(${CMAKE_BINARY_DIR}/man/${page}.1 ${CMAKE_BINARY_DIR}/man/${page}.1.gz)
    install(FILES ${CMAKE_BINARY_DIR}/man/${page}.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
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
set(TV_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/tarvel-zazozid)
install(FILES ${CMAKE_SOURCE_DIR}/LICENSE DESTINATION ${TV_DOC_DIR} RENAME copyright)
# The changelog's entry date in the form Debian's changelogs use (RFC 5322, noon UTC of the release day).
execute_process(COMMAND date -u -R -d "${TV_RELEASE_DATE} 12:00:00 UTC"
    OUTPUT_VARIABLE TV_RELEASE_DATE_RFC OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
configure_file(${CMAKE_CURRENT_SOURCE_DIR}/changelog ${CMAKE_BINARY_DIR}/doc/changelog @ONLY)
tv_gzip_doc(${CMAKE_BINARY_DIR}/doc/changelog ${CMAKE_BINARY_DIR}/doc/changelog.gz)
install(FILES ${CMAKE_BINARY_DIR}/doc/changelog.gz DESTINATION ${TV_DOC_DIR})
add_custom_target(tv_compressed_docs ALL DEPENDS ${TV_COMPRESSED_DOCS})
