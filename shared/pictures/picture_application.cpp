#include "picture_application.h"

#include "cli_application.h"

#include <QGuiApplication>

namespace tvcli {

std::unique_ptr<QCoreApplication> makePictureApplication(int& argc, char** argv) {
    ignoreFileSizeLimit();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt's graphics options (-platform xcb without a display aborts, -reverse mirrors the drawing) never
    // reach it: the command's arguments come from commandArguments().
    char** qtArgv = nullptr;
    int& qtArgc = keepArguments(argc, argv, &qtArgv);
    return std::make_unique<QGuiApplication>(qtArgc, qtArgv);
}

} // namespace tvcli
