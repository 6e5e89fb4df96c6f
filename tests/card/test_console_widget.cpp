// The console with its view, panels and alerts, answered by the recording host.
#include "Console.h"
#include "bundle.h"
#include "card_test_util.h"
#include "m600.h"
#include "modal_driver.h"
#include "rescue.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFile>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QLineEdit>
#include "line_view.h"
#include <QTemporaryDir>

using namespace card;
using namespace cardtest;
using testsupport::readAll;
using Answer = tvgui::RecordingUiHost::PanelAnswer;

namespace {

class ConsoleWidgetTest : public ::testing::Test {
protected:
    void SetUp() override {
        tvcore::Bundle::setupMain(QStringLiteral("zazozid"), QStringLiteral("Localized"));
        tvcore::Bundle::main().setLanguage(QStringLiteral("en"));
        tvgui::UiHost::setInstance(&host);
        console.consoleInit();
        ASSERT_TRUE(
            console.tableCodage(tvcore::Bundle::main().pathForResource(QStringLiteral("IBM029.code"))));
    }
    void TearDown() override { tvgui::UiHost::setInstance(nullptr); }

    QString viewText() const { return console.lineView()->toPlainText(); }
    static Answer pick(const QString& path, int item) {
        return Answer{path, -1, [item](QWidget* accessory) {
                          ASSERT_NE(accessory, nullptr);
                          accessory->findChild<QComboBox*>()->setCurrentIndex(item);
                      }};
    }
    void punch(std::initializer_list<quint16> words) { console.prendre(card::cardToBytes(cardOf(words)), 0); }

    tvgui::RecordingUiHost host;
    QTemporaryDir dir;
    Console console;
};

TEST_F(ConsoleWidgetTest, ViewShowsEachCardAsItArrivesInAFixedPitchFont) {
    EXPECT_EQ(console.ceCodage()->text(), QStringLiteral("IBM 029 keypunch"));
    punch({0x802, 0x804});
    punch({0x001});
    EXPECT_EQ(viewText(), console.core().montrer());
    EXPECT_TRUE(viewText().startsWith(QStringLiteral("AB ")));
    const QFontMetricsF m(console.view()->font());
    EXPECT_EQ(m.horizontalAdvance(QLatin1Char('i')), m.horizontalAdvance(QLatin1Char('W')));
    EXPECT_EQ(console.view()->font().pointSize(), 12);

    console.metLhexa(true);
    EXPECT_TRUE(viewText().startsWith(QStringLiteral("802 804 000 000  ")));
    host.alertAnswer = 2; // clear without saving
    console.a_effacer(nullptr);
    EXPECT_TRUE(viewText().isEmpty());
}

TEST_F(ConsoleWidgetTest, SavingAnEmptyDeckOnlyAlerts) {
    console.a_sauver(nullptr);
    ASSERT_EQ(host.alerts.size(), 1);
    EXPECT_EQ(host.alerts[0].informative, tvcore::tr_key(QStringLiteral("erreur06")));
    EXPECT_EQ(host.alerts[0].buttons, QStringList{tvcore::tr_key(QStringLiteral("Ok"))});
    EXPECT_TRUE(host.panels.isEmpty());
}

TEST_F(ConsoleWidgetTest, SavesRawCaptureAndRereadsItIntoTheDeck) {
    punch({0xF802});
    punch({0x804});
    punch({0x808});
    const QString brt = dir.filePath(QStringLiteral("sub/deck.brt"));
    QDir(dir.path()).mkpath(QStringLiteral("sub"));
    host.answers = {Answer{brt, -1, {}}};
    console.a_sauver(nullptr);
    ASSERT_EQ(host.panels.size(), 1);
    EXPECT_EQ(host.panels[0].message, tvcore::tr_key(QStringLiteral("save1")));
    EXPECT_EQ(host.panels[0].defaultSuffix, QStringLiteral("brt"));
    EXPECT_EQ(host.panels[0].accessory, console.saveAccessory());
    const QByteArray raw = readAll(brt);
    EXPECT_EQ(raw.size(), 960);
    EXPECT_TRUE(raw.startsWith("802,000,"));
    EXPECT_TRUE(host.alerts.isEmpty());

    // the next save panel starts where the last file went
    host.answers = {Answer{QString(), -1, {}}};
    console.a_sauver(nullptr);
    EXPECT_EQ(host.panels[1].startFolder, QFileInfo(brt).absolutePath());

    // re-read, replacing: the same cards with the upper bits gone, shown again
    const QString shown = viewText();
    host.answers = {pick(brt, 1)};
    console.a_relire(nullptr);
    ASSERT_EQ(host.panels.size(), 3);
    EXPECT_EQ(host.panels[2].kind, tvgui::FilePanelSpec::Open);
    EXPECT_EQ(host.panels[2].startFolder, QFileInfo(console.mechin()).absolutePath());
    EXPECT_EQ(host.panels[2].accessory, console.openAccessory());
    EXPECT_EQ(console.appendMode(), 1);
    EXPECT_EQ(console.core().wholeCards(), 3);
    EXPECT_EQ(card::cardFromBytes(console.core().paquets())[0], 0x802);
    EXPECT_EQ(viewText(), shown);

    // re-read, adding: six cards shown; the open panel still starts in its first folder
    host.answers = {pick(brt, 0)};
    console.a_relire(nullptr);
    EXPECT_EQ(console.core().wholeCards(), 6);
    EXPECT_EQ(viewText().count(QLatin1Char('\n')), 6);
    EXPECT_EQ(host.panels[3].startFolder, host.panels[2].startFolder);
}

// A file too short to be a card is passed over without a word; one that cannot be opened is the
// operator's to know, and neither changes the deck.
TEST_F(ConsoleWidgetTest, ShortRereadFilesChangeNothingQuietlyMissingOnesAreReported) {
    punch({0x802});
    const QString small = writeFile(dir, QStringLiteral("small.brt"), QByteArray(100, '0'));
    host.answers = {pick(small, 1), Answer{QString(), -1, {}}};
    console.a_relire(nullptr);
    console.a_relire(nullptr);
    EXPECT_TRUE(host.alerts.isEmpty());
    host.answers = {pick(dir.filePath(QStringLiteral("gone.brt")), 1)};
    console.a_relire(nullptr);
    EXPECT_EQ(console.core().wholeCards(), 1);
    EXPECT_TRUE(viewText().startsWith(QLatin1Char('A')));
    ASSERT_EQ(host.alerts.size(), 1);
    EXPECT_TRUE(host.alerts[0].informative.contains(QLatin1String("gone.brt")))
        << host.alerts[0].informative.toStdString();
}

// Every form the save panel offers is written as its name says and reads back through the open panel:
// the raw capture and column binary bit for bit, both text forms card for card through the table. The
// ASCII deck is text even while the view shows hexadecimal.
TEST_F(ConsoleWidgetTest, EveryOfferedFormSavesAndReadsBack) {
    punch({0x802, 0x804}); // "AB", then blank columns to the end
    punch({});
    Card last{};
    last[79] = 0x802; // a card whose only punch is in its last column
    console.prendre(card::cardToBytes(last), 0);
    const QByteArray deck = console.core().paquets();
    const QByteArray ascii = "AB\n\n" + QByteArray(79, ' ') + "A\n";
    const struct {
        const char* name;
        int form; // the pop-up item, as the save panel's filter
        bool hexView;
        QByteArray (*expected)(const QByteArray& deck);
    } rows[] = {
        {"raw", 0, false, nullptr},
        {"text", 1, false, nullptr},
        {"columnBinary", 2, true, [](const QByteArray& d) { return card::toColumnBinary(d); }},
        {"ascii", 3, true, nullptr}, // compared with the text below
    };
    const QStringList suffixes{QStringLiteral("brt"), QStringLiteral("txt"), QStringLiteral("cbn"),
                               QStringLiteral("asc")};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        console.metLhexa(row.hexView);
        const QString base = dir.filePath(QString::fromLatin1(row.name));
        host.answers = {pick(base, row.form)};
        ASSERT_TRUE(console.a_sauver(nullptr));
        EXPECT_EQ(host.panels.last().nameFilters.size(), 4);
        const QString written = base + QLatin1Char('.') + suffixes[row.form];
        ASSERT_EQ(console.chemin(), written);
        const QByteArray data = readAll(written);
        if (row.expected) {
            EXPECT_EQ(data, row.expected(deck));
        }
        if (row.form == 3) {
            EXPECT_EQ(data, ascii);
        }
        console.metLhexa(false);

        // read back, replacing the deck: nothing refused (a deck saved after a read-back has a record of
        // that file beside it, which the read-back shows)
        host.answers = {pick(written, 1)};
        console.a_relire(nullptr);
        for (const auto& alert : std::as_const(host.alerts))
            EXPECT_TRUE(alert.informative.startsWith(tvcore::tr_key(QStringLiteral("cons_prov"))))
                << alert.informative.toStdString();
        EXPECT_EQ(host.alerts.size(), row.form == 0 ? 0 : 1);
        EXPECT_EQ(console.core().paquets(), deck);
        host.alerts.clear();
    }
}

// A column-binary or text deck that cannot be read is refused with the file and the place, and the deck is
// left as it was.
TEST_F(ConsoleWidgetTest, RefusedDeckFormsNameTheFileAndThePlace) {
    punch({0x802});
    const struct {
        const char* file;
        QByteArray bytes;
        const char* says;
    } rows[] = {
        {"bad.cbn", QByteArray(160, '\0'), "card 1, column 1"},
        {"job.txt", "HELLO\nC  Prime\n", "line 2, column 5"},
        {"long.asc", QByteArray(81, 'X'), "line 1, column 81"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.file);
        host.alerts.clear();
        host.answers = {pick(writeFile(dir, QString::fromLatin1(row.file), row.bytes), 1)};
        console.a_relire(nullptr);
        ASSERT_EQ(host.alerts.size(), 1);
        const QString said = host.alerts[0].informative;
        EXPECT_TRUE(said.contains(QLatin1String(row.file)) && said.contains(QLatin1String(row.says)))
            << said.toStdString();
        EXPECT_EQ(console.core().wholeCards(), 1);
    }
}

TEST_F(ConsoleWidgetTest, HexDisplaySavedAsTextIsUtf16WithByteOrderMark) {
    punch({0x802});
    console.metLhexa(true);
    const QString txt = dir.filePath(QStringLiteral("deck.txt"));
    host.answers = {pick(txt, 1)};
    console.a_sauver(nullptr);
    const QByteArray data = readAll(txt);
    ASSERT_GE(data.size(), 4);
    EXPECT_EQ(data.left(2), QByteArray("\xFF\xFE", 2));
    const QString back =
        QString::fromUtf16(reinterpret_cast<const char16_t*>(data.constData() + 2), (data.size() - 2) / 2);
    EXPECT_EQ(back, console.core().montrer());
    EXPECT_TRUE(back.startsWith(QStringLiteral("802 000 000 000  000")));
}

TEST_F(ConsoleWidgetTest, FormatChoiceFollowsIntoThePanel) {
    punch({0x802});
    host.answers = {Answer{QString(), 1, {}}}; // the user picks the text filter, then cancels
    console.a_sauver(nullptr);
    EXPECT_EQ(console.choix()->currentIndex(), 1);
    ASSERT_NE(console.choixFichier(), nullptr);
    EXPECT_EQ(console.choixFichier()->defaultSuffix, QStringLiteral("txt"));
    console.choix()->setCurrentIndex(0);
    EXPECT_EQ(console.choixFichier()->defaultSuffix, QStringLiteral("brt"));
    EXPECT_EQ(console.choixFichier()->selectedFilter, 0);
}

TEST_F(ConsoleWidgetTest, FailedSaveIsReportedAndKeepsNoPartialFile) {
    punch({0x802});
    const QString blocked = writeFile(dir, QStringLiteral("file"), "x");
    const QString path = blocked + QStringLiteral("/deck.brt"); // a folder that is a file
    host.answers = {Answer{path, -1, {}}};
    console.a_sauver(nullptr);
    ASSERT_EQ(host.alerts.size(), 1);
    EXPECT_TRUE(host.alerts[0].informative.contains(path));
    EXPECT_EQ(readAll(blocked), QByteArray("x"));

    // an existing file is replaced whole
    const QString existing = writeFile(dir, QStringLiteral("old.brt"), QByteArray(5000, 'z'));
    host.answers = {Answer{existing, -1, {}}};
    console.a_sauver(nullptr);
    EXPECT_EQ(readAll(existing).size(), 320);
}

// A save that fails after a reading keeps the cards aside in the rescue folder and asks for another name.
TEST_F(ConsoleWidgetTest, AFailedSaveAfterAReadingKeepsTheCardsAsideAndAsksAgain) {
    tvcore::Provenance reading;
    reading.program = QStringLiteral("zazozid");
    reading.medium = QStringLiteral("cards");
    reading.count = 1;
    console.setReadingRecord(reading);
    punch({0x802});
    ASSERT_TRUE(console.core().unsaved());
    const QString blocked = writeFile(dir, QStringLiteral("file"), "x");
    const QString kept = dir.filePath(QStringLiteral("kept.brt"));
    host.answers = {Answer{blocked + QStringLiteral("/lost.brt"), -1, {}}, Answer{kept, -1, {}}};
    host.alertAnswer = 0; // "Save As…" on the offer
    EXPECT_TRUE(console.a_sauver(nullptr));
    EXPECT_EQ(readAll(kept).size(), 320);
    ASSERT_EQ(host.alerts.size(), 2);
    QString why;
    const QString folder = tvcore::rescueFolder(QStringLiteral("zazozid"), &why);
    ASSERT_FALSE(folder.isEmpty()) << why.toStdString();
    const QStringList rescued =
        QDir(folder).entryList({QStringLiteral("lost-*.brt")}, QDir::Files, QDir::Time);
    ASSERT_FALSE(rescued.isEmpty());
    EXPECT_TRUE(host.alerts[1].informative.contains(rescued.first()))
        << host.alerts[1].informative.toStdString();
    EXPECT_EQ(readAll(QDir(folder).filePath(rescued.first())), readAll(kept));
}

// The deck only ever holds whole cards: a file without one changes nothing, a file that ends in a partial
// card gives its whole cards; either way the operator is told what was left out of which file.
TEST_F(ConsoleWidgetTest, RereadKeepsWholeCardsOnlyAndSaysWhatItLeftOut) {
    punch({0x802});
    const QString shown = viewText();
    QByteArray partial;
    for (int i = 0; i < 60; ++i)
        partial += "001\n";
    const QString none = writeFile(dir, QStringLiteral("partial.brt"), partial);
    host.answers = {pick(none, 1)};
    console.a_relire(nullptr);
    EXPECT_EQ(console.core().wholeCards(), 1);
    EXPECT_EQ(viewText(), shown);
    ASSERT_EQ(host.alerts.size(), 1);
    EXPECT_TRUE(host.alerts[0].informative.contains(QLatin1String("partial.brt")));

    console.faitHexa();
    const QString tail = writeFile(dir, QStringLiteral("tail.brt"), console.core().montrex() + "804,808\r\n");
    host.answers = {pick(tail, 0)};
    console.a_relire(nullptr);
    EXPECT_EQ(console.core().wholeCards(), 2);
    EXPECT_EQ(console.core().paquets().size(), 320);
    ASSERT_EQ(host.alerts.size(), 2);
    const QString said = host.alerts[1].informative;
    EXPECT_TRUE(said.contains(QLatin1String("tail.brt"))) << said.toStdString();
    EXPECT_TRUE(said.contains(QLatin1String("2 columns (9 bytes from byte 321 on)"))) << said.toStdString();

    // A card read afterwards is saved whole and in step.
    punch({0x801});
    const QString brt = dir.filePath(QStringLiteral("after.brt"));
    host.answers = {pick(brt, 0)};
    console.a_sauver(nullptr);
    const QByteArray saved = readAll(brt);
    ASSERT_EQ(saved.size(), 3 * 320);
    EXPECT_TRUE(saved.mid(640).startsWith("801,000,"));
}

// Clear with cards read or re-read since the last save asks first; rows: the button pressed and, for
// Save, the name given to the panel (empty: cancelled).
TEST_F(ConsoleWidgetTest, ClearAsksAboutUnsavedCards) {
    const struct {
        const char* name;
        int button; // 0 Save, 1 Cancel, 2 Don't Save
        const char* saveAs;
        bool clears;
    } rows[] = {
        {"save, then clear", 0, "kept.brt", true},
        {"save cancelled: nothing cleared", 0, "", false},
        {"cancel: nothing cleared", 1, "", false},
        {"don't save: cleared", 2, "", true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        console.consoleEfface();
        host.alerts.clear();
        host.panels.clear();
        punch({0x802});
        host.alertAnswer = row.button;
        const QString saveAs = QString::fromLatin1(row.saveAs);
        if (!saveAs.isEmpty()) host.answers = {Answer{dir.filePath(saveAs), -1, {}}};
        console.a_effacer(nullptr);
        ASSERT_EQ(host.alerts.size(), 1);
        EXPECT_EQ(host.alerts[0].message, tvcore::tr_key(QStringLiteral("sauverEfface")));
        EXPECT_EQ(host.panels.size(), row.button == 0 ? 1 : 0);
        EXPECT_EQ(console.core().wholeCards(), row.clears ? 0 : 1);
        EXPECT_EQ(viewText().isEmpty(), row.clears);
        if (!saveAs.isEmpty()) {
            EXPECT_EQ(readAll(dir.filePath(saveAs)).size(), 320);
        }
    }
    // The test cards of a table are no reader's work: Clear asks nothing about them.
    console.consoleEfface();
    host.alerts.clear();
    console.voirCodage();
    console.a_effacer(nullptr);
    EXPECT_TRUE(host.alerts.isEmpty());
    EXPECT_EQ(console.core().wholeCards(), 0);
}

// The form follows the name whatever the case of its extension, and the name carries the form chosen.
TEST_F(ConsoleWidgetTest, SavedNameAndFormAgree) {
    punch({0x802});
    const struct {
        const char* typed;
        int form; // o_choix: 0 raw capture, 1 text
        const char* written;
        bool raw;
    } rows[] = {
        {"UPPER.BRT", 0, "UPPER.BRT", true},    {"Mixed.Brt", 0, "Mixed.Brt", true},
        {"deck.brt", 1, "deck.brt.txt", false}, {"LIST.TXT", 1, "LIST.TXT", false},
        {"deck.v2", 0, "deck.v2.brt", true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.typed);
        host.answers = {pick(dir.filePath(QString::fromLatin1(row.typed)), row.form)};
        ASSERT_TRUE(console.a_sauver(nullptr));
        const QString written = dir.filePath(QString::fromLatin1(row.written));
        EXPECT_EQ(console.chemin(), written);
        const QByteArray data = readAll(written);
        if (row.raw) {
            EXPECT_TRUE(data.startsWith("802,000,")) << data.left(8).toHex().toStdString();
        } else {
            EXPECT_TRUE(data.startsWith("\xFF\xFE")) << data.left(8).toHex().toStdString();
        }
    }
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("deck.brt"))));
}

// With the real dialogs: the remembered paths start in a desktop folder that this home does not have.
// The dialogs open in the home folder with no name filled in, so Save pressed at once writes nothing.
TEST_F(ConsoleWidgetTest, RealPanelsNeverOfferTheMissingDesktopAsAName) {
    const QByteArray oldHome = qgetenv("HOME");
    qputenv("HOME", QFile::encodeName(dir.path()));
    console.consoleInit();
    punch({0x802});
    tvgui::UiHost::setInstance(nullptr);
    struct Seen {
        QString folder, name;
        bool stillOpen = false;
    };
    QList<Seen> seen;
    bool saved = false;
    {
        testsupport::WhenModal driver(
            [&](QWidget* w) {
                auto* dlg = qobject_cast<QFileDialog*>(w);
                if (dlg == nullptr) return;
                Seen s;
                s.folder = dlg->directory().absolutePath();
                s.name = testsupport::nameInField(dlg);
                testsupport::pressAccept(dlg); // Save (or Open) pressed at once
                s.stillOpen = dlg->isVisible();
                seen.append(s);
                dlg->reject();
            },
            testsupport::WhenModal::Each);
        saved = console.a_sauver(nullptr);
        console.a_relire(nullptr);
    }
    tvgui::UiHost::setInstance(&host);
    qputenv("HOME", oldHome);
    EXPECT_FALSE(saved);
    ASSERT_EQ(seen.size(), 2);
    for (const Seen& s : seen) {
        EXPECT_EQ(s.folder, QDir(dir.path()).absolutePath());
        EXPECT_EQ(s.name, QString());
        EXPECT_TRUE(s.stillOpen);
    }
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("Desktop.brt"))));
    EXPECT_EQ(console.core().wholeCards(), 1);
}

// With the real save dialog: the text form picked in its filter box and a bare name typed give a text file
// named for its form, and the format pop-up follows.
TEST_F(ConsoleWidgetTest, RealSaveDialogGivesTheTextFormItsExtension) {
    punch({0x802});
    const QString start = dir.filePath(QStringLiteral("earlier.brt"));
    host.answers = {Answer{start, -1, {}}};
    ASSERT_TRUE(console.a_sauver(nullptr)); // the next panel starts in dir
    tvgui::UiHost::setInstance(nullptr);
    testsupport::WhenModal driver([](QWidget* w) {
        auto* dlg = qobject_cast<QFileDialog*>(w);
        if (dlg == nullptr) return;
        testsupport::pickFilter(dlg, 1);
        testsupport::typeName(dlg, QStringLiteral("probe"));
        testsupport::pressAccept(dlg);
    });
    const bool saved = console.a_sauver(nullptr);
    tvgui::UiHost::setInstance(&host);
    EXPECT_EQ(driver.seen(), 1);
    EXPECT_TRUE(saved);
    EXPECT_EQ(console.choix()->currentIndex(), 1);
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("probe.brt"))));
    EXPECT_TRUE(readAll(dir.filePath(QStringLiteral("probe.txt"))).startsWith("\xFF\xFE"));
}

TEST_F(ConsoleWidgetTest, RefusedTableKeepsTheNameField) {
    const QString bad =
        writeFile(dir, QStringLiteral("bad.code"), tableText(QStringLiteral("Bad"), syntheticEntries(5)));
    QString reason;
    EXPECT_FALSE(console.tableCodage(bad, &reason));
    EXPECT_FALSE(reason.isEmpty());
    EXPECT_EQ(console.ceCodage()->text(), QStringLiteral("IBM 029 keypunch"));
}

TEST_F(ConsoleWidgetTest, ShowingTheTableAddsTestCardsToTheView) {
    console.voirCodage();
    const QStringList lines = viewText().split(QLatin1Char('\n'));
    EXPECT_EQ(lines[0], QStringLiteral("IBM 029 keypunch"));
    // 62 patterns: one card, texts in ascending order
    EXPECT_EQ(lines[1], QStringLiteral("!\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[^_|") +
                            QString(18, QLatin1Char(' ')));
    EXPECT_EQ(console.core().wholeCards(), 0) << "made-up cards never enter the deck";
}

TEST_F(ConsoleWidgetTest, CopiesTheLibrarysLastCard) {
    for (int i = 0; i < 80; ++i)
        card_buffer[i] = uint16_t(0x100 + i);
    quint16 dest[80] = {};
    console.m600_copy_buffer(dest);
    EXPECT_EQ(dest[0], 0x100);
    EXPECT_EQ(dest[79], 0x100 + 79);
    console.m600_copy_buffer(nullptr);
}

} // namespace
