# The capture types of both programs, one shared MIME package, and the database refreshed on a plain
# install (a distribution package does that in its own trigger, with DESTDIR set).
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/punched-media.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages)
find_program(TV_UPDATE_MIME update-mime-database)
if(TV_UPDATE_MIME)
    install(CODE "
        if(NOT DEFINED ENV{DESTDIR} OR \"\$ENV{DESTDIR}\" STREQUAL \"\")
            execute_process(COMMAND ${TV_UPDATE_MIME} \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/mime\")
        endif()")
endif()
