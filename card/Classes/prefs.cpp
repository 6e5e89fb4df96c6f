// The settings of the card reader program (category defauts of the controller): reading mode, hexadecimal
// display and the code table's path, kept in the per-user defaults store with the marker "letest".
#include "usbControle.h"

#include "bundle.h"
#include "defaults.h"

#include <QAbstractButton>
#include <QButtonGroup>

namespace card {

namespace {
const QString kLetest = QStringLiteral("letest");
const QString kLayout = QStringLiteral("O2");
const QString kPaquet = QStringLiteral("paquet");
const QString kHexa = QStringLiteral("hexa");
const QString kCheminCode = QStringLiteral("cheminCode");
} // namespace

QString usbControle::defaultTablePath() {
    return tvcore::Bundle::main().pathForResource(QStringLiteral("IBM029.code"));
}

void usbControle::defautsExiste() {
    const std::optional<QString> marker = tvcore::Defaults::standard().stringForKey(kLetest);
    if (!marker || *marker != kLayout) defautReglages();
    lireReglage();
}

void usbControle::lireReglage() {
    tvcore::Defaults& d = tvcore::Defaults::standard();
    // The mode has two columns; a stored value outside them selects the first rather than leaving the
    // group without a choice.
    setPaquetColumn(d.integerForKey(kPaquet) == 1 ? 1 : 0);
    if (m_o.o_hexa) m_o.o_hexa->setChecked(d.integerForKey(kHexa) != 0);
    if (const std::optional<QString> path = d.stringForKey(kCheminCode))
        m_cheminCode = *path;
    else
        defautReglages();
}

void usbControle::defautReglages() {
    setPaquetColumn(0);
    if (m_o.o_hexa) m_o.o_hexa->setChecked(false);
    m_cheminCode = defaultTablePath();
    sauveReglage();
}

void usbControle::sauveReglage() {
    tvcore::Defaults& d = tvcore::Defaults::standard();
    d.setInteger(kPaquet, paquetColumn());
    d.setInteger(kHexa, m_o.o_hexa && m_o.o_hexa->isChecked() ? 1 : 0);
    d.setString(kCheminCode, m_cheminCode);
    d.setString(kLetest, kLayout);
    d.sync();
}

} // namespace card
