#include "picture_application.h"

#include "cli_application.h"

#include <QGuiApplication>

#include <cstdio>

namespace tvcli {

namespace {

QtMessageHandler previousHandler = nullptr;

// Without a desktop session (ssh, cron, a container) XDG_RUNTIME_DIR is unset and Qt warns about it as
// soon as the platform comes up, even before --help is answered; the drawing programs use no runtime
// folder, so that warning tells the user nothing and is dropped. Every other message goes on.
void dropRuntimeFolderWarning(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type == QtWarningMsg && message.startsWith(QLatin1String("QStandardPaths: XDG_RUNTIME_DIR not set")))
        return;
    if (previousHandler)
        previousHandler(type, context, message);
    else
        std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
}

} // namespace

std::unique_ptr<QCoreApplication> makePictureApplication(int& argc, char** argv) {
    ignoreWriteSignals();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt's graphics options (-platform xcb without a display aborts, -reverse mirrors the drawing) never
    // reach it: the command's arguments come from commandArguments().
    previousHandler = qInstallMessageHandler(dropRuntimeFolderWarning);
    char** qtArgv = nullptr;
    int& qtArgc = keepArguments(argc, argv, &qtArgv);
    return std::make_unique<QGuiApplication>(qtArgc, qtArgv);
}

} // namespace tvcli
