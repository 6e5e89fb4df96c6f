// Both programs' windows on small screens, as a real X server lays them out: on 1280x800 and 1024x768
// screens, bare and under a window manager that frames windows with a title bar, every window of a program
// stays on the screen and none covers another. The programs run as the user runs them (the simulated
// reader, a private settings folder, so nothing remembered from an earlier run).
#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QFile>
#include <QDir>
#include <QProcess>
#include <QRect>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <memory>
#include <ostream>

namespace {

struct Screen {
    const char* name;
    int width, height;
    bool windowManager;
};

// Names the row in the test's listing by its screen rather than by its bytes, which change from run to run.
void PrintTo(const Screen& s, std::ostream* os) {
    *os << s.name;
}

QByteArray run(const QString& display, const QString& program, const QStringList& args) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), display);
    p.setProcessEnvironment(env);
    p.start(program, args);
    p.waitForFinished(10000);
    return p.readAllStandardOutput();
}

QString treeOf(const QString& display) {
    return QString::fromUtf8(
        run(display, QStringLiteral("xwininfo"), {QStringLiteral("-root"), QStringLiteral("-tree")}));
}

// An X server of its own on a free display (Xvfb picks it), and optionally a window manager on it.
class Display {
public:
    Display(const Screen& s, const QString& folder) {
        m_server.start(QStringLiteral("Xvfb"),
                       {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                        QStringLiteral("0"), QStringLiteral("%1x%2x24").arg(s.width).arg(s.height),
                        QStringLiteral("-nolisten"), QStringLiteral("tcp")});
        if (!m_server.waitForStarted()) return;
        QByteArray number;
        QDeadlineTimer deadline(30000);
        while (!number.contains('\n') && !deadline.hasExpired() && m_server.state() == QProcess::Running) {
            m_server.waitForReadyRead(200);
            number += m_server.readAllStandardOutput();
        }
        if (!number.contains('\n')) return;
        m_name = QStringLiteral(":") + QString::fromLatin1(number.trimmed());
        if (s.windowManager) {
            // Windows placed where the program asks (as every window manager of today does), framed with
            // a title bar.
            const QString rc = folder + QStringLiteral("/twmrc");
            QFile f(rc);
            if (f.open(QIODevice::WriteOnly))
                f.write("UsePPosition \"on\"\nRandomPlacement\nNoGrabServer\nTitleFont \"fixed\"\n"
                        "ResizeFont \"fixed\"\nMenuFont \"fixed\"\nIconFont \"fixed\"\nIconManagerFont "
                        "\"fixed\"\n");
            f.close();
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("DISPLAY"), m_name);
            // The server's core fonts have no font set for a UTF-8 locale.
            env.insert(QStringLiteral("LANG"), QStringLiteral("C"));
            env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
            m_manager.setProcessEnvironment(env);
            // Until it manages the screen (its icon manager is up): a manager that gives up at start (the
            // server still busy with the last one's departure) is started again.
            bool& managing = m_managing;
            for (int attempt = 0; attempt < 3 && !managing; ++attempt) {
                m_manager.start(QStringLiteral("twm"), {QStringLiteral("-f"), rc});
                m_manager.waitForStarted();
                const QDeadlineTimer up(20000);
                while (!up.hasExpired() && m_manager.state() == QProcess::Running && !managing) {
                    managing = treeOf(m_name).contains(QLatin1String("TWM Icon Manager"));
                    if (!managing) QThread::msleep(100);
                }
            }
        }
    }
    ~Display() {
        for (QProcess* p : {&m_manager, &m_server}) {
            if (p->state() == QProcess::NotRunning) continue;
            p->terminate();
            if (!p->waitForFinished(10000)) {
                p->kill();
                p->waitForFinished();
            }
        }
    }
    QString name() const { return m_name; }
    bool managed() const { return m_managing; }

private:
    QProcess m_server, m_manager;
    QString m_name;
    bool m_managing = false;
};

// The viewable top-level windows of the program's class, as the X server has them (their contents, in
// root coordinates; a window manager's frame is around them). framed: only once a window manager has
// framed them (a window of the root's is not yet).
QList<QRect> windowsOf(const QString& display, const QString& program, bool framed, QString* seen) {
    QList<QRect> found;
    static const QRegularExpression line(QStringLiteral(
        "^(\\s*)(0x[0-9a-f]+) .*\\(\"([^\"]*)\" \"[^\"]*\"\\)\\s+(\\d+)x(\\d+)[+-]-?\\d+[+-]-?\\d+"
        "\\s+\\+(-?\\d+)\\+(-?\\d+)"));
    const QString tree = treeOf(display);
    *seen = tree;
    for (const QString& l : tree.split(QLatin1Char('\n'))) {
        const auto m = line.match(l);
        if (!m.hasMatch() || m.captured(3) != program) continue;
        const QRect r(m.captured(6).toInt(), m.captured(7).toInt(), m.captured(4).toInt(),
                      m.captured(5).toInt());
        if (r.width() < 100 || r.height() < 100) continue; // Qt's own helper windows
        // xwininfo indents the root's children by 5, their children further.
        if (framed && m.captured(1).size() <= 5) continue;
        const QByteArray info =
            run(display, QStringLiteral("xwininfo"), {QStringLiteral("-id"), m.captured(2)});
        if (info.contains("IsViewable")) found << r;
    }
    return found;
}

QString describe(const QList<QRect>& windows) {
    QStringList parts;
    for (const QRect& r : windows)
        parts << QStringLiteral("%1x%2+%3+%4").arg(r.width()).arg(r.height()).arg(r.x()).arg(r.y());
    return parts.join(QLatin1String(", "));
}

// What is wrong with the windows' places, or an empty string. A title bar's height above each window is
// counted as part of it.
QString wrongPlaces(const QList<QRect>& windows, const QRect& screen, int titleBar) {
    for (const QRect& r : windows)
        if (!screen.contains(r)) return QStringLiteral("off the screen");
    for (qsizetype i = 0; i < windows.size(); ++i)
        for (qsizetype j = i + 1; j < windows.size(); ++j)
            if (windows[i].adjusted(0, -titleBar, 0, 0).intersects(windows[j].adjusted(0, -titleBar, 0, 0)))
                return QStringLiteral("one over the other");
    return QString();
}

struct Launch {
    const char* program;
    const char* path;
    const char* sample;
    int windows; // how many the program opens at start
};

class WindowGeometry : public ::testing::TestWithParam<Screen> {};

// Each screen is a row of its own, so that a screen the test could not set up is reported skipped rather
// than passed.
TEST_P(WindowGeometry, OnTheScreenAndNoneOverAnother) {
    const Screen& s = GetParam();
    for (const char* tool : {"Xvfb", "xwininfo"})
        if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty())
            GTEST_SKIP() << tool << " is not installed";
    if (s.windowManager && QStandardPaths::findExecutable(QStringLiteral("twm")).isEmpty())
        GTEST_SKIP() << "twm is not installed";
    const Launch launches[] = {
        {"tarvel", TARVEL_APP, TV_SOURCE_RESOURCES "/tarvel/samples/ascii-letter.srt", 2},
        {"zazozid", ZAZOZID_APP, TV_SOURCE_RESOURCES "/zazozid/samples/primes.brt", 1},
    };
    {
        QTemporaryDir folder;
        Display display(s, folder.path());
        ASSERT_FALSE(display.name().isEmpty()) << "the X server did not start";
        // The window manager is the test's tool, not the programs': a busy machine sometimes keeps it from
        // coming up, which says nothing of the programs' windows, but then this row has checked nothing.
        if (s.windowManager && !display.managed()) GTEST_SKIP() << "the window manager did not come up";
        const QRect screen(0, 0, s.width, s.height);
        for (const Launch& l : launches) {
            SCOPED_TRACE(l.program);
            QTemporaryDir home;
            QDir().mkpath(home.filePath(QStringLiteral("runtime")));
            QFile::setPermissions(home.filePath(QStringLiteral("runtime")),
                                  QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
            QProcess program;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("DISPLAY"), display.name());
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
            env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
            env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.filePath(QStringLiteral("runtime")));
            env.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
            program.setProcessEnvironment(env);
            const auto stop = [&program] {
                program.terminate();
                if (!program.waitForFinished(10000)) {
                    program.kill();
                    program.waitForFinished();
                }
            };
            // Until the windows are up and placed (a window manager may still move them after mapping). A
            // start that shows no window at all on a busy machine is tried once more before it counts.
            QList<QRect> windows;
            QString wrong = QStringLiteral("not shown"), seen;
            for (int attempt = 0; attempt < 2 && windows.isEmpty(); ++attempt) {
                if (attempt > 0) stop();
                program.start(QLatin1String(l.path), {QStringLiteral("--simulate"), QLatin1String(l.sample)});
                ASSERT_TRUE(program.waitForStarted());
                const QDeadlineTimer deadline(30000);
                while (!deadline.hasExpired() && program.state() == QProcess::Running) {
                    windows = windowsOf(display.name(), QLatin1String(l.program), s.windowManager, &seen);
                    if (windows.size() >= l.windows) {
                        wrong = wrongPlaces(windows, screen, s.windowManager ? 32 : 0);
                        if (wrong.isEmpty()) break;
                    }
                    QThread::msleep(100);
                }
            }
            EXPECT_TRUE(wrong.isEmpty())
                << wrong.toStdString() << ": " << describe(windows).toStdString() << "\n"
                << program.readAllStandardError().toStdString() << "\nOn " << display.name().toStdString()
                << ":\n"
                << seen.toStdString();
            EXPECT_EQ(windows.size(), l.windows) << describe(windows).toStdString();
            stop();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Screens, WindowGeometry,
    ::testing::Values(Screen{"Bare1280x800", 1280, 800, false}, Screen{"Bare1024x768", 1024, 768, false},
                      Screen{"Managed1280x800", 1280, 800, true}, Screen{"Managed1024x768", 1024, 768, true}),
    [](const ::testing::TestParamInfo<Screen>& row) { return std::string(row.param.name); });

} // namespace
