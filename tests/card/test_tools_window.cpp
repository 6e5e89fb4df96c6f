// The preservation tools of the zazozid program: the record saved beside a deck that a reading produced,
// shown again on re-read, the menu item that turns records off, and the Tools menu's windows.
#include "Console.h"
#include "card_code.h"
#include "ZazozidWindow.h"
#include "result_window.h"
#include "simulated_deck.h"
#include "test_app_support.h"
#include "ui_MainWindow.h"
#include "usbControle.h"

#include "operation_queue.h"

#include <QAction>
#include <algorithm>
#include <QWidget>
#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// With TV_SHOT_DIR set, the result windows are also saved as pictures there, for a person to look at.
void keepPicture(QWidget* w, const char* name) {
    const QString folder = qEnvironmentVariable("TV_SHOT_DIR");
    if (!folder.isEmpty())
        w->grab().save(folder + QLatin1Char('/') + QLatin1String(name) + QStringLiteral(".png"));
}

class ToolsSession : public zztest::AppEnv {
protected:
    void SetUp() override {
        AppEnv::SetUp();
        samplePath = tvcore::Bundle::main().pathForResource(QStringLiteral("primes"), QStringLiteral("brt"),
                                                            QStringLiteral("samples"));
        QString error;
        ASSERT_TRUE(simreader::loadDeck(samplePath, &sample, &error)) << error.toStdString();
        program = std::make_unique<zazozidapp::Program>();
        program->controller().setTerminateHandler([] {});
    }
    void TearDown() override {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (dynamic_cast<tvgui::ResultWindow*>(w)) w->close();
        program.reset();
        AppEnv::TearDown();
    }
    Ui::ZazozidMainWindow& w() { return program->window().ui(); }
    card::usbControle& c() { return program->controller(); }
    void readDeck() {
        usbsim::plugCardBoard(sample, 0);
        program->setSimulatedFile(samplePath);
        program->start(false);
        c().testPresent();
        w().r_paquet->click();
        w().o_lire->click();
        ASSERT_TRUE(testsupport::waitUntil([&] { return !c().enCours() && c().queue()->isIdle(); }));
    }
    static tvgui::RecordingUiHost::PanelAnswer answer(const QString& path) {
        tvgui::RecordingUiHost::PanelAnswer a;
        a.path = path;
        return a;
    }
    static tvgui::ResultWindow* newestResult() {
        tvgui::ResultWindow* found = nullptr;
        for (QWidget* x : QApplication::topLevelWidgets())
            if (auto* r = dynamic_cast<tvgui::ResultWindow*>(x); r && r->isVisible()) found = r;
        return found;
    }

    QString samplePath;
    QList<simreader::SimCard> sample;
    std::unique_ptr<zazozidapp::Program> program;
};

TEST_F(ToolsSession, RecordBesideTheSavedDeckShownOnReread) {
    readDeck();
    card::Console& console = program->console();
    ASSERT_TRUE(console.hasReadingRecord());
    const QString saved = dir.filePath("deck.brt");
    ui.answers.append(answer(saved));
    w().act_sauver->trigger();
    QFile json(saved + ".json");
    ASSERT_TRUE(json.open(QIODevice::ReadOnly));
    const QJsonObject o = QJsonDocument::fromJson(json.readAll()).object();
    EXPECT_EQ(o["program"].toString(), QStringLiteral("zazozid"));
    EXPECT_EQ(o["medium"].toString(), QStringLiteral("cards"));
    EXPECT_EQ(o["end"].toString(), QStringLiteral("hopper empty"));
    EXPECT_EQ(o["count"].toInteger(), sample.size());
    EXPECT_EQ(o["reader"].toObject()["file"].toString(), QFileInfo(samplePath).absoluteFilePath());
    EXPECT_TRUE(o["table"].toObject()["file"].toString().endsWith(QStringLiteral("IBM029.code")));
    EXPECT_EQ(o["alarms"].toArray().size(), 1);

    w().act_effacer->trigger();
    EXPECT_FALSE(console.hasReadingRecord());
    ui.alerts.clear();
    ui.answers.append(answer(saved));
    w().act_relire->trigger();
    ASSERT_EQ(ui.alerts.size(), 1);
    EXPECT_TRUE(console.lastProvenance().contains(QStringLiteral("SHA-256 matches")));

    // Turned off from the Tools menu, and kept for the next start.
    program->provenanceAction()->setChecked(false);
    EXPECT_FALSE(console.provenanceOn());
    EXPECT_EQ(tvcore::Defaults::standard().integerForKey(QStringLiteral("prov")), 0);
}

TEST_F(ToolsSession, CompareWithFileAndSuggestATable) {
    readDeck();
    // Another read of the deck that missed its fifth card.
    QFile in(samplePath);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    QByteArray other = in.readAll();
    other.remove(4 * 320, 320);
    const QString otherPath = dir.filePath("other.brt");
    QFile out(otherPath);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(other);
    out.close();
    ui.answers.append(answer(otherPath));
    program->compareAction()->trigger();
    tvgui::ResultWindow* result = newestResult();
    ASSERT_NE(result, nullptr);
    keepPicture(result, "zazozid-compare");
    EXPECT_TRUE(result->text().contains(QStringLiteral("A card 5, B card 5: only in A")))
        << result->text().toStdString();
    result->close();

    program->suggestAction()->trigger();
    result = newestResult();
    ASSERT_NE(result, nullptr);
    keepPicture(result, "zazozid-suggest");
    EXPECT_TRUE(result->text().contains(QStringLiteral("IBM 029"))) << result->text().toStdString();
    EXPECT_TRUE(result->text().contains(QStringLiteral("$JOB"))) << result->text().toStdString();
}

} // namespace

namespace {

// The real FORTRAN job of the shipped sample numbered 10, 20, ... in columns 73-80, as a text deck.
QStringList numberedPrimes() {
    QFile f(QStringLiteral(CARD_TEST_DATA "/primes.job"));
    QStringList cards;
    if (!f.open(QIODevice::ReadOnly)) return cards;
    int n = 0;
    for (QByteArray line : f.readAll().split('\n')) {
        if (line.endsWith('\r')) line.chop(1);
        if (line.isEmpty()) continue;
        n += 10;
        cards << QString::fromLatin1(line).toUpper().left(72).leftJustified(72) +
                     QStringLiteral("%1").arg(n, 8, 10, QLatin1Char('0'));
    }
    return cards;
}

QStringList printedDeck(const card::Console& console) {
    QStringList printed;
    const QByteArray& deck = console.core().paquets();
    for (qsizetype at = 0; at + card::kCardBytes <= deck.size(); at += card::kCardBytes)
        printed << console.core().printedColumns(card::cardFromBytes(deck, at));
    return printed;
}

} // namespace

TEST_F(ToolsSession, VerifyAndSortBySequenceNumbers) {
    const QStringList inOrder = numberedPrimes();
    ASSERT_GT(inOrder.size(), 30);
    QStringList dropped = inOrder;
    std::reverse(dropped.begin() + 5, dropped.begin() + 25);
    const QString path = dir.filePath("dropped.txt");
    QFile out(path);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(dropped.join(QLatin1Char('\n')).toLatin1() + '\n');
    out.close();
    program->start(false);
    card::Console& console = program->console();
    QString why;
    ASSERT_TRUE(console.relireFichier(path, true, &why)) << why.toStdString();
    ASSERT_EQ(printedDeck(console), dropped);

    program->verifyAction()->trigger();
    tvgui::ResultWindow* result = newestResult();
    ASSERT_NE(result, nullptr);
    EXPECT_TRUE(result->text().contains(QStringLiteral("not in order: "))) << result->text().toStdString();
    result->close();

    // Asked first: Cancel keeps the deck as read.
    ui.alertAnswer = 1;
    const qsizetype before = ui.alerts.size();
    program->sortAction()->trigger();
    ASSERT_EQ(ui.alerts.size(), before + 1);
    EXPECT_TRUE(ui.alerts.last().informative.contains(QStringLiteral("20 card(s)")))
        << ui.alerts.last().informative.toStdString();
    EXPECT_EQ(printedDeck(console), dropped);
    ui.alertAnswer = 0;
    program->sortAction()->trigger();
    EXPECT_EQ(printedDeck(console), inOrder);
    // Sorted, the deck says so; reading the file again gives back the order it holds.
    program->sortAction()->trigger();
    EXPECT_TRUE(ui.alerts.last().informative.contains(tvcore::tr_key(QStringLiteral("outil_trierRien"))));
    ASSERT_TRUE(console.relireFichier(path, true, &why));
    EXPECT_EQ(printedDeck(console), dropped);
}

TEST_F(ToolsSession, TheReadingEndsWithTheDeckOrder) {
    // The shipped sample carries no sequence numbers: nothing is said of its order.
    readDeck();
    EXPECT_TRUE(c().sequenceVerdict().isEmpty()) << c().sequenceVerdict().toStdString();
}

TEST_F(ToolsSession, ANumberedDeckReadOutOfOrderIsSaidSo) {
    // The sample numbered 10, 20, ... in columns 73-80 (a digit is its one row), two cards swapped.
    for (int i = 0; i < sample.size(); ++i) {
        const QString number = QStringLiteral("%1").arg((i + 1) * 10, 8, 10, QLatin1Char('0'));
        for (int k = 0; k < 8; ++k)
            sample[i][size_t(72 + k)] = uint16_t(1u << (number[k].unicode() - '0'));
    }
    std::swap(sample[3], sample[30]);
    readDeck();
    EXPECT_EQ(c().sequenceVerdict(), tvcore::tr_key(QStringLiteral("win_seqMal")).arg(2));
}
