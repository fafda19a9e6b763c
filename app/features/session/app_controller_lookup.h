#pragma once
// Finding an app-wide controller from a widget: the root view owns them as its QObject
// children, so they are looked up along the widget's ancestors. A dialog is parented to
// the host's top-level window, which holds the root view a few levels down: its window's
// tree is searched next, then the children of the application's windows. Every layer of
// the features finds its controllers so; AppControllers (features/sync) bundles the usual
// ones.
#include <QApplication>
#include <QWidget>

namespace app_controllers {

template <typename T> T *find(const QWidget *context) {
    const QWidget *outermost = nullptr;
    for (const QWidget *w = context; w; w = w->parentWidget()) {
        if (T *found = w->findChild<T *>(QString(), Qt::FindDirectChildrenOnly)) return found;
        outermost = w;
    }
    if (outermost)
        if (T *found = outermost->findChild<T *>()) return found;
    for (QWidget *top : QApplication::topLevelWidgets())
        if (T *found = top->findChild<T *>(QString(), Qt::FindDirectChildrenOnly)) return found;
    return nullptr;
}

} // namespace app_controllers
