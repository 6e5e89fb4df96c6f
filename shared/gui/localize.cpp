/*
 * Walks the root and all its descendant widgets, then all its descendant actions, and replaces
 * each text that isKey accepts with its string-table entry from tvcore::tr_key.
 */
#include "localize.h"

#include "bundle.h"

#include <QAbstractButton>
#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QWidget>

namespace tvgui {

void localizeWidgetTree(QWidget* root, const std::function<bool(const QString&)>& isKey) {
    if (!root) return;
    const auto localized = [&isKey](const QString& s) { return isKey(s) ? tvcore::tr_key(s) : s; };
    QList<QWidget*> widgets = root->findChildren<QWidget*>();
    // findChildren leaves out the root itself, so the root is added first to have its own title
    // and tool tip replaced too.
    widgets.prepend(root);
    for (QWidget* w : widgets) {
        if (isKey(w->windowTitle())) w->setWindowTitle(localized(w->windowTitle()));
        if (isKey(w->toolTip())) w->setToolTip(localized(w->toolTip()));
        // Only the first matching widget kind has its main text handled; a text that isKey rejects
        // comes back unchanged from the lambda, so it is set again as it was.
        if (auto* b = qobject_cast<QAbstractButton*>(w))
            b->setText(localized(b->text()));
        else if (auto* l = qobject_cast<QLabel*>(w))
            l->setText(localized(l->text()));
        else if (auto* g = qobject_cast<QGroupBox*>(w))
            g->setTitle(localized(g->title()));
        else if (auto* m = qobject_cast<QMenu*>(w))
            m->setTitle(localized(m->title()));
    }
    for (QAction* a : root->findChildren<QAction*>()) {
        if (isKey(a->text())) a->setText(localized(a->text()));
        if (isKey(a->toolTip())) a->setToolTip(localized(a->toolTip()));
    }
}

} // namespace tvgui
