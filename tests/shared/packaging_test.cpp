// What a packager and a new user find beside the programs: manual pages that list every option the
// programs' --help lists (so that the two cannot drift apart) and render cleanly, completion scripts that
// complete in a real bash, metainfo that validates and names the types the desktop entries open, and a
// licence named by --version; an installation that carries the project's version and day in every file
// that names them, its manual pages and changelog compressed, and every icon at every size.
#include "bundle.h"
#include "cli_run.h"
#include "program_setup.h"
#include "test_files.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QTranslator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace {

using testsupport::readAll;
using testsupport::TextCli;
using testsupport::writeFile;

// One program whose --help and --version are checked; a companion's help lists commands under
// "Commands:" and each command has its own --help and manual section, while the others list
// options directly.
struct Program {
    const char* name;
    const char* path;
    bool companion; // commands, each with its own --help
};

// The four programs the tests loop over, with paths set by build macros; the two non-companions
// are the desktop programs.
const Program kPrograms[] = {
    {"tarvel-cli", TARVEL_CLI, true},
    {"zazozid-cli", ZAZOZID_CLI, true},
    {"tarvel", TARVEL_APP, false},
    {"zazozid", ZAZOZID_APP, false},
};

// Reads the page from the source tree, not the built one; the test treats an empty result as a
// missing page.
QString manPage(const char* program) {
    return QString::fromUtf8(
        readAll(QStringLiteral(TV_SOURCE_DIR "/docs/man/%1.1").arg(QLatin1String(program))));
}

// The long options of a help text: those of its option lines' left column (not the ones its explanations
// mention in passing).
QSet<QString> helpOptions(const QString& help) {
    QSet<QString> options;
    // A long option needs a letter or digit after its two dashes; the expression is static, so it
    // is compiled once.
    static const QRegularExpression name(QStringLiteral("--[a-z0-9][a-z0-9-]*"));
    for (const QString& line : help.split(QLatin1Char('\n'))) {
        // Only lines indented by two spaces and starting, once trimmed, with '-' are option lines:
        // "  -o, --output FILE  Write to FILE" is one, "Usage: x [--help]" is not.
        if (!line.startsWith(QLatin1String("  ")) || !line.trimmed().startsWith(QLatin1Char('-'))) continue;
        // The left column is the trimmed line up to its first double space: "  -t, --table NAME
        // Table (see --list)" gives "-t, --table NAME" and so {"--table"}, leaving out the --list
        // of the explanation.
        const QString left = line.trimmed().section(QStringLiteral("  "), 0, 0);
        for (const auto& m : name.globalMatch(left))
            options << m.captured();
    }
    // A set, so an option listed on two lines is counted once.
    return options;
}

// The first word of each line between "Commands:\n" and the next blank line: "Commands:\n  decode
// Decode\n  read  Read\n\nOptions:" gives ["decode", "read"]; with no such heading the list is
// empty and the test's minimum of five fails.
QStringList commands(const QString& help) {
    QStringList list;
    const QString listed =
        help.section(QStringLiteral("Commands:\n"), 1).section(QStringLiteral("\n\n"), 0, 0);
    for (const QString& line : listed.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        list << line.trimmed().section(QLatin1Char(' '), 0, 0);
    return list;
}

// The roff text as a reader sees it: escaped dashes as dashes, font changes left out.
QString plain(const QString& roff) {
    QString t = roff;
    // roff writes a hyphen-minus as "\-", so "\-\-table" must become "--table" before mentions can
    // find it.
    t.replace(QStringLiteral("\\-"), QStringLiteral("-"));
    // Removes \fB, \fI, \fR and \fP, so "\fB\-\-table\fR" reads "--table"; other escapes stay.
    t.remove(QRegularExpression(QStringLiteral("\\\\f[BIRP]")));
    return t;
}

// The part of a page that documents one command: from its .SS heading to the next heading.
QString commandSection(const QString& page, const QString& command) {
    // Splits before every line starting with ".SS " or ".SH "; the lookahead leaves each heading
    // at the start of its part. In the quoted heading the command must be followed by a space, so
    // "re" does not take the section of "read".
    const QStringList parts = plain(page).split(QRegularExpression(QStringLiteral("\n(?=\\.S[SH] )")));
    for (const QString& p : parts)
        if (p.startsWith(QStringLiteral(".SS \"%1 ").arg(command)) ||
            p == QStringLiteral(".SS %1").arg(command))
            return p;
    // No heading matched: the test asserts on the empty result.
    return QString();
}

// The option must not be followed by a letter, digit or dash, so "--no" is not found in a page
// that only has "--no-provenance".
bool mentions(const QString& text, const QString& option) {
    return text.contains(
        QRegularExpression(QRegularExpression::escape(option) + QStringLiteral("(?![a-z0-9-])")));
}

TEST(ManualPages, ListEveryCommandAndOptionOfTheHelp) {
    for (const Program& p : kPrograms) {
        SCOPED_TRACE(p.name);
        const QString page = manPage(p.name);
        ASSERT_FALSE(page.isEmpty());
        // TextCli runs the program with the given arguments and gives its status, standard output
        // and standard error.
        const auto help = TextCli(QLatin1String(p.path))({QStringLiteral("--help")});
        ASSERT_EQ(help.status, 0);
        // A desktop program has no commands, so each of its help options is looked for anywhere in
        // the page; "--simulate" must be among them, so that a help text parsed to nothing cannot
        // pass.
        if (!p.companion) {
            const QSet<QString> options = helpOptions(QString::fromUtf8(help.out));
            EXPECT_TRUE(options.contains(QStringLiteral("--simulate")));
            for (const QString& o : options)
                EXPECT_TRUE(mentions(plain(page), o)) << o.toStdString() << " is not in the manual page";
            continue;
        }
        // Each listed command needs its own section, and each option of the command's own --help
        // must be in that section, not merely somewhere in the page.
        const QStringList listed = commands(QString::fromUtf8(help.out));
        // At least five commands, so that a mis-read command list cannot pass with nothing
        // checked.
        EXPECT_GE(listed.size(), 5);
        for (const QString& command : listed) {
            SCOPED_TRACE(command.toStdString());
            const QString section = commandSection(page, command);
            ASSERT_FALSE(section.isEmpty()) << "no section for the command";
            const auto commandHelp = TextCli(QLatin1String(p.path))({command, QStringLiteral("--help")});
            ASSERT_EQ(commandHelp.status, 0);
            EXPECT_TRUE(commandHelp.err.isEmpty()) << commandHelp.err.toStdString();
            for (const QString& o : helpOptions(QString::fromUtf8(commandHelp.out))) {
                if (o == QLatin1String("--help")) continue; // said once for every command
                EXPECT_TRUE(mentions(section, o)) << o.toStdString() << " is not in the command's section";
            }
        }
    }
}

// Every installed program has its page: the companions' drawing programs too.
const char* const kPages[] = {
    "tarvel-cli",           "zazozid-cli",          "tarvel",          "zazozid",
    "tarvel-cli-render",    "zazozid-cli-render",   "tarvel-cli-scan", "zazozid-cli-scan",
    "tarvel-cli-catalogue", "zazozid-cli-catalogue"};

// Renders the built pages (those under the build folder, not the source pages) with every groff
// warning on (-ww): any warning text on standard error fails the page.
TEST(ManualPages, RenderWithoutWarnings) {
    if (QStandardPaths::findExecutable(QStringLiteral("groff")).isEmpty()) GTEST_SKIP() << "no groff";
    for (const char* name : kPages) {
        SCOPED_TRACE(name);
        QProcess groff;
        groff.start(QStringLiteral("groff"),
                    {QStringLiteral("-man"), QStringLiteral("-ww"), QStringLiteral("-Tutf8"),
                     QStringLiteral(TV_BUILD_DIR "/man/%1.1").arg(QLatin1String(name))});
        // A minute at most; a groff that hangs fails the page.
        ASSERT_TRUE(groff.waitForFinished(60000));
        EXPECT_EQ(groff.exitCode(), 0);
        EXPECT_EQ(groff.readAllStandardError().toStdString(), "");
        // The terminal's bold and underline (escape sequences or overstrikes) left out.
        QString text = QString::fromUtf8(groff.readAllStandardOutput());
        // Drops SGR sequences and each character followed by a backspace, so an overstruck "A\bA"
        // reads "A".
        text.remove(QRegularExpression(QStringLiteral("\x1b\\[[0-9;]*m|.\x08")));
        // A companion's helper program sends its reader to the companion's page for the exit status.
        const QByteArray page(name);
        if (!page.endsWith("-render") && !page.endsWith("-scan") && !page.endsWith("-catalogue")) {
            EXPECT_TRUE(text.contains(QLatin1String("EXIT STATUS")));
        }
        EXPECT_TRUE(text.contains(QLatin1String("MIT licence")));
        // A placeholder the build did not replace would be left in the rendered text.
        EXPECT_FALSE(text.contains(QLatin1String("@VERSION@")));
    }
}

// --version must begin with the program's name, a space and the version, and name the MIT licence;
// the LICENSE file in the source tree must open with "MIT License".
TEST(Licence, NamedByVersion) {
    for (const Program& p : kPrograms) {
        SCOPED_TRACE(p.name);
        const auto run = TextCli(QLatin1String(p.path))({QStringLiteral("--version")});
        EXPECT_EQ(run.status, 0);
        EXPECT_TRUE(run.out.startsWith(QByteArray(p.name) + ' ' + TV_VERSION)) << run.out.toStdString();
        EXPECT_TRUE(run.out.contains("MIT licence")) << run.out.toStdString();
    }
    EXPECT_TRUE(readAll(QStringLiteral(TV_SOURCE_DIR "/LICENSE")).startsWith("MIT License"));
}

// Desktop programs name themselves in their help, not by the path they were started by.
TEST(DesktopHelp, NamesTheProgramNotItsPath) {
    // Only the two desktop programs; their usage line must begin with the bare name followed by a
    // space, not the path they were run by.
    for (const Program& p : kPrograms) {
        if (p.companion) continue;
        SCOPED_TRACE(p.name);
        const auto run = TextCli(QLatin1String(p.path))({QStringLiteral("--help")});
        EXPECT_TRUE(run.out.startsWith(QByteArray("Usage: ") + p.name + ' ')) << run.out.toStdString();
        EXPECT_FALSE(run.out.contains("-platform NAME")) << run.out.toStdString();
        // --help-all adds the options Qt takes for every Qt program.
        const auto all = TextCli(QLatin1String(p.path))({QStringLiteral("--help-all")});
        EXPECT_EQ(all.status, 0);
        // --help-all must repeat the --help text unchanged before adding Qt's options.
        EXPECT_TRUE(all.out.startsWith(run.out)) << all.out.toStdString();
        for (const char* qtOption : {"-platform NAME", "-style STYLE", "-reverse", "-qwindowgeometry"})
            EXPECT_TRUE(all.out.contains(qtOption)) << qtOption << "\n" << all.out.toStdString();
    }
}

// Outside a desktop session (ssh, cron) the drawing commands answer --help without a word about the
// session's runtime folder.
TEST(CompanionHelp, QuietOutsideADesktopSession) {
    // Runs "render --help" of each companion with an empty XDG_RUNTIME_DIR value given to withEnv;
    // standard error must be empty as well as the status zero.
    for (const Program& p : kPrograms) {
        if (!p.companion) continue;
        SCOPED_TRACE(p.name);
        const auto run = TextCli(QLatin1String(p.path))
                             .withEnv(QStringLiteral("XDG_RUNTIME_DIR"),
                                      QString())({QStringLiteral("render"), QStringLiteral("--help")});
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.err.toStdString(), "");
    }
}

// --- Completion, in a bash with bash-completion loaded, the companion installed in a prefix of its own
// (its tables where an installation has them) and the test's files in the working folder.

struct Completion {
    const char* line; // the words typed; the last one is completed ("" for a new word)
    // Words that must be among the replies; other replies are not checked.
    QStringList offered;
    // Words that must not be among the replies.
    QStringList notOffered;
};

// Runs one completion in a fresh bash: bash-completion and the script are sourced, COMP_WORDS
// holds the typed words, COMP_CWORD the last word's index, COMP_LINE and COMP_POINT the line with
// the cursor at its end, and after the function runs COMPREPLY is printed one entry a line.
QStringList complete(const QString& script, const QString& function, const QString& prefix,
                     const QString& cwd, const QString& line) {
    // Split on single spaces, so a trailing space gives a last empty word: "prog " becomes
    // COMP_WORDS=( 'prog' '' ) with COMP_CWORD=1, completing a new word.
    QStringList words = line.split(QLatin1Char(' '));
    QString quoted;
    for (const QString& w : words)
        quoted += QStringLiteral(" '%1'").arg(w);
    const QString program = QStringLiteral("source /usr/share/bash-completion/bash_completion\n"
                                           "source '%1'\n"
                                           "COMP_WORDS=(%2)\n"
                                           "COMP_CWORD=$(( ${#COMP_WORDS[@]} - 1 ))\n"
                                           "COMP_LINE=\"${COMP_WORDS[*]}\"\n"
                                           "COMP_POINT=${#COMP_LINE}\n"
                                           "COMPREPLY=()\n"
                                           "%3\n"
                                           "printf '%s\\n' \"${COMPREPLY[@]}\"\n")
                                .arg(script, quoted, function);
    QProcess bash;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // prefix/bin goes first on PATH, so the script finds the program by name at the link the test
    // made there.
    env.insert(QStringLiteral("PATH"), prefix + QStringLiteral("/bin:") + env.value(QStringLiteral("PATH")));
    bash.setProcessEnvironment(env);
    // The working folder holds the test's files, so file-name completion sees them.
    bash.setWorkingDirectory(cwd);
    bash.start(QStringLiteral("bash"), {QStringLiteral("-c"), program});
    // A bash that hangs gives a reply matching no expected word, so every offered check fails.
    if (!bash.waitForFinished(60000)) return {QStringLiteral("(bash did not finish)")};
    // Empty lines, such as one printed for an empty COMPREPLY, are dropped.
    return QString::fromUtf8(bash.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

TEST(Completion, CompletesCommandsOptionsValuesAndFiles) {
    if (!QFile::exists(QStringLiteral("/usr/share/bash-completion/bash_completion")))
        GTEST_SKIP() << "bash-completion is not installed";
    // Both folders are removed when the test ends.
    QTemporaryDir prefix, cwd;
    ASSERT_TRUE(QDir().mkpath(prefix.filePath(QStringLiteral("bin"))));
    ASSERT_TRUE(QDir().mkpath(prefix.filePath(QStringLiteral("share"))));
    // Files with several extensions, so the notOffered words show which ones the scripts filter
    // out for each option.
    for (const char* f : {"tape.srt", "tape.ptp", "tape.rtf", "pic.svg", "pic.txt", "deck.brt", "deck.cbn",
                          "deck.png", "my.code"})
        writeFile(cwd, QLatin1String(f), "x");
    struct Case {
        const char* program;
        const char* path;
        QList<Completion> completions;
    };
    const QList<Case> cases{
        {"tarvel-cli",
         TARVEL_CLI,
         {
             {"tarvel-cli de", {"decode"}, {"compare"}},
             {"tarvel-cli ", {"compare", "decode", "merge", "read", "render", "table"}, {}},
             {"tarvel-cli decode --ta", {"--table"}, {}},
             {"tarvel-cli read --no", {"--no-provenance"}, {}},
             {"tarvel-cli decode --to r", {"raw", "rtf"}, {"utf8"}},
             {"tarvel-cli decode --table IT", {"ITA2"}, {"USTTY"}},
             {"tarvel-cli table ", {"ASCII7b", "ASCII8", "ITA2", "USTTY", "my.code"}, {"tape.srt"}},
             {"tarvel-cli guess --from ", {"srt", "raw"}, {}},
             {"tarvel-cli verify --format pdp8", {"pdp8-bin", "pdp8-rim"}, {"pdp11-abs"}},
             {"tarvel-cli read --stop CR,L", {"CR,LF"}, {}},
             {"tarvel-cli decode tape", {"tape.srt", "tape.ptp"}, {"tape.rtf"}},
             {"tarvel-cli render tape.srt -o pic", {"pic.svg"}, {"pic.txt"}},
         }},
        {"zazozid-cli",
         ZAZOZID_CLI,
         {
             {"zazozid-cli re", {"read", "render"}, {"decode"}},
             {"zazozid-cli decode --m", {"--mark-unknown"}, {}},
             {"zazozid-cli decode --from c", {"cbn"}, {"brt"}},
             {"zazozid-cli decode --to a", {"ascii"}, {}},
             {"zazozid-cli decode --table IBM026", {"IBM026-FORTRAN", "IBM026-commercial"}, {"IBM029"}},
             {"zazozid-cli decode deck", {"deck.brt", "deck.cbn"}, {"deck.png"}},
             {"zazozid-cli read --simulate deck", {"deck.brt"}, {"deck.cbn"}},
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program);
        const QString program = QLatin1String(c.program);
        ASSERT_TRUE(QFile::link(QLatin1String(c.path), prefix.filePath(QStringLiteral("bin/") + program)));
        // The part of the name before its first dash, "prog" for "prog-cli": the program's
        // resources folder is linked into prefix/share under that name, where an installation
        // keeps its tables.
        const QString resources = program.section(QLatin1Char('-'), 0, 0);
        QFile::link(QStringLiteral(TV_SOURCE_DIR "/resources/") + resources,
                    prefix.filePath(QStringLiteral("share/") + resources));
        const QString script = QStringLiteral(TV_SOURCE_DIR "/packaging/completion/") + program;
        // The function the script must define: "_" plus the name with dashes as underscores,
        // "_prog_cli" for "prog-cli".
        const QString function =
            QLatin1Char('_') + QString(program).replace(QLatin1Char('-'), QLatin1Char('_'));
        for (const Completion& k : c.completions) {
            SCOPED_TRACE(k.line);
            const QStringList got =
                complete(script, function, prefix.path(), cwd.path(), QLatin1String(k.line));
            for (const QString& w : k.offered)
                EXPECT_TRUE(got.contains(w)) << w.toStdString() << " not in: " << got.join(' ').toStdString();
            for (const QString& w : k.notOffered)
                EXPECT_FALSE(got.contains(w)) << w.toStdString() << " offered";
        }
    }
}

// --- Qt's own texts (file panels, standard buttons) in the operator's language, and the About box

TEST(QtTranslations, FrenchFilePanelsAndButtons) {
    // Skipped when Qt's French translation file is not installed.
    if (!QFile::exists(QLibraryInfo::path(QLibraryInfo::TranslationsPath) + QStringLiteral("/qtbase_fr.qm")))
        GTEST_SKIP() << "Qt's translations are not installed";
    // The returned translator is removed and deleted at the end, and the last check shows the
    // English text back, so later tests are not run in French.
    QTranslator* french =
        tvgui::installQtTranslations(QCoreApplication::instance(), QLocale(QLocale::French));
    ASSERT_NE(french, nullptr);
    // One text from the file panel and one from the standard buttons, each in its own Qt context.
    EXPECT_EQ(QCoreApplication::translate("QFileDialog", "Look in:"), QStringLiteral("Voir dans :"));
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Annuler"));
    QCoreApplication::removeTranslator(french);
    delete french;
    EXPECT_EQ(QCoreApplication::translate("QFileDialog", "Look in:"), QStringLiteral("Look in:"));
}

// For each desktop program, after setupMain, the About text must give the name with the version,
// the MIT licence and the running Qt version from qVersion().
TEST(About, NamesVersionPurposeLicenceAndQt) {
    for (const char* program : {"tarvel", "zazozid"}) {
        SCOPED_TRACE(program);
        tvcore::Bundle::setupMain(
            QLatin1String(program),
            QLatin1String(program == QByteArray("tarvel") ? "Localisable" : "Localized"));
        const QString text = tvgui::aboutText(QStringLiteral("Name"), QStringLiteral("aboutWhat"));
        EXPECT_TRUE(text.contains(QStringLiteral("Name " TV_VERSION))) << text.toStdString();
        // The purpose is passed as a key; the raw key appearing in the text means the string table
        // did not hold it.
        EXPECT_FALSE(text.contains(QLatin1String("aboutWhat"))) << "the purpose is not in the string table";
        EXPECT_TRUE(text.contains(QLatin1String("MIT"))) << text.toStdString();
        EXPECT_TRUE(text.contains(QLatin1String(qVersion()))) << text.toStdString();
    }
}

// --- AppStream metainfo

QStringList desktopTypes(const QString& entry) {
    // Reads the desktop entry from the source packaging folder and takes its MimeType= line:
    // "MimeType=a/b;c/d;\n" gives ["a/b", "c/d"], the empty part after the trailing ';' being
    // skipped.
    const QString text = QString::fromUtf8(
        readAll(QStringLiteral(TV_SOURCE_DIR "/packaging/" TV_APP_ID_PREFIX "%1.desktop").arg(entry)));
    return text.section(QStringLiteral("MimeType="), 1)
        .section(QLatin1Char('\n'), 0, 0)
        .split(QLatin1Char(';'), Qt::SkipEmptyParts);
}

// Every <mediatype> of the built metainfo must match the MimeType list of the program's desktop
// entry.
TEST(Metainfo, ValidAndNamesTheTypesTheProgramOpens) {
    const QString validator = QStandardPaths::findExecutable(QStringLiteral("appstreamcli"));
    for (const char* program : {"tarvel", "zazozid"}) {
        SCOPED_TRACE(program);
        const QString path = QStringLiteral(TV_BUILD_DIR "/metainfo/" TV_APP_ID_PREFIX "%1.metainfo.xml")
                                 .arg(QLatin1String(program));
        const QString text = QString::fromUtf8(readAll(path));
        ASSERT_FALSE(text.isEmpty());
        QStringList types;
        static const QRegularExpression mediatype(QStringLiteral("<mediatype>([^<]+)</mediatype>"));
        for (const auto& m : mediatype.globalMatch(text))
            types << m.captured(1);
        QStringList opened = desktopTypes(QLatin1String(program));
        // Both lists are sorted, so order does not matter but a missing or repeated type does.
        types.sort();
        opened.sort();
        EXPECT_EQ(types, opened);
        EXPECT_TRUE(
            text.contains(QStringLiteral("<id>" TV_APP_ID_PREFIX "%1</id>").arg(QLatin1String(program))));
        EXPECT_TRUE(text.contains(
            QStringLiteral("<launchable type=\"desktop-id\">" TV_APP_ID_PREFIX "%1.desktop</launchable>")
                .arg(QLatin1String(program))));
        EXPECT_TRUE(text.contains(QLatin1String("<screenshot type=\"default\">")));
        // Without appstreamcli only the content checks above run.
        if (validator.isEmpty()) continue;
        QProcess validate;
        // --no-net keeps validation from reaching the network; its report is shown when it fails.
        validate.start(validator, {QStringLiteral("validate"), QStringLiteral("--no-net"), path});
        ASSERT_TRUE(validate.waitForFinished(60000));
        EXPECT_EQ(validate.exitCode(), 0) << validate.readAllStandardOutput().toStdString();
    }
}

// --- What an installation holds (cmake --install into a prefix of the test's own, as cpack does)

QByteArray gunzip(const QString& path) {
    // Decompresses to standard output; a timeout, a crash or a non-zero exit gives an empty
    // result, which callers read as a missing or broken file.
    QProcess gzip;
    gzip.start(QStringLiteral("gzip"), {QStringLiteral("-dc"), path});
    if (!gzip.waitForFinished(60000) || gzip.exitStatus() != QProcess::NormalExit || gzip.exitCode() != 0)
        return QByteArray();
    return gzip.readAllStandardOutput();
}

// Installs the build once for all tests of the suite into a temporary prefix; each test looks at
// files there through installed().
class Installation : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // A new temporary folder, removed again with the installed tree in TearDownTestSuite.
        prefix_ = new QTemporaryDir;
        QProcess install;
        // Merged, so the saved error text holds both of CMake's streams.
        install.setProcessChannelMode(QProcess::MergedChannels);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // With DESTDIR set, CMake would install under DESTDIR followed by the prefix, not under
        // the prefix alone.
        env.remove(QStringLiteral("DESTDIR"));
        install.setProcessEnvironment(env);
        install.start(QStringLiteral(TV_CMAKE), {QStringLiteral("--install"), QStringLiteral(TV_BUILD_DIR),
                                                 QStringLiteral("--prefix"), prefix_->path()});
        // Five minutes at most; a failure is kept in installError_, and SetUp then fails each test
        // with the log instead of letting it check a partial tree.
        if (!install.waitForFinished(300000) || install.exitCode() != 0)
            installError_ = QString::fromUtf8(install.readAll());
    }
    static void TearDownTestSuite() {
        delete prefix_;
        prefix_ = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(installError_.isEmpty()) << installError_.toStdString(); }
    // A path relative to the installation prefix.
    static QString installed(const QString& path) { return prefix_->filePath(path); }

    // Shared by the suite's tests; null before SetUpTestSuite and after TearDownTestSuite.
    static QTemporaryDir* prefix_;
    static QString installError_;
};
QTemporaryDir* Installation::prefix_ = nullptr;
QString Installation::installError_;

// The version is CMake's project version, a plain dotted number: an empty or unreplaced one fails here.
TEST(Version, IsTheProjectsDottedNumber) {
    // Three dot-separated numbers; an empty version or one left as a placeholder fails.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9]+\\.[0-9]+\\.[0-9]+$"))
                    .match(QStringLiteral(TV_VERSION))
                    .hasMatch())
        << TV_VERSION;
    // The release day in year-month-day form, with a year starting with 20.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^20[0-9][0-9]-[01][0-9]-[0-3][0-9]$"))
                    .match(QStringLiteral(TV_RELEASE_DATE))
                    .hasMatch())
        << TV_RELEASE_DATE;
}

// Each page must be installed only as .gz, and its first line must be the .TH line with the name
// in capitals, section 1, the release day, the suite title with the version and "User Commands".
TEST_F(Installation, ManualPagesCompressedWithTheVersion) {
    for (const char* name : kPages) {
        SCOPED_TRACE(name);
        const QString page = QStringLiteral("share/man/man1/%1.1").arg(QLatin1String(name));
        EXPECT_FALSE(QFile::exists(installed(page))) << "installed uncompressed";
        const QByteArray roff = gunzip(installed(page + QStringLiteral(".gz")));
        ASSERT_FALSE(roff.isEmpty()) << "no compressed page";
        // For example "prog-cli-render" gives "PROG-CLI-RENDER".
        const QByteArray title = QByteArray(name).toUpper();
        // The suite title is picked by which of the two programs the page name begins with.
        const QByteArray suite = QByteArray(name).startsWith("tarvel") ? "Tarvel" : "Zazozid";
        EXPECT_EQ(
            roff.left(roff.indexOf('\n')).toStdString(),
            (".TH " + title + " 1 \"" TV_RELEASE_DATE "\" \"" + suite + " " TV_VERSION "\" \"User Commands\"")
                .toStdString());
    }
}

TEST_F(Installation, MetainfoReleaseWithNotesAndChangelog) {
    for (const char* program : {"tarvel", "zazozid"}) {
        SCOPED_TRACE(program);
        const QString text = QString::fromUtf8(
            readAll(installed(QStringLiteral("share/metainfo/" TV_APP_ID_PREFIX "%1.metainfo.xml")
                                  .arg(QLatin1String(program)))));
        ASSERT_FALSE(text.isEmpty());
        // The text from this version's release tag to the first </release>; it is empty when no
        // release carries this version and day.
        const QString release =
            text.section(QStringLiteral("<release version=\"" TV_VERSION "\" date=\"" TV_RELEASE_DATE "\">"),
                         1)
                .section(QStringLiteral("</release>"), 0, 0);
        ASSERT_FALSE(release.isEmpty()) << "no release " TV_VERSION " of " TV_RELEASE_DATE;
        EXPECT_TRUE(release.contains(QLatin1String("<description>")) &&
                    release.contains(QLatin1String("<li>")))
            << release.toStdString();
        // Only one release entry may be present.
        EXPECT_EQ(text.count(QLatin1String("<release ")), 1);
    }
    // The compressed changelog must begin with a Debian-form entry for this version and end its
    // entry with a trailer line giving a fixed time of 12:00:00 +0000.
    const QByteArray changelog = gunzip(installed(QStringLiteral("share/doc/tarvel-zazozid/changelog.gz")));
    EXPECT_TRUE(changelog.startsWith("tarvel-zazozid (" TV_VERSION ") unstable; urgency=medium\n"))
        << changelog.toStdString();
    EXPECT_TRUE(changelog.contains("\n -- The Tarvel and Zazozid developers <tarvel@punchedmedia.org>  ") &&
                changelog.contains(" 12:00:00 +0000\n"))
        << changelog.toStdString();
    EXPECT_TRUE(readAll(installed(QStringLiteral("share/doc/tarvel-zazozid/copyright"))).startsWith("MIT"));
}

// Each program icon and file-type icon must be installed as SVG under scalable and as a PNG at
// each of seven sizes under the hicolor theme.
TEST_F(Installation, EveryIconScalableAndAtEverySize) {
    const struct {
        const char* name;
        const char* context;
    } icons[] = {{"tarvel", "apps"},
                 {"zazozid", "apps"},
                 {"application-x-paper-tape-capture", "mimetypes"},
                 {"application-x-punched-card-deck", "mimetypes"}};
    for (const auto& icon : icons) {
        SCOPED_TRACE(icon.name);
        const QByteArray svg =
            readAll(installed(QStringLiteral("share/icons/hicolor/scalable/%1/%2.svg")
                                  .arg(QLatin1String(icon.context), QLatin1String(icon.name))));
        EXPECT_TRUE(svg.contains("<svg")) << "no scalable icon";
        for (const int size : {16, 24, 32, 48, 64, 128, 256}) {
            SCOPED_TRACE(size);
            const QImage image(installed(QStringLiteral("share/icons/hicolor/%1x%1/%2/%3.png")
                                             .arg(size)
                                             .arg(QLatin1String(icon.context), QLatin1String(icon.name))));
            // A missing or unreadable PNG gives a null image; the assertion ends the whole test at
            // the first one.
            ASSERT_FALSE(image.isNull());
            EXPECT_EQ(image.size(), QSize(size, size));
            // Drawn, not blank: the middle of every icon is opaque.
            EXPECT_EQ(qAlpha(image.pixel(size / 2, size / 2)), 255);
        }
    }
}

} // namespace
