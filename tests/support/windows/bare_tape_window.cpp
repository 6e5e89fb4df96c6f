#include "bare_tape_window.h"

#include "AuFond.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace testsupport {

std::unique_ptr<BareTapeWindow> makeBareTapeWindow(int extentColumns) {
    auto w = std::make_unique<BareTapeWindow>();
    w->window = std::make_unique<QWidget>();
    // The panel is a second top-level widget, not a child of the window, and is held by its own
    // unique_ptr.
    w->panel = std::make_unique<QWidget>();
    TapeOutlets& o = w->outlets;
    QWidget* win = w->window.get();
    // The background first: metLeFond takes the window's first direct child for the helper it made on an
    // earlier call, so that helper has to be the first child.
    tvgui::metLeFond(win, tvgui::BackgroundStyle::Banded);
    auto* layout = new QVBoxLayout(win);
    o.o_fenetre = win;
    o.o_theBox = new QStackedWidget(win);
    layout->addWidget(o.o_theBox);
    o.o_vueStart = new QWidget;
    auto* start = new QVBoxLayout(o.o_vueStart);
    o.o_lire = new QPushButton(QStringLiteral("Read"), o.o_vueStart);
    o.o_aret = new QPushButton(QStringLiteral("Stop"), o.o_vueStart);
    o.r_code = new QPushButton(QStringLiteral("Table"), o.o_vueStart);
    o.r_hexa = new QCheckBox(QStringLiteral("Binary"), o.o_vueStart);
    o.r_sens = new QCheckBox(QStringLiteral("Direction"), o.o_vueStart);
    for (QWidget* c :
         {static_cast<QWidget*>(o.o_lire), static_cast<QWidget*>(o.o_aret), static_cast<QWidget*>(o.r_code),
          static_cast<QWidget*>(o.r_hexa), static_cast<QWidget*>(o.r_sens)})
        start->addWidget(c);
    // The group is a QObject, not a widget, so it is parented to the window only for its lifetime.
    // The loop gives each button an id equal to its column index.
    o.o_combien = new QButtonGroup(win);
    // qMax keeps at least one choice: an extentColumns of 0 or less still yields one button, "0",
    // with id 0.
    for (int c = 0; c < qMax(1, extentColumns); ++c) {
        auto* r = new QRadioButton(QString::number(c), o.o_vueStart);
        start->addWidget(r);
        o.o_combien->addButton(r, c);
    }
    o.o_etat = new QLabel(win);
    layout->addWidget(o.o_etat);

    QWidget* panel = w->panel.get();
    auto* pl = new QVBoxLayout(panel);
    o.o_Prefer = panel;
    // Pointers to the outlet fields let the loop below write each new box straight into its field.
    // The i-th entry is paired with reglages::keys[i], which gives the box its text, so this order
    // must match that table.
    QAbstractButton** boxes[reglages::count] = {&o.o_bCR,  &o.o_bLF, &o.o_bETX, &o.o_bEOT,
                                                &o.o_bETB, &o.o_bEM, &o.o_bFS,  &o.o_bGS,
                                                &o.o_bRS,  &o.o_bUS, &o.o_b00,  &o.o_bff};
    for (int i = 0; i < reglages::count; ++i) {
        *boxes[i] = new QCheckBox(QString::fromLatin1(reglages::keys[i]), panel);
        pl->addWidget(*boxes[i]);
    }
    o.o_C00 = new QLineEdit(panel);
    o.o_Cff = new QLineEdit(panel);
    pl->addWidget(o.o_C00);
    pl->addWidget(o.o_Cff);
    o.o_bIdle = new QCheckBox(QStringLiteral("idle"), panel);
    o.o_Cidle = new QLineEdit(panel);
    pl->addWidget(o.o_bIdle);
    pl->addWidget(o.o_Cidle);
    return w;
}

} // namespace testsupport
