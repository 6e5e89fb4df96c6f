#pragma once
// Window layouts carry string-table keys in place of their texts; this puts the localised texts in.
#include <QString>
#include <functional>

class QWidget;

namespace tvgui {

// Replaces every text of the widget tree under root (window titles, tool tips, buttons, labels, group
// titles, menus, actions) that isKey accepts by its text in the program's string table.
void localizeWidgetTree(QWidget* root, const std::function<bool(const QString&)>& isKey);

} // namespace tvgui
