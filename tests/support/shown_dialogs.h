#pragma once
// The dialog a test waits for: the first shown top-level dialog of a type, or of an
// object name; null while there is none.
#include <QApplication>
#include <QDialog>
#include <QWidget>

namespace testing_support {

template <typename D> D *shownDialog() {
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *d = qobject_cast<D *>(w); d && d->isVisible()) return d;
    return nullptr;
}

inline QDialog *shownNamed(const char *name) {
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *d = qobject_cast<QDialog *>(w); d && d->isVisible() && d->objectName() == QLatin1String(name)) return d;
    return nullptr;
}

} // namespace testing_support
