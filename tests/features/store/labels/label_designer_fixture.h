#pragma once
// The label designer opened through its `open` over a window with the app navigator, the
// Esc layer, the fake print service and a sink for the message bars, and the pointer
// and lookup helpers its tests drive the real widgets with.
#include "core/widgets/esc_close_dialogs.h"
#include "features/store/labels/label_designer_canvas.h"
#include "features/store/labels/label_designer_panel.h"
#include "features/store/labels/label_template_designer_dialog.h"
#include "label_print_fixture.h"

#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

namespace label_designer_fixture {

using label_print_fixture::pollUntil;
using label_print_fixture::shownDialog;
using label_print_fixture::waitForDialog;

class LabelDesignerFixture : public label_print_fixture::LabelPrintFixture {
public:
    EscCloseDialogs layer{new QWidget};
    std::optional<QCoro::Task<std::optional<Json>>> task;

    LabelDesignerFixture() { service->printers = printers({"Office", "Label Printer"}); }
    ~LabelDesignerFixture() { finish(); }

    // Opens the designer and waits until its keys reach it.
    LabelTemplateDesignerDialog *openDesigner(std::optional<Json> row = std::nullopt) {
        task = LabelTemplateDesignerDialog::open(window.centralWidget(), std::move(row));
        auto *d = waitForDialog<LabelTemplateDesignerDialog>();
        if (d && !pollUntil([d] { return QApplication::focusWidget() == d->focusNode(); })) return nullptr;
        return d;
    }
    // What `open` gave once the designer closed.
    std::optional<Json> result() {
        if (!task) return std::nullopt;
        auto t = std::move(*task);
        task.reset();
        return testing_support::awaitOrFail(std::move(t));
    }
    // Closes a designer still open and lets its `open` end.
    void finish() {
        if (!task) return;
        if (auto *d = shownDialog<LabelTemplateDesignerDialog>()) d->reject();
        result();
    }

    template <typename W> static W *child(QWidget *d, const char *name) { return d->findChild<W *>(QLatin1String(name)); }
    static QLineEdit *field(QWidget *d, const char *name) { return child<QLineEdit>(d, name); }
    static label_canvas::LabelCanvasView *view(LabelTemplateDesignerDialog *d) { return d->canvas()->view(); }

    // A point of the label, in millimetres, in the canvas view.
    static QPoint at(LabelTemplateDesignerDialog *d, double xMm, double yMm) {
        const double s = label_canvas::pxPerMm(d->draft());
        return (view(d)->boxRect().topLeft() + QPointF(xMm * s, yMm * s)).toPoint();
    }
    static QPoint centreOf(LabelTemplateDesignerDialog *d, const std::string &id) {
        for (const LabelCanvasObject &o : d->draft().objects)
            if (o.id == id) return view(d)->objectRect(o).center().toPoint();
        return {};
    }
    static const LabelCanvasObject *object(LabelTemplateDesignerDialog *d, const std::string &id) {
        for (const LabelCanvasObject &o : d->draft().objects)
            if (o.id == id) return &o;
        return nullptr;
    }

    // Presses at `from`, moves by `by` in the given steps, and releases unless told not to.
    static void drag(LabelTemplateDesignerDialog *d, QPoint from, QPoint by, int steps = 4, bool release = true) {
        QWidget *v = view(d);
        QTest::mousePress(v, Qt::LeftButton, {}, from);
        for (int i = 1; i <= steps; ++i) QTest::mouseMove(v, from + by * i / steps);
        if (release) QTest::mouseRelease(v, Qt::LeftButton, {}, from + by);
        // The turn after a release, when a tap on the label counts again.
        QApplication::processEvents();
    }

    // Replaces a field's text by typing, as a user who selected it all would.
    static void retype(QLineEdit *f, const QString &text) {
        f->setFocus();
        f->selectAll();
        QTest::keyClick(f, Qt::Key_Backspace);
        QTest::keyClicks(f, text);
    }
};

} // namespace label_designer_fixture
