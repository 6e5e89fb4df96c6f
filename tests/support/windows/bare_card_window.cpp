/*
 * Builds a bare window with a real widget behind each outlet it sets, laid out in one column; the
 * returned object owns the window, and through Qt parenting the window owns every widget in it.
 */
#include "bare_card_window.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace testsupport {

std::unique_ptr<BareCardWindow> makeBareCardWindow() {
    auto w = std::make_unique<BareCardWindow>();
    w->window = std::make_unique<QWidget>();
    QWidget* win = w->window.get();
    auto* layout = new QVBoxLayout(win);
    card::CardOutlets& o = w->outlets;
    o.o_fenetre = win;
    o.o_theBox = new QStackedWidget(win);
    o.o_vueStart = new QWidget(o.o_theBox);
    o.o_theBox->addWidget(new QWidget(o.o_theBox));
    o.o_paquet = new QButtonGroup(win);
    auto* one = new QRadioButton(QStringLiteral("one"), win);
    auto* all = new QRadioButton(QStringLiteral("all"), win);
    // Ids 0 and 1 let the group's checkedId tell one from all; one starts checked, so checkedId
    // answers 0.
    o.o_paquet->addButton(one, 0);
    o.o_paquet->addButton(all, 1);
    one->setChecked(true);
    o.o_hexa = new QCheckBox(QStringLiteral("hexa"), win);
    o.o_etat = new QLabel(win);
    o.o_lire = new QPushButton(QStringLiteral("read"), win);
    o.o_stop = new QPushButton(QStringLiteral("stop"), win);
    o.o_compte = new QLabel(win);
    // The casts give the initializer list a single element type, QWidget*.
    for (QWidget* c :
         {static_cast<QWidget*>(o.o_theBox), static_cast<QWidget*>(one), static_cast<QWidget*>(all),
          static_cast<QWidget*>(o.o_hexa), static_cast<QWidget*>(o.o_etat), static_cast<QWidget*>(o.o_lire),
          static_cast<QWidget*>(o.o_stop), static_cast<QWidget*>(o.o_compte)})
        layout->addWidget(c);
    return w;
}

} // namespace testsupport
