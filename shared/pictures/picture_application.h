#pragma once
// The application object of the programs that draw pictures: they need fonts, so a GUI application, on
// the offscreen platform whatever display the caller has (or has not). Qt is given none of the command's
// arguments (see keepArguments): read them from commandArguments().
#include <QCoreApplication>

#include <memory>

namespace tvcli {

std::unique_ptr<QCoreApplication> makePictureApplication(int& argc, char** argv);

} // namespace tvcli
