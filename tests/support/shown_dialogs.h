#pragma once
// The visible top-level dialog of a type, as a person looking at the screen would find it.
#include "support/await.h"

#include <QApplication>
#include <QDialog>
#include <QWidget>
#include <chrono>

namespace testing_support {

template <typename D> D *shownDialog() {
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *d = qobject_cast<D *>(w); d && d->isVisible()) return d;
    return nullptr;
}

// The visible top-level dialog with this object name (a plain QDialog built by a helper).
inline QDialog *shownDialogNamed(const char *name) {
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *d = qobject_cast<QDialog *>(w); d && d->isVisible() && d->objectName() == QLatin1String(name)) return d;
    return nullptr;
}

// Null when none showed within the limit.
template <typename D> D *waitForDialog(std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    D *found = nullptr;
    pollUntil([&] { return (found = shownDialog<D>()) != nullptr; }, limit);
    return found;
}

} // namespace testing_support
