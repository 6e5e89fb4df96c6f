# The Debian package of both programs: `cpack -G DEB` in the build folder. Its shared-library dependencies
# are computed by dpkg-shlibdeps; what the programs load at run time is named here: the USB library (opened
# by name, see shared/usb/usb_backend.cpp), Qt's platform plugins, and the MIME database the package's type
# file joins (the database, desktop entries, icons and manual pages are refreshed by those packages'
# triggers, so the package needs no scripts of its own).
set(CPACK_PACKAGE_NAME tarvel-zazozid)
set(CPACK_PACKAGE_VENDOR "The Tarvel and Zazozid developers")
set(CPACK_PACKAGE_CONTACT "${TV_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Paper tape and punched card readers over USB, with command-line companions")
# The long description as the control file shows it: lines of at most 80 columns (cpack indents each by one).
set(CPACK_PACKAGE_DESCRIPTION
    "Tarvel reads punched paper tape and Zazozid 80-column punched cards from
readers behind a USB interface board, decode what they read through code
tables and keep every raw frame or card. tarvel-cli and zazozid-cli convert,
compare, merge, verify and draw captures, and read without a desktop. A
simulated reader in every program needs no hardware.")
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libusb-0.1-4, qt6-qpa-plugins, shared-mime-info")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
    "qt6-translations-l10n, bash-completion, fonts-noto-mono, gstreamer1.0-plugins-good")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://punchedmedia.org/")
# A stripped install (cpack's, or cmake --install --strip) also drops the compilers' notes (.comment), as
# Debian's own stripping does: strip alone leaves them in.
install(CODE "
    if(CMAKE_INSTALL_DO_STRIP)
        foreach(program ${CMAKE_INSTALL_BINDIR}/tarvel ${CMAKE_INSTALL_BINDIR}/tarvel-cli
                        ${CMAKE_INSTALL_BINDIR}/zazozid ${CMAKE_INSTALL_BINDIR}/zazozid-cli
                        ${CMAKE_INSTALL_LIBEXECDIR}/tarvel-cli-render ${CMAKE_INSTALL_LIBEXECDIR}/zazozid-cli-render
                        ${CMAKE_INSTALL_LIBEXECDIR}/tarvel-cli-scan ${CMAKE_INSTALL_LIBEXECDIR}/zazozid-cli-scan
                        ${CMAKE_INSTALL_LIBEXECDIR}/tarvel-cli-catalogue ${CMAKE_INSTALL_LIBEXECDIR}/zazozid-cli-catalogue)
            execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment
                                    \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/\${program}\"
                            COMMAND_ERROR_IS_FATAL ANY)
        endforeach()
    endif()")
# The package's files only: nothing of the build's tests or benchmarks is installed.
set(CPACK_GENERATOR DEB)
include(CPack)
