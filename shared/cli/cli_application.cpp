#include "cli_application.h"

#include <QGuiApplication>

#include <cstring>

namespace tvcli {

std::unique_ptr<QCoreApplication> makeApplication(int& argc, char** argv) {
    bool pictures = false;
    for (int i = 1; i < argc && !pictures; ++i) {
        if (argv[i][0] == '-') continue; // --help, --version before the command
        pictures = std::strcmp(argv[i], "render") == 0;
        break;
    }
    if (!pictures) return std::make_unique<QCoreApplication>(argc, argv);
    // Whatever display the caller has (or has not), a picture is drawn in memory.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    return std::make_unique<QGuiApplication>(argc, argv);
}

} // namespace tvcli
