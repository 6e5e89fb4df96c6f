#pragma once
// The application object of a companion: a plain core application, except for the commands that draw
// pictures, which need fonts and so a GUI application (on the offscreen platform: no display is needed).
#include <QCoreApplication>

#include <memory>

namespace tvcli {

std::unique_ptr<QCoreApplication> makeApplication(int& argc, char** argv);

} // namespace tvcli
