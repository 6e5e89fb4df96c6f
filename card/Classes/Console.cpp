#include "Console.h"
#include "deck_forms.h"

#include "AppServices.h"
#include "atomic_file.h"
#include "bundle.h"
#include "console_font.h"
#include "line_view.h"
#include "rescue.h"
#include "m600.h"

#include <QComboBox>
#include <QJsonArray>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QStandardPaths>

#include <algorithm>
#include <cstring>
#include <iterator>

namespace card {

namespace {

// The forms a deck is saved in: the pop-up's items, the save panel's filters and the extensions, in one
// order.
struct SaveForm {
    const char* suffix;
    const char* choice;
    const char* filter;
};
constexpr SaveForm kSaveForms[] = {
    {"brt", "choixBrt", "filtreBrt"},
    {"txt", "choixTxt", "filtreTxt"},
    {"cbn", "choixCbn", "filtreCbn"},
    {"asc", "choixAsc", "filtreAsc"},
};
constexpr int kSaveFormCount = int(std::size(kSaveForms));

QString text(const char* key) {
    return tvcore::tr_key(QString::fromLatin1(key));
}

QWidget* labelledCombo(const QString& label, QComboBox* combo) {
    auto* box = new QWidget;
    auto* layout = new QHBoxLayout(box);
    layout->addWidget(new QLabel(label, box));
    layout->addWidget(combo);
    layout->addStretch(1);
    return box;
}

} // namespace

QFont Console::consoleFont() {
    // Card columns line up only in a font whose every character has the same advance.
    return tvgui::consoleFont(12);
}

Console::Console(QObject* parent)
    : QObject(parent), m_core(this), m_attribs(consoleFont()),
      m_display([this] { return !m_pending.isEmpty() && o_texte; }, [this] { write(); }) {

    // The view shows the deck and is not editable (edits there would never reach a save). Only the lines
    // on the screen are laid out: 100,000 cards show, switch to hexadecimal and follow a reading as fast
    // as a few.
    o_texte = new tvgui::LineView;
    o_texte->setObjectName(QStringLiteral("o_texte"));
    o_texte->setFont(m_attribs);

    o_ceCodage = new QLineEdit;
    o_ceCodage->setObjectName(QStringLiteral("o_ceCodage"));
    o_ceCodage->setReadOnly(true);

    o_choix = new QComboBox;
    o_choix->setObjectName(QStringLiteral("o_choix"));
    // In the order of kSaveForms and of the save panel's filters.
    for (const SaveForm& f : kSaveForms)
        o_choix->addItem(text(f.choice));
    o_lavue = labelledCombo(text("choixFormat"), o_choix);
    o_lavue->setObjectName(QStringLiteral("o_lavue"));
    connect(o_choix, &QComboBox::currentIndexChanged, this, [this] { a_choix(o_choix); });

    o_ajout = new QComboBox;
    o_ajout->setObjectName(QStringLiteral("o_ajout"));
    o_ajout->addItem(text("ajoutAdd"));
    o_ajout->addItem(text("ajoutRemplace"));
    o_append = labelledCombo(text("ajoutMode"), o_ajout);
    o_append->setObjectName(QStringLiteral("o_append"));
}

Console::~Console() {
    // Widgets that no window adopted are still ours.
    for (QWidget* w : {static_cast<QWidget*>(o_texte), static_cast<QWidget*>(o_ceCodage),
                       static_cast<QWidget*>(o_lavue), static_cast<QWidget*>(o_append)})
        if (w && !w->parent()) delete w;
}

QWidget* Console::view() const {
    return o_texte;
}
tvgui::LineView* Console::lineView() const {
    return o_texte;
}
QLineEdit* Console::ceCodage() const {
    return o_ceCodage;
}
QWidget* Console::saveAccessory() const {
    return o_lavue;
}
QComboBox* Console::choix() const {
    return o_choix;
}
QWidget* Console::openAccessory() const {
    return o_append;
}
QComboBox* Console::ajout() const {
    return o_ajout;
}

void Console::consoleInit() {
    const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    m_chemin = desktop + QStringLiteral("/machin.brt");
    m_mechin = m_chemin;
    m_core.consoleInit();
    m_pending.clear();
    m_display.cancel();
    m_attribs = consoleFont();
    if (o_texte) {
        o_texte->setFont(m_attribs);
        o_texte->clear();
    }
}

bool Console::tableCodage(const QString& path) {
    return tableCodage(path, nullptr);
}

bool Console::tableCodage(const QString& path, QString* reason) {
    const bool loaded = m_core.tableCodage(path, reason);
    if (loaded) m_tablePath = path;
    return loaded;
}

void Console::voirCodage() {
    m_core.voirCodage();
}

void Console::metLhexa(bool flag) {
    m_core.metLhexa(flag);
}

void Console::prendre(const QByteArray& card, qint64 why) {
    if (m_core.paquets().isEmpty()) setCurrent(QString());
    m_core.prendre(card, why);
}

namespace {
// The forms a deck is written back in exactly as it was read: Save may write to such a file again.
bool keepsEveryPunch(const QString& path) {
    const QString suffix = QFileInfo(path).suffix().toLower();
    return suffix == QLatin1String("brt") || suffix == QLatin1String("cbn");
}
} // namespace

void Console::noteMissingCard(qint64 card) {
    if (card <= 0 || m_missing.contains(card)) return;
    m_missing << card;
    std::sort(m_missing.begin(), m_missing.end());
    emit missingChanged();
}

void Console::missingCardsBack() {
    if (m_missing.isEmpty()) return;
    m_missing.clear();
    emit missingChanged();
}

void Console::setCurrent(const QString& path) {
    if (path == m_current) return;
    m_current = path;
    emit currentFileChanged(path);
}

void Console::consoleEfface() {
    m_core.consoleEfface();
}

void Console::replaceDeck(const QByteArray& cards) {
    m_core.consoleEfface();
    for (qsizetype at = 0; at + kCardBytes <= cards.size(); at += kCardBytes)
        m_core.prendre(cards.mid(at, kCardBytes));
    m_hasRecord = false;
    m_core.afficher();
    missingCardsBack();    // a deck of other cards: the numbers no longer name them
    setCurrent(QString()); // no file holds this deck
    emit deckChanged();
}

void Console::afficher() {
    m_core.afficher();
}

void Console::afficher(const QString& s) {
    append(s);
}

void Console::a_effacer(QObject*) {
    if (!tvgui::AppServices::sauverAvant(
            QStringLiteral("sauverEfface"), [this] { return m_core.unsaved(); },
            [this] { return a_sauver(); }))
        return;
    consoleEfface();
    m_hasRecord = false;
    m_sources.clear();
    missingCardsBack();
    setCurrent(QString());
    emit cleared();
}

void Console::replaceAll(const QString& text) {
    // What was gathered is part of the new rendering.
    m_pending.clear();
    m_display.cancel();
    if (!o_texte) return;
    // Shares the rendering with the core: nothing is copied or laid out but the lines on the screen.
    o_texte->setPlainText(text);
    if (!m_marked.isEmpty()) applyMarks();
    o_texte->scrollToEnd();
}

void Console::markCards(const QList<qint64>& cards) {
    writePending();
    m_marked = cards;
    applyMarks();
}

void Console::applyMarks() {
    if (!o_texte) return;
    // A card is one line of text, or five lines of hexadecimal and an empty one.
    const bool hexa = m_core.lhexa();
    const qsizetype perCard = hexa ? 6 : 1;
    const qsizetype linesShown = hexa ? 5 : 1;
    std::vector<std::pair<qsizetype, qsizetype>> ranges;
    for (const qint64 card : std::as_const(m_marked)) {
        const qsizetype first = (card - 1) * perCard;
        if (card < 1 || first + linesShown > o_texte->lineCount()) continue;
        const qsizetype start = o_texte->lineStart(first);
        const qsizetype last = first + linesShown - 1;
        const qsizetype end = last + 1 < o_texte->lineCount() ? o_texte->lineStart(last + 1) - 1
                                                              : o_texte->toPlainText().size();
        ranges.push_back({start, end - start});
    }
    o_texte->setMarks(std::move(ranges));
}

// While a reading runs, the cards' text is gathered and written at most once per display period.
void Console::append(const QString& text) {
    if (!o_texte) return;
    m_pending.append(text);
    m_display.request();
}

void Console::setLive(bool on) {
    m_display.setLive(on);
}

void Console::writePending() {
    m_display.writeNow();
}

void Console::write() {
    o_texte->append(m_pending);
    m_pending.clear();
    if (!m_marked.isEmpty()) applyMarks();
    o_texte->scrollToEnd();
}

void Console::setDisplayName(const QString& name) {
    if (o_ceCodage) o_ceCodage->setText(name);
}

void Console::alert(const QString& message) {
    tvgui::AlertSpec spec;
    spec.message = text("defoTitre");
    spec.informative = message;
    spec.buttons = {text("Ok")};
    tvgui::UiHost::instance().runAlert(spec);
}

namespace {
int formIndex(const QComboBox* choix) {
    const int i = choix ? choix->currentIndex() : 0;
    return i >= 0 && i < kSaveFormCount ? i : 0;
}
} // namespace

QString Console::suffixForChoice() const {
    return QString::fromLatin1(kSaveForms[formIndex(o_choix)].suffix);
}

bool Console::a_sauver(QObject*) {
    if (m_core.paquets().isEmpty()) {
        alert(text("erreur06"));
        return false;
    }
    // Only whole cards are ever written; a deck that holds none has nothing to save.
    if (m_core.wholeCards() == 0) {
        alert(text("sansCarte"));
        return false;
    }
    // The name says the form chosen, and the form follows the name whatever the case of its extension:
    // "UPPER.BRT" is a raw capture that re-reads, never UTF-16 text under a capture's name.
    const QString chosen = priseFichier(m_chemin);
    if (chosen.isEmpty()) return false;
    const QString p = tvgui::withSuffix(chosen, suffixForChoice());
    m_chemin = p;
    return saveTo(p);
}

bool Console::saveTo(const QString& p) {
    if (m_core.wholeCards() == 0) {
        alert(text("sansCarte"));
        return false;
    }
    QString error;
    const QByteArray data = deckData(p);
    // The record says what the file is: the reading, or the files the deck was read back from. Without
    // one, an older record beside the name goes.
    tvcore::Provenance record;
    const bool recorded = m_provenanceOn && (m_hasRecord || !m_sources.isEmpty());
    if (recorded) {
        if (m_hasRecord) {
            record = m_record;
        } else {
            record.program = QStringLiteral("zazozid");
            record.version = QStringLiteral(TV_VERSION);
            record.medium = QStringLiteral("cards");
            record.tableFile = m_tablePath;
            record.tableName = m_core.displayName();
            for (const QString& source : std::as_const(m_sources))
                record.derivedFrom << tvcore::sourceOf(source);
        }
        record.count = m_core.wholeCards();
        record.settings.insert(QStringLiteral("form"), QFileInfo(p).suffix());
        if (!m_missing.isEmpty()) {
            QJsonArray missing;
            for (const qint64 card : std::as_const(m_missing))
                missing.append(card);
            record.settings.insert(QStringLiteral("cards missing"), missing);
        }
        // A text deck shows the cards through the table in force at the save.
        const QString savedAs = QFileInfo(p).suffix().toLower();
        if (savedAs != QLatin1String("brt") && savedAs != QLatin1String("cbn") && !m_tablePath.isEmpty()) {
            record.renderTableFile = m_tablePath;
            record.renderTableName = m_core.displayName();
        }
    }
    const int failed = tvcore::writeCaptureAndRecord(p, data, recorded ? &record : nullptr, &error);
    if (failed == 1) {
        alert(text("saveErr").arg(error));
        // Cards read and never saved live only in this window: they are kept aside at once, and another
        // name is asked for.
        if (m_core.unsaved() && m_hasRecord) {
            const tvcore::Rescue kept = tvcore::rescueCapture(QStringLiteral("zazozid"), p, data,
                                                              recorded ? &record : nullptr, QString());
            tvgui::AlertSpec spec;
            spec.message = text("defoTitre");
            spec.informative =
                kept.file.isEmpty() ? text("rescueFailed").arg(kept.why) : text("rescued").arg(kept.file);
            spec.buttons = {text("win_aSauverSous"), text("Ok")};
            if (tvgui::UiHost::instance().runAlert(spec) == 0) return a_sauver(nullptr);
        }
        return false;
    }
    // Only a form that keeps every punch (raw capture, column binary) holds the deck: after a text save
    // the cards read are still unsaved.
    const bool whole = keepsEveryPunch(p);
    if (whole) {
        m_core.markSaved();
        setCurrent(p);
    }
    emit saved(p, whole);
    if (failed == 2) alert(text("saveErr").arg(error));
    return true;
}

void Console::setReadingRecord(const tvcore::Provenance& record) {
    m_record = record;
    m_hasRecord = true;
    m_sources.clear();
}

void Console::addReadingRecord(const tvcore::Provenance& reading, qint64 before) {
    const tvcore::Provenance::Reading added{before + 1, reading.count, reading.end};
    m_sources.clear(); // the deck now holds cards no file had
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
    // Scans imported after other cards: their pictures and doubts join the record's.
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
    for (const QString& alarm : reading.alarms)
        if (!m_record.alarms.contains(alarm)) m_record.alarms << alarm;
}

QByteArray Console::deckData(const QString& path) {
    const QString ext = QFileInfo(path).suffix().toLower();
    if (ext == QLatin1String("brt")) {
        m_core.faitHexa();
        return m_core.montrex();
    }
    // The forms other tools keep decks in, by the name the operator gave.
    if (ext == QLatin1String("cbn"))
        return toColumnBinary(m_core.paquets().left(m_core.wholeCards() * kCardBytes));
    if (ext == QLatin1String("asc")) {
        // An ASCII deck is the cards as text even while the view shows them in hexadecimal; a copy renders
        // it so the view is left as it is.
        ConsoleCore asText(m_core);
        asText.setSink(nullptr);
        asText.metLhexa(false);
        asText.faitTexte();
        return toAsciiDeck(asText.montrer());
    }
    m_core.faitTexte();
    const QString& t = m_core.montrer();
    QByteArray data;
    const char16_t bom = 0xFEFF; // written in host order, as the text itself
    data.reserve(2 + t.size() * 2);
    data.append(reinterpret_cast<const char*>(&bom), 2);
    data.append(reinterpret_cast<const char*>(t.utf16()), t.size() * 2);
    return data;
}

QString Console::priseFichier(const QString& q) {
    tvgui::FilePanelSpec spec;
    spec.kind = tvgui::FilePanelSpec::Save;
    spec.message = text("save1");
    spec.startFolder = QFileInfo(q).absolutePath();
    for (const SaveForm& f : kSaveForms)
        spec.nameFilters << text(f.filter);
    spec.selectedFilter = formIndex(o_choix);
    spec.canCreateFolders = true;
    spec.defaultSuffix = suffixForChoice();
    spec.accessory = o_lavue;
    spec.filterChanged = [this](int index) {
        if (o_choix && index >= 0 && index < kSaveFormCount) o_choix->setCurrentIndex(index);
    };
    m_choixFichier = std::move(spec);
    m_savePanelOpen = true;
    const QString path = tvgui::UiHost::instance().runFilePanel(*m_choixFichier);
    m_savePanelOpen = false;
    return path;
}

void Console::a_choix(QObject*) {
    if (!m_choixFichier) return;
    const int index = formIndex(o_choix);
    m_choixFichier->defaultSuffix = suffixForChoice();
    m_choixFichier->selectedFilter = index;
    // While the save panel is open the pop-up sits inside it: make the dialog itself follow.
    if (m_savePanelOpen && o_lavue) {
        if (auto* dialog = qobject_cast<QFileDialog*>(o_lavue->window())) {
            dialog->setDefaultSuffix(m_choixFichier->defaultSuffix);
            if (index < m_choixFichier->nameFilters.size())
                dialog->selectNameFilter(m_choixFichier->nameFilters[index]);
        }
    }
}

QString Console::prise_Donnee(const QString& q) {
    tvgui::FilePanelSpec spec;
    spec.kind = tvgui::FilePanelSpec::Open;
    spec.message = text("load1");
    spec.startFolder = QFileInfo(q).absolutePath();
    // Every form a deck is kept in, then each alone; the extension says how the file is read.
    spec.nameFilters = {text("filtrePaquets"), text("filtreBrt"), text("filtreCbn"), text("filtreTexteDeck")};
    spec.chooseFiles = true;
    spec.canCreateFolders = false;
    spec.accessory = o_append;
    m_choixDonnee = std::move(spec);
    return tvgui::UiHost::instance().runFilePanel(*m_choixDonnee);
}

void Console::m600_copy_buffer(quint16* dest) const {
    static_assert(sizeof card_buffer == kCardBytes);
    if (dest) std::memcpy(dest, card_buffer, kCardBytes);
}

namespace {

// Reads a deck file whole, as the companion does: a regular file of at most tvcore::kMaxInputBytes
// (/dev/zero or a file of gigabytes would be read until memory ran out). The reason it was not read,
// without the path, or an empty string.
QString readDeckFile(const QString& path, QByteArray* bytes) {
    if (QString problem = tvcore::inputFileProblem(path, tvcore::kMaxInputBytes); !problem.isEmpty())
        return problem;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return file.errorString();
    *bytes = file.readAll();
    return file.error() == QFile::NoError ? QString() : file.errorString();
}

} // namespace

void Console::a_relire(QObject*) {
    const QString p = prise_Donnee(m_mechin);
    if (p.isEmpty()) return;
    m_append = o_ajout ? o_ajout->currentIndex() : 0;
    const QString shown = tvgui::AppServices::pathUser(p);
    QByteArray bytes;
    if (const QString unread = readDeckFile(p, &bytes); !unread.isEmpty()) {
        alert(text("relireRefus").arg(shown, unread));
        return;
    }
    const DeckInput form = deckInputForName(p);
    const bool wasEmpty = m_core.paquets().isEmpty();
    if (form != DeckInput::Brt) {
        // Column binary and text decks say what is wrong in them (card and column, line and column);
        // nothing of a refused file enters the deck.
        QString why;
        if (!takeDeckForm(bytes, form, m_append != 0, &why)) {
            alert(text("relireRefus").arg(shown, why));
            return;
        }
        noteSource(p, m_append != 0, wasEmpty);
        emit deckChanged();
        m_lastProvenance = tvcore::describeProvenance(p, bytes);
        if (!m_lastProvenance.isEmpty()) alert(text("cons_prov") + QStringLiteral("\n\n") + m_lastProvenance);
        return;
    }
    ConsoleCore::ReReadReport report;
    const bool taken = m_core.relire(bytes, m_append != 0, &report);
    if (taken) {
        noteSource(p, m_append != 0, wasEmpty);
        emit deckChanged();
    }
    m_lastProvenance = tvcore::describeProvenance(p, bytes);
    if (!m_lastProvenance.isEmpty()) alert(text("cons_prov") + QStringLiteral("\n\n") + m_lastProvenance);
    // Silence only for a file too short to be a card; any other loss is the operator's to know.
    if (bytes.size() < kCardBytes) return;
    if (!report.refused.isEmpty())
        alert(text("relireRefus").arg(shown, report.refused));
    else if (!taken)
        alert(text("relireVide").arg(shown));
    else if (report.droppedColumns > 0)
        alert(text("relireCoupe")
                  .arg(shown)
                  .arg(report.droppedColumns)
                  .arg(report.droppedBytes)
                  .arg(report.droppedFrom + 1));
}

bool Console::relireFichier(const QString& path, bool replace, QString* reason) {
    QByteArray bytes;
    if (const QString unread = readDeckFile(path, &bytes); !unread.isEmpty()) {
        *reason = unread;
        return false;
    }
    m_mechin = path;
    const DeckInput form = deckInputForName(path);
    const bool wasEmpty = m_core.paquets().isEmpty();
    if (form == DeckInput::Brt) {
        ConsoleCore::ReReadReport report;
        if (!m_core.relire(bytes, replace, &report)) {
            *reason = report.refused.isEmpty() ? QStringLiteral("too short for a raw card capture")
                                               : report.refused;
            return false;
        }
    } else if (!takeDeckForm(bytes, form, replace, reason)) {
        return false;
    }
    noteSource(path, replace, wasEmpty);
    emit deckChanged();
    return true;
}

bool Console::canReadFile(const QString& path, QString* reason) const {
    QByteArray bytes;
    if (const QString unread = readDeckFile(path, &bytes); !unread.isEmpty()) {
        *reason = unread;
        return false;
    }
    const DeckInput form = deckInputForName(path);
    if (form == DeckInput::Brt) {
        // As the console's re-read takes it: a whole card at least, and only capture text.
        if (QString why = captureProblem(bytes); !why.isEmpty()) {
            *reason = why;
            return false;
        }
        if (parseCapture(bytes).size() < kCardBytes) {
            *reason = QStringLiteral("too short for a raw card capture");
            return false;
        }
        return true;
    }
    QByteArray deck;
    const bool ok =
        form == DeckInput::Cbn
            ? fromColumnBinary(bytes, &deck, reason)
            : fromTextDeck(bytes, KeypunchInverse(m_core.tableCode(), m_core.defined()), &deck, reason);
    if (ok && deck.isEmpty()) *reason = QStringLiteral("holds no card");
    return ok && !deck.isEmpty();
}

void Console::noteSource(const QString& path, bool replace, bool wasEmpty) {
    if (replace) missingCardsBack();
    // The file is the deck's when its cards are all of it and Save would write them back as they came.
    // A file that cannot be written (a shipped sample) is no file for Save to write to either.
    if (replace || wasEmpty)
        setCurrent(keepsEveryPunch(path) && QFileInfo(path).isWritable() ? path : QString());
    // The files a deck came from describe it only when every card came from them: cards of a reading
    // before them make a deck that neither a reading's record nor a list of files tells truly.
    const bool filesOnly = replace || wasEmpty || !m_sources.isEmpty();
    m_hasRecord = false; // the deck is no longer what a reading alone produced
    if (replace) m_sources.clear();
    if (filesOnly)
        m_sources << path;
    else
        m_sources.clear();
}

bool Console::takeDeckForm(const QByteArray& bytes, DeckInput form, bool replace, QString* reason) {
    QByteArray deck;
    const bool ok =
        form == DeckInput::Cbn
            ? fromColumnBinary(bytes, &deck, reason)
            : fromTextDeck(bytes, KeypunchInverse(m_core.tableCode(), m_core.defined()), &deck, reason);
    if (!ok) return false;
    if (deck.isEmpty()) {
        *reason = QStringLiteral("holds no card");
        return false;
    }
    if (replace) m_core.consoleEfface();
    const bool unsaved = m_core.unsaved();
    for (qsizetype at = 0; at < deck.size(); at += kCardBytes)
        m_core.prendre(deck.mid(at, kCardBytes));
    if (!unsaved) m_core.markSaved(); // the cards came from a file that keeps them
    return true;
}

} // namespace card
