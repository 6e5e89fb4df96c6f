// The settings of the tape reader program: between the per-user store, the controller's fields, the
// preference panel, three main-window controls and the console's three paths.
#include "AppDelegate.h"

#include "AppServices.h"
#include "Console.h"
#include "bundle.h"
#include "defaults.h"
#include "plist.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>

#include <utility>

namespace reglages {
const char* const keys[count] = {"CR", "LF", "ETX", "EOT", "ETB", "EM", "FS", "GS", "RS", "US", "b00", "bff"};
}

namespace {

const QString kLetest = QStringLiteral("letest");
const QString kLayout = QStringLiteral("1.4");
const QString kCombien = QStringLiteral("combien");
const QString kHexa = QStringLiteral("hexa");
const QString kSens = QStringLiteral("sens");
const QString kCnull = QStringLiteral("Cnull");
const QString kCff = QStringLiteral("Cff");
const QString kIdle = QStringLiteral("idleStop");
const QString kIdleSecs = QStringLiteral("idleSecs");
constexpr qint64 kIdleDefault = 2;
const QString kDefoCode = QStringLiteral("defoCode");
const QString kChemin = QStringLiteral("chemin");
const QString kMechin = QStringLiteral("mechin");

void setChecked(QAbstractButton* b, bool on) {
    if (b != nullptr) b->setChecked(on);
}

// A stored path is used only when it still names a file or folder.
QString storedPath(const QString& key, const QString& fallback) {
    const std::optional<QString> s = tvcore::Defaults::standard().stringForKey(key);
    if (s && !s->isEmpty() && QFileInfo::exists(*s)) return *s;
    return fallback;
}

} // namespace

QString AppDelegate::defaultTablePath() {
    return tvcore::Bundle::main().pathForResource(QStringLiteral("ASCII7b"), QStringLiteral("code"));
}

QString AppDelegate::defaultFolder() {
    return QDir::homePath() + QStringLiteral("/Desktop");
}

void AppDelegate::existePref() {
    const std::optional<QString> letest = tvcore::Defaults::standard().stringForKey(kLetest);
    if (!letest || *letest != kLayout) defautReglages();
    prefere(true);
}

void AppDelegate::defautReglages() {
    setChecked(m_o.r_hexa, true);
    setChecked(m_o.r_sens, true);
    for (int bit = 0; bit < reglages::count; ++bit)
        setChecked(regBox(bit), bit == 1); // LF only
    if (m_o.o_C00 != nullptr) m_o.o_C00->setText(QStringLiteral("20"));
    if (m_o.o_Cff != nullptr) m_o.o_Cff->setText(QStringLiteral("20"));
    setChecked(m_o.o_bIdle, true);
    if (m_o.o_Cidle != nullptr) m_o.o_Cidle->setText(QString::number(kIdleDefault));
    setExtentColumn(0);

    if (m_o.o_consol != nullptr) {
        m_o.o_consol->setDefoCode(defaultTablePath());
        m_o.o_consol->setChemin(defaultFolder());
        m_o.o_consol->setMechin(defaultFolder());
    }

    prefere(false);
}

void AppDelegate::lireReglages() {
    tvcore::Defaults& d = tvcore::Defaults::standard();
    setExtentColumn(int(d.integerForKey(kCombien)));
    setChecked(m_o.r_hexa, d.integerForKey(kHexa) != 0);
    setChecked(m_o.r_sens, d.integerForKey(kSens) != 0);

    quint32 reg = 0;
    for (int bit = 0; bit < reglages::count; ++bit)
        if (d.integerForKey(QString::fromLatin1(reglages::keys[bit])) & 1) reg |= 1u << bit;
    m_reg = reg;
    m_ct_C00 = d.integerForKey(kCnull);
    m_ct_Cff = d.integerForKey(kCff);
    // Stores written before the tape's end could be chosen lack its keys: it is then on, as on a first run.
    m_idleStop = !d.hasKey(kIdle) || d.integerForKey(kIdle) != 0;
    m_idleSecs = d.integerForKey(kIdleSecs) > 0 ? d.integerForKey(kIdleSecs) : kIdleDefault;

    const QString folder = defaultFolder();
    const QString table = storedPath(kDefoCode, defaultTablePath());
    const QString chemin = storedPath(kChemin, folder);
    const QString mechin = storedPath(kMechin, folder);
    if (m_o.o_consol != nullptr) {
        chargeTable(table);
        m_o.o_consol->setChemin(chemin);
        m_o.o_consol->setMechin(mechin);
    }
}

void AppDelegate::chargeTable(const QString& path) {
    tape::Console* console = m_o.o_consol;
    if (console == nullptr) return;
    QString why;
    if (console->faitTable(path, &why)) return;
    // A refused table would leave no table in force (mask 0, binary saves of zeros, a leader end that
    // fires on any tape): the built-in table takes its place and the operator learns which file failed.
    QString message =
        tvgui::AppServices::aboutFile(QStringLiteral("tabrefus"), path) + QLatin1Char('\n') + why;
    const QString fallback = defaultTablePath();
    QString fallbackWhy;
    if (path != fallback && !console->faitTable(fallback, &fallbackWhy))
        message += QLatin1Char('\n') + fallbackWhy;
    tvgui::AppServices::auFeu(message, QStringLiteral("Ok"));
}

void AppDelegate::sauveReglages() {
    tvcore::Defaults& d = tvcore::Defaults::standard();
    d.setString(kLetest, kLayout);
    d.setInteger(kCombien, extentColumn());
    d.setInteger(kHexa, (m_o.r_hexa != nullptr && m_o.r_hexa->isChecked()) ? 1 : 0);
    d.setInteger(kSens, (m_o.r_sens != nullptr && m_o.r_sens->isChecked()) ? 1 : 0);
    for (int bit = 0; bit < reglages::count; ++bit)
        d.setInteger(QString::fromLatin1(reglages::keys[bit]), (m_reg >> bit) & 1);
    d.setInteger(kCnull, m_ct_C00);
    d.setInteger(kCff, m_ct_Cff);
    d.setInteger(kIdle, m_idleStop ? 1 : 0);
    d.setInteger(kIdleSecs, m_idleSecs);
    if (m_o.o_consol != nullptr) {
        d.setString(kDefoCode, m_o.o_consol->defoCode());
        d.setString(kChemin, m_o.o_consol->chemin());
        d.setString(kMechin, m_o.o_consol->mechin());
    }
    d.sync();
}

void AppDelegate::prefere(bool gsens) {
    if (gsens) {
        lireReglages();
        for (int bit = 0; bit < reglages::count; ++bit)
            setChecked(regBox(bit), (m_reg >> bit) & 1);
        if (m_o.o_C00 != nullptr) m_o.o_C00->setText(QString::number(m_ct_C00));
        if (m_o.o_Cff != nullptr) m_o.o_Cff->setText(QString::number(m_ct_Cff));
        setChecked(m_o.o_bIdle, m_idleStop);
        if (m_o.o_Cidle != nullptr) m_o.o_Cidle->setText(QString::number(m_idleSecs));
        blocRuban();
        return;
    }
    for (int bit = 0; bit < reglages::count; ++bit) {
        if (QAbstractButton* b = regBox(bit)) {
            if (b->isChecked())
                m_reg |= 1u << bit;
            else
                m_reg &= ~(1u << bit);
        }
    }
    m_reg &= (1u << reglages::count) - 1;
    // An empty, zero or unreadable count is refused and the count in force kept (and shown again): only
    // the check box turns a leader end or the tape's end off.
    if (m_o.o_bIdle != nullptr) m_idleStop = m_o.o_bIdle->isChecked();
    for (auto [field, count] : {std::pair{m_o.o_C00, &m_ct_C00}, std::pair{m_o.o_Cff, &m_ct_Cff},
                                std::pair{m_o.o_Cidle, &m_idleSecs}}) {
        if (field == nullptr) continue;
        const qint64 typed = plist::intValue(field->text());
        if (typed > 0)
            *count = typed;
        else
            field->setText(QString::number(*count));
    }
    sauveReglages();
}
