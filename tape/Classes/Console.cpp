#include "Console.h"
#include "tape_format.h"

#include "AppServices.h"
#include "atomic_file.h"
#include "bundle.h"
#include "console_font.h"
#include "guess.h"
#include "display_throttle.h"
#include "line_view.h"
#include "rescue.h"
#include "uihost.h"

#include <QAudioOutput>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QMediaPlayer>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>
#include <QWidget>

#include <iterator>

namespace tape {

namespace {

// A paragraph of a text view costs time quadratic in its length: a tape with no line ends would freeze
// the window. The view (never the capture or the files) breaks lines this long.
constexpr int kViewLineLimit = 1024;
// What the view shows for a bell code. The code itself stays in the capture's decoded text and in the
// saved files; no installed font draws it (it came out as an empty box), nor the control pictures meant
// for it, so a glyph the installed fonts have stands in: a note, for the sound it makes.
constexpr char16_t kBellShown = u'\u266A';
// The forms a capture is saved in: the save panel's filters and the extensions, in one order (a form's
// place is the value the console keeps for it).
enum class SaveAs { Capture, Text, Rtf, Binary, Image };
struct SaveForm {
    SaveAs as;
    const char* suffix;
    const char* filter;
    // Keeps every frame as read (a text, RTF or binary file drops channel 8 or undefined frames).
    bool whole;
};
constexpr SaveForm kSaveForms[] = {
    {SaveAs::Capture, "srt", "cons_f_srt", true}, {SaveAs::Text, "txt", "cons_f_txt", false},
    {SaveAs::Rtf, "rtf", "cons_f_rtf", false},    {SaveAs::Binary, "brt", "cons_f_brt", false},
    {SaveAs::Image, "ptp", "cons_f_ptp", true},
};
constexpr int kSaveFormCount = int(std::size(kSaveForms));

// Any other value saves the table's binary.
const SaveForm& formOf(int item) {
    return kSaveForms[item >= 0 && item < kSaveFormCount ? item : int(SaveAs::Binary)];
}

int formIndex(int item) {
    return int(formOf(item).as);
}

QString extensionOf(int item) {
    return QString::fromLatin1(formOf(item).suffix);
}

} // namespace

// The console's text view as a TextSink: runs are gathered and added at each flush, neighbours of one style
// together, then the view scrolls once to the end. While a reading feeds it (live), the flushes are
// throttled to the display period.
class ConsoleView : public TextSink {
public:
    ConsoleView(tvgui::LineView* view, QLineEdit* name)
        : m_view(view), m_name(name),
          m_throttle([this] { return !m_pending.isEmpty(); }, [this] { write(); }) {
        // One format for each TextStyle, indexed by its value.
        QList<QTextCharFormat> formats;
        for (int s = StylePlain; s <= StyleOblique; ++s) {
            QTextCharFormat f;
            if (styleUnderlined(s)) f.setFontUnderline(true);
            if (styleRed(s)) f.setForeground(QColor(Qt::red));
            if (styleOblique(s)) f.setFontItalic(true);
            formats.append(f);
        }
        m_view->setFormats(formats);
    }

    void clear() override {
        m_pending.clear();
        m_throttle.cancel();
        m_view->clear();
        m_hexLines.clear();
        m_lineLength = 0;
        m_afterCR = false;
    }
    void appendPlain(const QString& text) override { m_pending.append({text, 0}); }
    void appendRun(const QString& text, int style) override { m_pending.append({text, style}); }
    void appendHexLine(const QString& text, qint64 firstFrame) override {
        m_pending.append({text, 0, firstFrame});
    }
    // The frames to mark in the hexadecimal lines (ascending); the marks follow the view as it is shown
    // again (hexadecimal switched on, another table).
    void markFrames(const QList<qint64>& frames) {
        writePending();
        m_marked = frames;
        applyMarks();
    }
    const QList<qint64>& markedFrames() const { return m_marked; }
    void nameChanged(const QString& name) override {
        if (m_name) m_name->setText(name);
    }
    void flush() override { m_throttle.request(); }
    // A reading starts (on) or ends (off: what is still gathered is written now).
    void setLive(bool on) { m_throttle.setLive(on); }
    // Writes what is gathered into the view and scrolls to its end once.
    void writePending() { m_throttle.writeNow(); }

private:
    void write() {
        // Neighbouring pieces of one style go in as one addition: a million frames of hexadecimal lines
        // are then a handful of calls instead of sixty thousand.
        QString chunk;
        int chunkStyle = -2;
        for (const Pending& run : std::as_const(m_pending)) {
            const int s = textStyle(run.style);
            if (s != chunkStyle && !chunk.isEmpty()) {
                m_view->append(chunk, chunkStyle);
                chunk.clear();
            }
            chunkStyle = s;
            convert(run.text, chunk);
            // A hexadecimal line is its line end and then characters shown one for one.
            if (run.firstFrame >= 0)
                m_hexLines.push_back(
                    {run.firstFrame, m_view->toPlainText().size() + chunk.size() - (run.text.size() - 1)});
        }
        if (!chunk.isEmpty()) m_view->append(chunk, chunkStyle);
        m_pending.clear();
        if (!m_marked.isEmpty()) applyMarks();
        m_view->scrollToEnd();
    }

private:
    struct Pending {
        QString text;
        int style = 0;
        qint64 firstFrame = -1; // a hexadecimal line's first frame
    };

    // Each marked frame's pair of digits in the hexadecimal line that shows it (" XX XX ... XX  XX ...").
    void applyMarks() {
        std::vector<std::pair<qsizetype, qsizetype>> ranges;
        for (const qint64 frame : std::as_const(m_marked)) {
            auto line =
                std::upper_bound(m_hexLines.begin(), m_hexLines.end(), frame,
                                 [](qint64 f, const std::pair<qint64, qsizetype>& l) { return f < l.first; });
            if (line == m_hexLines.begin()) continue;
            --line;
            const qint64 j = frame - line->first;
            const auto next = std::next(line);
            if (j >= 16 || (next != m_hexLines.end() && next->first <= frame)) continue;
            ranges.push_back({line->second + 1 + 3 * j + (j >= 8 ? 1 : 0), 2});
        }
        m_view->setMarks(std::move(ranges));
    }

    // The view's form of decoded text: CR, LF and CR LF end a line; a line longer than the limit is broken.
    void convert(const QString& text, QString& shown) {
        for (const QChar ch : text) {
            const char16_t u = ch.unicode();
            if (u == u'\n' && m_afterCR) {
                m_afterCR = false;
                continue;
            }
            m_afterCR = u == u'\r';
            if (u == u'\r' || u == u'\n') {
                shown += QLatin1Char('\n');
                m_lineLength = 0;
                continue;
            }
            if (m_lineLength >= kViewLineLimit) {
                shown += QLatin1Char('\n');
                m_lineLength = 0;
            }
            shown += u == 0x07 ? QChar(kBellShown) : ch;
            ++m_lineLength;
        }
    }

    tvgui::LineView* m_view;
    QLineEdit* m_name;
    QList<Pending> m_pending;
    std::vector<std::pair<qint64, qsizetype>> m_hexLines; // (first frame, where its line starts in the view)
    QList<qint64> m_marked;
    int m_lineLength = 0;
    bool m_afterCR = false;
    tvgui::DisplayThrottle m_throttle;
};

// ---------------------------------------------------------------------------------------------------

Bell::Bell(QObject* parent) : QObject(parent) {
    m_source = tvcore::Bundle::main().pathForResource(QStringLiteral("BELL"), QStringLiteral("mp3"));
}

Bell::~Bell() = default;

void Bell::ring() {
    ++m_rings;
    if (m_source.isEmpty()) return;
    if (!m_player) {
        m_player = new QMediaPlayer(this);
        m_output = new QAudioOutput(this);
        m_player->setAudioOutput(m_output);
        m_player->setSource(QUrl::fromLocalFile(m_source));
        // A player that cannot play (no device, no plug-in) says so once; the console stays silent.
        connect(m_player, &QMediaPlayer::errorOccurred, this,
                [this](QMediaPlayer::Error, const QString& why) { qWarning("bell: %s", qPrintable(why)); });
    }
    if (m_player->playbackState() == QMediaPlayer::PlayingState)
        m_player->setPosition(0);
    else
        m_player->play();
}

// ---------------------------------------------------------------------------------------------------

Console::Console(QObject* parent) : QObject(parent) {
    m_font = chooseConsoleFont();
    buildWindow();
    m_view = std::make_unique<ConsoleView>(m_text, m_nomc);
    m_core.setSink(m_view.get());
    m_bell = new Bell(this);
    m_core.setBell([this] { m_bell->ring(); });
}

Console::~Console() {
    m_core.setSink(nullptr);
    delete m_display.data();
    delete m_lavue.data();
    delete m_append.data();
}

QFont Console::chooseConsoleFont() {
    return tvgui::consoleFont(13, {"Menlo", "Andale Mono", "Monaco", "Courier"});
}

void Console::buildWindow() {
    auto* w = new QWidget(nullptr, Qt::Window);
    m_display = w;
    w->setObjectName(QStringLiteral("o_display"));
    w->setWindowTitle(tvcore::tr_key(QStringLiteral("cons_titre")));
    w->resize(760, 560);

    m_nomc = new QLineEdit(w);
    m_nomc->setReadOnly(true);
    m_nomc->setObjectName(QStringLiteral("o_nomc"));
    m_nomc->setToolTip(tvcore::tr_key(QStringLiteral("cons_nomc")));
    m_code = new QPushButton(tvcore::tr_key(QStringLiteral("cons_code")), w);
    m_code->setObjectName(QStringLiteral("o_code"));
    auto* ascii = new QPushButton(tvcore::tr_key(QStringLiteral("cons_ascii")), w);
    ascii->setToolTip(tvcore::tr_key(QStringLiteral("cons_ascii_aide")));
    auto* show = new QPushButton(tvcore::tr_key(QStringLiteral("cons_voir")), w);
    m_hexa = new QCheckBox(tvcore::tr_key(QStringLiteral("cons_hexa")), w);
    m_hexa->setObjectName(QStringLiteral("o_hexa"));

    // Only the lines on the screen are laid out: a capture of millions of frames shows, switches to
    // hexadecimal and follows a reading as fast as a short one.
    m_text = new tvgui::LineView(w);
    m_text->setObjectName(QStringLiteral("o_Text"));
    m_text->setFont(m_font);

    auto* save = new QPushButton(tvcore::tr_key(QStringLiteral("cons_sauver")), w);
    auto* reread = new QPushButton(tvcore::tr_key(QStringLiteral("cons_relire")), w);
    auto* clear = new QPushButton(tvcore::tr_key(QStringLiteral("cons_effacer")), w);

    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(tvcore::tr_key(QStringLiteral("cons_table")), w));
    top->addWidget(m_nomc, 1);
    top->addWidget(m_code);
    top->addWidget(ascii);
    top->addWidget(show);
    top->addWidget(m_hexa);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(save);
    bottom->addWidget(reread);
    bottom->addStretch(1);
    bottom->addWidget(clear);
    // The offer of a table that reads the capture better: above the text, hidden until there is one.
    auto* offer = new QWidget(w);
    m_offerBar = offer;
    offer->setObjectName(QStringLiteral("o_offre"));
    m_offerText = new QLabel(offer);
    m_offerText->setWordWrap(true);
    m_offerUse = new QPushButton(offer);
    m_offerUse->setObjectName(QStringLiteral("o_offreOui"));
    auto* keep = new QPushButton(tvcore::tr_key(QStringLiteral("cons_mieuxNon")), offer);
    auto* ol = new QHBoxLayout(offer);
    ol->setContentsMargins(0, 0, 0, 0);
    ol->addWidget(m_offerText, 1);
    ol->addWidget(m_offerUse);
    ol->addWidget(keep);
    offer->hide();
    connect(m_offerUse, &QPushButton::clicked, this, [this] {
        const QString file = m_offered;
        withdrawOffer();
        QString why;
        if (!file.isEmpty() && !m_core.faitTable(file, &why))
            tvgui::AppServices::refuseFile(QStringLiteral("coderr"), file, why);
    });
    connect(keep, &QPushButton::clicked, this, [this] { withdrawOffer(); });

    auto* box = new QVBoxLayout(w);
    box->addLayout(top);
    box->addWidget(offer);
    box->addWidget(m_text, 1);
    box->addLayout(bottom);

    connect(m_code, &QPushButton::clicked, this, [this] { changeCode(m_code); });
    connect(ascii, &QPushButton::clicked, this, [this, ascii] { a_ascii7(ascii); });
    connect(show, &QPushButton::clicked, this, [this, show] { a_codage(show); });
    connect(m_hexa, &QCheckBox::toggled, this, [this] { a_hexade(m_hexa); });
    connect(save, &QPushButton::clicked, this, [this, save] { a_sauver(save); });
    connect(reread, &QPushButton::clicked, this, [this, reread] { a_relire(reread); });
    connect(clear, &QPushButton::clicked, this, [this, clear] { a_efface(clear); });

    // Accessory of the save dialog: the two options of the raw capture form.
    auto* lavue = new QWidget;
    m_lavue = lavue;
    m_bits = new QCheckBox(tvcore::tr_key(QStringLiteral("cons_7bits")), lavue);
    m_virg = new QCheckBox(tvcore::tr_key(QStringLiteral("cons_virg")), lavue);
    auto* lv = new QVBoxLayout(lavue);
    lv->setContentsMargins(0, 0, 0, 0);
    lv->addWidget(m_bits);
    lv->addWidget(m_virg);

    // Accessory of the re-read dialog: append or replace.
    auto* append = new QWidget;
    m_append = append;
    m_ajout = new QComboBox(append);
    m_ajout->addItems(
        {tvcore::tr_key(QStringLiteral("cons_ajout")), tvcore::tr_key(QStringLiteral("cons_remplace"))});
    auto* av = new QHBoxLayout(append);
    av->setContentsMargins(0, 0, 0, 0);
    av->addWidget(new QLabel(tvcore::tr_key(QStringLiteral("cons_mode")), append));
    av->addWidget(m_ajout, 1);
}

QWidget* Console::window() const {
    return m_display;
}

void Console::consolInit() {
    m_view->clear();
    m_view->flush();
}

void Console::fermeConsole() {
    if (m_display) m_display->hide();
}

void Console::show() {
    if (!m_display) return;
    m_display->show();
    m_display->raise();
}

bool Console::hexa() const {
    return m_hexa->isChecked();
}

void Console::setHexa(bool on) {
    if (m_hexa->isChecked() == on) {
        m_core.setHexa(on);
        return;
    }
    m_hexa->setChecked(on); // toggled -> a_hexade
}

void Console::setLive(bool on) {
    m_view->setLive(on);
}

tvgui::LineView* Console::o_Text() const {
    m_view->writePending();
    return m_text;
}

QString Console::viewText() const {
    m_view->writePending();
    return m_text->toPlainText();
}

void Console::markFrames(const QList<qint64>& frames) {
    m_view->markFrames(frames);
}

QString Console::leDossier(const QString& path) {
    if (path.isEmpty()) {
        const QString desktop = QDir::homePath() + QStringLiteral("/Desktop");
        return QFileInfo(desktop).isDir() ? desktop : QDir::homePath();
    }
    if (QFileInfo(path).isDir()) return path;
    return tvgui::AppServices::SaVoie(path);
}

QByteArray Console::render(int form) {
    switch (formOf(form).as) {
    case SaveAs::Capture:
        return m_core.faitHexa({m_bits->isChecked(), m_virg->isChecked()});
    case SaveAs::Text:
        return m_core.faitText();
    case SaveAs::Rtf:
        return m_core.faitRTF({m_font.family(), 13.0});
    case SaveAs::Image:
        return m_core.faitRaw();
    case SaveAs::Binary:
        break;
    }
    return m_core.faitBin();
}

bool Console::a_sauver(QObject*) {
    if (m_core.brut().isEmpty()) {
        tvgui::AppServices::auFeu(tvcore::tr_key(QStringLiteral("erreur06")), QString());
        return false;
    }
    tvgui::FilePanelSpec spec;
    spec.kind = tvgui::FilePanelSpec::Save;
    spec.message = tvcore::tr_key(QStringLiteral("save1"));
    spec.startFolder = leDossier(m_chemin);
    for (const SaveForm& f : kSaveForms)
        spec.nameFilters << tvcore::tr_key(QString::fromLatin1(f.filter));
    spec.selectedFilter = formIndex(m_choix);
    spec.canCreateFolders = true;
    spec.defaultSuffix = extensionOf(m_choix);
    spec.accessory = m_lavue;
    spec.filterChanged = [this](int item) {
        m_choix = item;
        a_chExtn(nullptr);
    };
    m_saveSpec = &spec;
    QString path = tvgui::UiHost::instance().runFilePanel(spec);
    m_saveSpec = nullptr;
    if (path.isEmpty()) return false;
    m_choix = formIndex(spec.selectedFilter);
    const SaveForm& form = kSaveForms[m_choix];
    // The name says the form: text never goes into a ".srt" that would re-read as frames. A raw tape image
    // keeps any of the usual image extensions.
    const QString given = QFileInfo(path).suffix().toLower();
    const bool imageName =
        form.as == SaveAs::Image &&
        (given == QLatin1String("ptp") || given == QLatin1String("bin") || given == QLatin1String("raw"));
    if (!imageName) path = tvgui::withSuffix(path, extensionOf(m_choix));
    m_chemin = path;
    return saveTo(path, m_choix);
}

int Console::formOfName(const QString& path) {
    const QString given = QFileInfo(path).suffix().toLower();
    if (given == QLatin1String("ptp") || given == QLatin1String("bin") || given == QLatin1String("raw"))
        return int(SaveAs::Image);
    for (int form = 0; form < kSaveFormCount; ++form)
        if (given == QLatin1String(kSaveForms[form].suffix)) return form;
    return 0; // capture text keeps every frame whatever the name
}

bool Console::saveTo(const QString& path, int form) {
    const SaveForm& saved = formOf(form);
    form = int(saved.as);
    const bool whole = keepsEveryFrame(form);
    const QByteArray data = render(form);
    // The record says what the file is: the reading (or the files) it came from, and the table a text,
    // RTF or binary file was rendered with. Without one, an older record beside the name goes.
    tvcore::Provenance record;
    const bool recorded = m_provenanceOn && (m_hasRecord || !m_sources.isEmpty());
    if (recorded) {
        if (m_hasRecord) {
            record = m_record;
        } else {
            record.program = QStringLiteral("tarvel");
            record.version = QStringLiteral(TV_VERSION);
            record.medium = QStringLiteral("tape");
            record.tableFile = m_core.defoCode();
            record.tableName = m_core.nameCode();
            for (const QString& source : std::as_const(m_sources))
                record.derivedFrom << tvcore::sourceOf(source);
        }
        record.count = m_core.brut().size();
        record.settings.insert(QStringLiteral("form"), extensionOf(form));
        if (!saved.whole) {
            record.renderTableFile = m_core.defoCode();
            record.renderTableName = m_core.nameCode();
        } else if (!whole) {
            record.settings.insert(QStringLiteral("channel 8"), QStringLiteral("dropped (seven-bit)"));
        }
        record.verified = tape::verifiedRecord(tape::checkFormat(m_core.brut(), QStringLiteral("auto")));
    }
    QString why;
    const int failed = tvcore::writeCaptureAndRecord(path, data, recorded ? &record : nullptr, &why);
    if (failed == 1) {
        tvgui::AppServices::refuseFile(QStringLiteral("ecrerr"), path, why);
        // Frames read and never saved live only in this window: they are kept aside at once, and another
        // name is asked for.
        if (m_core.unsaved() && m_hasRecord) {
            const tvcore::Rescue kept = tvcore::rescueCapture(QStringLiteral("tarvel"), path, data,
                                                              recorded ? &record : nullptr, QString());
            const QString message =
                kept.file.isEmpty()
                    ? tvcore::tr_key(QStringLiteral("rescueFailed")).arg(kept.why)
                    : tvcore::tr_key(QStringLiteral("rescued"))
                          .replace(QStringLiteral("%@"), tvgui::AppServices::pathUser(kept.file));
            if (tvgui::AppServices::auFeu(message, QString(), QStringLiteral("fen_sauverSous"),
                                          QStringLiteral("Ok"), QString(), QIcon()) == 0)
                return a_sauver(nullptr);
        }
        return false;
    }
    // Only the raw capture and the raw image keep every frame as read: a text, RTF or binary file drops
    // channel 8 or undefined frames, and so does seven-bit capture text of a tape that punched channel 8;
    // the reading stays unsaved after it and the file is not the capture's.
    m_lastSaveWhole = whole;
    if (whole) {
        m_core.markSaved();
        setCurrent(path);
    }
    emit this->saved(path, whole);
    if (failed == 2) {
        const QString message =
            tvcore::tr_key(QStringLiteral("ecrerr"))
                .replace(QStringLiteral("%@"), tvgui::AppServices::pathUser(tvcore::provenancePath(path)));
        tvgui::AppServices::auFeu(message + QStringLiteral("\n") + why, QStringLiteral("Ok"));
    }
    return true;
}

bool Console::keepsEveryFrame(int form) const {
    const SaveForm& f = formOf(form);
    if (!f.whole) return false;
    if (f.as != SaveAs::Capture || !m_bits->isChecked()) return true;
    for (const char frame : m_core.brut())
        if (quint8(frame) & 0x80) return false;
    return true;
}

void Console::nextChar(const QByteArray& frames, bool why) {
    if (!why && !frames.isEmpty() && m_core.brut().isEmpty()) setCurrent(QString());
    m_core.nextChar(frames, why);
}

void Console::offerBetterTable() {
    withdrawOffer();
    const QByteArray& frames = m_core.brut();
    if (frames.isEmpty()) return;
    QStringList tables;
    const QDir shipped(tvcore::Bundle::main().resourceFolder());
    for (const QString& name : shipped.entryList({QStringLiteral("*.code")}, QDir::Files, QDir::Name))
        tables << shipped.filePath(name);
    const QString current = m_core.defoCode();
    if (!current.isEmpty() && !tables.contains(current) && QFileInfo::exists(current)) tables << current;
    // The start of a long capture tells its code as well as the whole, in a moment.
    constexpr qsizetype kLooked = 1 << 16;
    const TapeGuess g = guessTable(frames.left(kLooked), tables);
    if (g.ranked.isEmpty() || g.looksBinary) return;
    const TableGuess& best = g.ranked.first();
    if (best.refused || best.file == current) return;
    const TableGuess* now = nullptr;
    for (const TableGuess& t : g.ranked)
        if (t.file == current) now = &t;
    // Clearly better: the table in force makes no plausible text and the other does, by a wide margin.
    constexpr double kMargin = 20.0;
    if (!now || now->refused || now->score >= kTextScore || best.score < kTextScore ||
        best.score - now->score < kMargin)
        return;
    m_offered = best.file;
    m_offerText->setText(tvcore::tr_key(QStringLiteral("cons_mieux"))
                             .arg(best.name)
                             .arg(qRound(best.score))
                             .arg(qRound(now->score))
                             .arg(m_core.nameCode()));
    // Tables the capture cannot tell from it are named: the operator may know which one the tape used.
    QStringList tied = g.tiedWithBest;
    tied.removeAll(best.name);
    if (!tied.isEmpty())
        m_offerText->setText(
            m_offerText->text() + QLatin1Char(' ') +
            tvcore::tr_key(QStringLiteral("cons_mieuxEgal")).arg(tied.join(QStringLiteral(", "))));
    m_offerUse->setText(tvcore::tr_key(QStringLiteral("cons_mieuxOui")).arg(best.name));
    if (m_offerBar) m_offerBar->show();
}

void Console::withdrawOffer() {
    m_offered.clear();
    if (m_offerBar) m_offerBar->hide();
}

void Console::setCurrent(const QString& path) {
    if (path == m_current) return;
    m_current = path;
    emit currentFileChanged(path);
}

void Console::noteOpened(const QString& path, bool wholeCapture) {
    if (!wholeCapture) return; // frames added to the console's capture: its file, if any, stays
    // Capture text and the raw image are written back as they were read; a dump read as capture text
    // under another name (".txt") would be written back as decoded text.
    const QString suffix = QFileInfo(path).suffix().toLower();
    const int form = formOfName(path);
    // A file that cannot be written (a shipped sample) is no file for Save to write to either.
    const bool writesBack =
        ((suffix == QLatin1String("srt") && form == int(SaveAs::Capture)) || form == int(SaveAs::Image)) &&
        QFileInfo(path).isWritable();
    setCurrent(writesBack ? path : QString());
}

void Console::setReadingRecord(const tvcore::Provenance& record) {
    m_record = record;
    m_hasRecord = true;
}

void Console::addReadingRecord(const tvcore::Provenance& reading, qint64 before) {
    const tvcore::Provenance::Reading added{before + 1, reading.count, reading.end};
    m_sources.clear(); // the capture now holds frames no file had
    if (!m_hasRecord) {
        m_record = reading;
        m_record.readings = {added};
        m_record.count = before + reading.count;
        for (tvcore::Provenance::Fault& f : m_record.faults)
            f.at += before;
        m_hasRecord = true;
        return;
    }
    m_record.readings << added;
    for (tvcore::Provenance::Fault f : reading.faults) {
        f.at += before;
        m_record.faults << f;
    }
    m_record.count = before + reading.count;
    m_record.end = reading.end;
    m_record.alarms += reading.alarms;
    // Scans imported after other frames: their pictures and doubts join the record's.
    m_record.derivedFrom << reading.derivedFrom;
    if (reading.extra.contains(QStringLiteral("doubts")))
        m_record.extra.insert(QStringLiteral("doubts"),
                              m_record.extra.value(QStringLiteral("doubts")).toInteger() +
                                  reading.extra.value(QStringLiteral("doubts")).toInteger());
    if (reading.extra.contains(QStringLiteral("images"))) {
        QJsonArray images = m_record.extra.value(QStringLiteral("images")).toArray();
        for (const QJsonValue& v : reading.extra.value(QStringLiteral("images")).toArray())
            images.append(v);
        m_record.extra.insert(QStringLiteral("images"), images);
    }
}

void Console::a_chExtn(QObject*) {
    // The output form changed while the save dialog is open: the name's extension follows it.
    if (m_saveSpec) m_saveSpec->defaultSuffix = extensionOf(m_choix);
}

void Console::a_relire(QObject*) {
    tvgui::FilePanelSpec spec;
    spec.kind = tvgui::FilePanelSpec::Open;
    spec.message = tvcore::tr_key(QStringLiteral("load1"));
    spec.startFolder = leDossier(m_mechin);
    // Dumps made by other readers' software are capture text too, and usually named .txt.
    spec.nameFilters = {tvcore::tr_key(QStringLiteral("cons_f_relire")),
                        tvcore::tr_key(QStringLiteral("cons_f_raw")),
                        tvcore::tr_key(QStringLiteral("cons_f_tous"))};
    spec.accessory = m_append;
    const QString path = tvgui::UiHost::instance().runFilePanel(spec);
    if (path.isEmpty()) return;
    const bool replace = m_ajout->currentIndex() == 1;
    QByteArray contents;
    QByteArray frames;
    if (!readCaptureFile(path, rereadsAsCaptureText(path, spec.selectedFilter), &frames, &contents)) return;
    if (contents.isEmpty()) return;
    m_mechin = path;
    const bool wholeCapture = replace || m_core.brut().isEmpty();
    noteSource(path, replace);
    m_core.relire(frames, replace);
    noteOpened(path, wholeCapture);
    offerBetterTable();
    m_lastProvenance = tvcore::describeProvenance(path, contents);
    if (!m_lastProvenance.isEmpty())
        tvgui::AppServices::auFeu(tvcore::tr_key(QStringLiteral("cons_prov")) + QStringLiteral("\n\n") +
                                      m_lastProvenance,
                                  QStringLiteral("Ok"));
}

void Console::takeFile(const QString& path, const QByteArray& frames, bool replace) {
    m_mechin = path;
    if (frames.isEmpty() && !replace) return;
    const bool wholeCapture = replace || m_core.brut().isEmpty();
    noteSource(path, replace);
    m_core.relire(frames, replace);
    noteOpened(path, wholeCapture);
    offerBetterTable();
}

void Console::noteSource(const QString& path, bool replace) {
    // The files a capture came from describe it only when every frame came from them: frames of a reading
    // before them make a capture that neither a reading's record nor a list of files tells truly.
    const bool filesOnly = replace || m_core.brut().isEmpty() || !m_sources.isEmpty();
    m_hasRecord = false; // the capture is no longer what a reading alone produced
    if (replace) m_sources.clear();
    if (filesOnly)
        m_sources << path;
    else
        m_sources.clear();
}

bool Console::isCaptureTextName(const QString& path) {
    return QFileInfo(path).suffix().compare(QLatin1String("srt"), Qt::CaseInsensitive) == 0;
}

bool Console::readCaptureFile(const QString& path, bool asText, QByteArray* frames, QByteArray* contents) {
    QByteArray bytes;
    QString why;
    if (!tvcore::readWholeFile(path, &bytes, &why)) {
        tvgui::AppServices::refuseFile(QStringLiteral("lecerr"), path, why);
        return false;
    }
    // Bytes that are not capture text would otherwise become a run of invented 00 frames.
    if (asText && !parseCaptureText(bytes, frames, &why)) {
        tvgui::AppServices::refuseFile(QStringLiteral("relerr"), path, why);
        return false;
    }
    if (!asText) *frames = bytes; // a tape image: one frame per byte
    if (contents) *contents = std::move(bytes);
    return true;
}

bool Console::rereadsAsCaptureText(const QString& path, int filter) {
    if (isCaptureTextName(path)) return true;
    const QString suffix = QFileInfo(path).suffix().toLower();
    for (const char* image : {"ptp", "raw", "bin", "img"})
        if (suffix == QLatin1String(image)) return false;
    // Any other name follows the list it was chosen from; "all files" reads bytes as they are.
    return filter == 0;
}

void Console::changeCode(QObject*) {
    tvgui::FilePanelSpec spec;
    spec.kind = tvgui::FilePanelSpec::Open;
    spec.message = tvcore::tr_key(QStringLiteral("Ficode"));
    // The shipped tables' folder, whatever table is in force: that is where an operator looks for another
    // code, and both programs open their table dialogs there.
    const QString shipped =
        tvcore::Bundle::main().pathForResource(QStringLiteral("ASCII7b"), QStringLiteral("code"));
    spec.startFolder = leDossier(shipped.isEmpty() ? m_core.defoCode() : shipped);
    spec.nameFilters = {tvcore::tr_key(QStringLiteral("cons_f_code"))};
    spec.filesOnlyIn = tvcore::Bundle::main().resourceFolder();
    spec.fileTypeName = tvcore::tr_key(QStringLiteral("cons_typeCode"));
    const QString path = tvgui::UiHost::instance().runFilePanel(spec);
    if (path.isEmpty()) return;
    QString why;
    if (!faitTable(path, &why)) {
        tvgui::AppServices::refuseFile(QStringLiteral("coderr"), path, why);
    }
}

void Console::a_hexade(QObject*) {
    m_core.hexade(m_hexa->isChecked());
}

void Console::a_efface(QObject*) {
    if (!tvgui::AppServices::sauverAvant(
            QStringLiteral("sauverEfface"), [this] { return m_core.unsaved(); },
            [this] { return a_sauver(); }))
        return;
    m_core.efface();
    m_hasRecord = false;
    m_sources.clear();
    setCurrent(QString());
    withdrawOffer();
    emit cleared();
}

void Console::a_ascii7(QObject*) {
    faitTable(tvcore::Bundle::main().pathForResource(QStringLiteral("ASCII7b"), QStringLiteral("code")));
}

void Console::a_codage(QObject*) {
    m_core.voirTable();
}

} // namespace tape
