#pragma once
// A click lands on what the window shows at that point: a control below the fold is
// scrolled into view first, as a person scrolls to it.
#include <QApplication>
#include <QScrollArea>
#include <QWidget>

namespace testing_support {

inline void scrollIntoView(QWidget *w) {
    for (QWidget *p = w->parentWidget(); p; p = p->parentWidget())
        if (auto *area = qobject_cast<QScrollArea *>(p)) {
            area->ensureWidgetVisible(w, 0, 0);
            QApplication::processEvents();
            return;
        }
}

} // namespace testing_support
