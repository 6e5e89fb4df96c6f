// zazozid-cli: the card reader's headless companion. Subcommands register themselves (command.h).
#include "cli_common.h"
#include "command.h"

#include "bundle.h"

#include <QCoreApplication>

#include <algorithm>
#include <cstdio>

namespace zzcli {

std::vector<CliCommand>& commands() {
    static std::vector<CliCommand> all;
    return all;
}

} // namespace zzcli

namespace {

void printUsage(std::FILE* to) {
    auto cmds = zzcli::commands();
    std::sort(cmds.begin(), cmds.end(),
              [](const auto& a, const auto& b) { return qstrcmp(a.name, b.name) < 0; });
    QString t = QStringLiteral("Usage: %1 COMMAND [OPTIONS] [ARGUMENTS]\n"
                               "Decodes, shows and reads 80-column punched card decks without a desktop.\n\n"
                               "Commands:\n")
                    .arg(QLatin1String(zzcli::kProgram));
    for (const auto& c : cmds)
        t += QStringLiteral("  %1%2\n")
                 .arg(QString::fromLatin1(c.name).leftJustified(10), QString::fromUtf8(c.summary));
    t += QStringLiteral(
             "\nOptions:\n  -h, --help     show this help and exit\n  --version      show the version and "
             "exit\n\n"
             "'%1 COMMAND --help' lists the options of a command.\n"
             "Exit status: 0 done, 1 wrong usage, 2 an input was refused, 3 the reader could not be used,\n"
             "4 an output could not be written.\n")
             .arg(QLatin1String(zzcli::kProgram));
    const QByteArray b = t.toUtf8();
    std::fwrite(b.constData(), 1, size_t(b.size()), to);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("zazozid-cli"));
    QCoreApplication::setApplicationVersion(QStringLiteral(TV_VERSION));
    tvcore::Bundle::setupMain(QStringLiteral("zazozid"), QStringLiteral("Localized"));

    QStringList args = app.arguments().mid(1);
    if (args.isEmpty()) {
        printUsage(stderr);
        return zzcli::ExitUsage;
    }
    const QString first = args.takeFirst();
    if (first == QLatin1String("--help") || first == QLatin1String("-h")) {
        printUsage(stdout);
        return zzcli::ExitOk;
    }
    if (first == QLatin1String("--version")) {
        std::printf("%s %s\n", zzcli::kProgram, TV_VERSION);
        return zzcli::ExitOk;
    }
    for (const auto& c : zzcli::commands())
        if (first == QLatin1String(c.name)) return c.run(args);
    zzcli::printError(first.startsWith(QLatin1Char('-'))
                          ? QStringLiteral("unknown option '%1' (see '%2 --help')")
                                .arg(first, QLatin1String(zzcli::kProgram))
                          : QStringLiteral("unknown command '%1' (see '%2 --help')")
                                .arg(first, QLatin1String(zzcli::kProgram)));
    return zzcli::ExitUsage;
}
