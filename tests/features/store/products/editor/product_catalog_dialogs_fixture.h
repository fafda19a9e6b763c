#pragma once
// The product editor with the store's small catalog, and the handles its add and unit
// dialogs are driven by: the dialog on screen, its fields and buttons, a flow's result.
#include "core/utils/async.h"
#include "core/widgets/input_decoration.h"
#include "features/store/products/editor/product_named_add_dialog.h"
#include "features/store/products/editor/product_unit_dialogs.h"
#include "product_edit_fixture.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <memory>
#include <optional>

namespace product_edit_test {

// The one shown top-level of that type; null when none or more than one is shown.
template <typename D> D *shownDialog() {
    D *found = nullptr;
    for (QWidget *w : QApplication::topLevelWidgets()) {
        auto *d = qobject_cast<D *>(w);
        if (!d || !d->isVisible()) continue;
        if (found) return nullptr;
        found = d;
    }
    return found;
}
template <typename D> int shownDialogCount() {
    int n = 0;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *d = qobject_cast<D *>(w); d && d->isVisible()) ++n;
    return n;
}

// A flow started the way a button starts it; its answer once it has ended.
struct FlowResult {
    bool done = false;
    std::optional<int64_t> id;
};
inline QCoro::Task<void> runInto(QCoro::Task<std::optional<int64_t>> flow, std::shared_ptr<FlowResult> out) {
    out->id = co_await std::move(flow);
    out->done = true;
}
inline std::shared_ptr<FlowResult> start(QCoro::Task<std::optional<int64_t>> flow) {
    auto out = std::make_shared<FlowResult>();
    async::detached(runInto(std::move(flow), out));
    return out;
}

// The text under a decorated field (its error while one is shown), empty when hidden.
inline QString textUnder(const QWidget *field) {
    for (const QWidget *w = field; w; w = w->parentWidget()) {
        if (auto *decorated = qobject_cast<const DecoratedField *>(w)) {
            auto *below = decorated->findChild<QLabel *>(QStringLiteral("fieldHelper"));
            return below && below->isVisibleTo(decorated) ? below->text() : QString();
        }
    }
    return {};
}
inline QString labelOf(const QWidget *field) {
    for (const QWidget *w = field; w; w = w->parentWidget())
        if (auto *decorated = qobject_cast<const DecoratedField *>(w)) return decorated->decoration().labelText;
    return {};
}

inline void retype(QLineEdit *field, const QString &text) {
    field->setFocus();
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Backspace);
    if (!text.isEmpty()) QTest::keyClicks(field, text);
}

class CatalogDialogsFixture : public ProductEditFixture {
protected:
    std::vector<Json> rowsOf(const std::string &table) {
        return awaitOrFail(db().query("SELECT * FROM " + table + " WHERE store_id = 7 ORDER BY id"));
    }
    template <typename D> D *waitForDialog() {
        D *d = nullptr;
        pollUntil([&] { return (d = shownDialog<D>()) != nullptr; });
        return d;
    }
    // Waits until the dialog left the screen (deleted or hidden).
    bool closed(QPointer<QDialog> d) {
        return pollUntil([&] { return !d || !d->isVisible(); });
    }
};

} // namespace product_edit_test
