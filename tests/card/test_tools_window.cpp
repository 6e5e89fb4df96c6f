// The preservation tools of the zazozid program: the record saved beside a deck that a reading produced,
// shown again on re-read, the menu item that turns records off, and the Tools menu's windows.
#include "CardPanel.h"
#include "Console.h"
#include "line_view.h"
#include "card_code.h"
#include "ZazozidWindow.h"
#include "result_window.h"
#include "simulated_deck.h"
#include "test_app_support.h"
#include "ui_MainWindow.h"
#include "usbControle.h"
#include "wait.h"

#include "operation_queue.h"

#include <QAction>
#include <QComboBox>
#include <QDockWidget>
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

// A deck read back from files is recorded as made from them, whether saved with Save As or with Save; a
// file added to it after the operator's choice joins the list, and files are checked before the question.
TEST_F(ToolsSession, ADeckOpenedFromFilesIsRecordedAsMadeFromThem) {
    readDeck();
    card::Console& console = program->console();
    const QString first = dir.filePath("deck.brt");
    ui.answers.append(answer(first));
    w().act_sauver->trigger();
    ASSERT_TRUE(QFile::exists(first + ".json"));
    w().act_effacer->trigger();
    ASSERT_TRUE(console.core().paquets().isEmpty());

    ASSERT_TRUE(program->openFiles({first}));
    EXPECT_FALSE(console.unsaved()) << "opening a file leaves nothing to save";
    EXPECT_FALSE(console.hasReadingRecord());
    const QString second = dir.filePath("copy.cbn");
    ui.answers.append(answer(second));
    console.choix()->setCurrentIndex(2);
    QAction* saveAs = program->window().findChild<QAction*>(QStringLiteral("act_sauverSous"));
    ASSERT_NE(saveAs, nullptr);
    saveAs->trigger();
    ASSERT_EQ(program->currentFile(), second);
    auto record = [](const QString& capture) {
        QFile f(capture + ".json");
        return f.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(f.readAll()).object() : QJsonObject();
    };
    QJsonObject o = record(second);
    ASSERT_EQ(o["derived_from"].toArray().size(), 1);
    EXPECT_EQ(o["derived_from"].toArray()[0].toObject()["file"].toString(), first);
    EXPECT_FALSE(o.contains("reader"));
    EXPECT_EQ(o["count"].toInteger(), sample.size());
    EXPECT_EQ(o["program"].toString(), QStringLiteral("zazozid"));

    // A file that cannot be read is refused before the question, and the deck stays as it was.
    const QString bad = dir.filePath("bad.brt");
    QFile badFile(bad);
    ASSERT_TRUE(badFile.open(QIODevice::WriteOnly));
    badFile.write("zz not a capture\n");
    badFile.close();
    const qsizetype asked = ui.alerts.size();
    EXPECT_FALSE(program->openFiles({bad}));
    ASSERT_EQ(ui.alerts.size(), asked + 1);
    EXPECT_NE(ui.alerts.last().message, tvcore::tr_key(QStringLiteral("win_ouvrirMode")));
    EXPECT_EQ(console.core().wholeCards(), sample.size());

    // Added to the deck (the first answer): both files, and File > Save writes the record too.
    ui.alertAnswer = 0;
    ASSERT_TRUE(program->openFiles({second}));
    EXPECT_EQ(ui.alerts.last().message, tvcore::tr_key(QStringLiteral("win_ouvrirMode")));
    EXPECT_EQ(console.core().wholeCards(), 2 * sample.size());
    QFile::remove(second + ".json");
    program->save(); // Save As chose copy.cbn
    o = record(second);
    ASSERT_EQ(o["derived_from"].toArray().size(), 2);
    EXPECT_EQ(o["derived_from"].toArray()[1].toObject()["file"].toString(), second);
    EXPECT_EQ(o["count"].toInteger(), 2 * sample.size());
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

    // The two cards are marked in the card panel and in the view, a card's line in text, its five lines
    // in hexadecimal; sorted back, the marks go.
    zazozidapp::CardPanel* panel = program->cardPanel();
    ASSERT_TRUE(testsupport::waitUntil([&] { return panel->marks().size() == 2; }));
    EXPECT_EQ(panel->marks(), (QList<qint64>{4, 31}));
    EXPECT_FALSE(panel->problemOf(4).isEmpty());
    card::Console& console = program->console();
    EXPECT_EQ(console.markedCards(), panel->marks());
    tvgui::LineView* view = console.lineView();
    for (bool hexa : {false, true}) {
        SCOPED_TRACE(hexa ? "hexadecimal" : "text");
        console.metLhexa(hexa);
        console.setLive(false);
        ASSERT_EQ(view->marks().size(), size_t(2));
        const auto [at, length] = view->marks()[1];
        const qsizetype firstLine = hexa ? 30 * 6 : 30;
        EXPECT_EQ(at, view->lineStart(firstLine));
        EXPECT_EQ(view->toPlainText().mid(at, length).count(QLatin1Char('\n')), hexa ? 4 : 0);
    }
    console.metLhexa(false);
    panel->showCard(31);
    program->cardDock()->show();
    program->window().resize(1000, 700);
    view->scrollToEnd();
    keepPicture(&program->window(), "zazozid-marks");
    console.metLhexa(true);
    keepPicture(&program->window(), "zazozid-marks-hexa");
    ui.alertAnswer = 0;
    program->sortAction()->trigger();
    ASSERT_TRUE(testsupport::waitUntil([&] { return panel->marks().isEmpty(); }));
    EXPECT_TRUE(view->marks().empty());
}
