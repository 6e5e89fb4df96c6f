#include "picture_application.h"

#include <QGuiApplication>

namespace tvcli {

std::unique_ptr<QCoreApplication> makePictureApplication(int& argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    return std::make_unique<QGuiApplication>(argc, argv);
}

} // namespace tvcli
