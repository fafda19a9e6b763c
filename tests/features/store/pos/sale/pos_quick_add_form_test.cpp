// The sale screen's quick-add form in its dialog over a real database, with no signed-in
// client behind the screen and the network off: the product is stored, handed to the
// bill before the dialog closes, and already in the outbox once it has closed; a taken
// barcode keeps the form open with everything typed; quick adds in one clock second
// keep both products.
#include "../../products/quick_add/product_quick_add_fixture.h"
#include "core/widgets/app_navigator.h"
#include "core/widgets/esc_close_dialogs.h"
#include "core/widgets/unsaved_changes.h"
#include "features/store/pos/sale/pos_sale_ports.h"
#include "support/settle.h"

#include <QCoroTimer>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

namespace pos_quick_add_form_test {

using namespace quick_add_test;

namespace {

// A detached coroutine opens the quick-add dialog over a bare window and records what happens in a
// shared Opened, while the test types, clicks and polls it. The save handler logs its start and
// its end, and the coroutine logs the close, so the order of the three can be compared. Once done
// is set, the tests read the result, the product rows and the queued upserts. The window has to
// outlive the coroutine, so teardown closes open dialogs and lets the events run before it
// destroys the window.
struct Opened {
    bool done = false;
    std::optional<ProductQuickAddResult> result;
    std::vector<std::string> events;
};

// The form, the request and the record are taken by value because the coroutine goes on after its
// caller has returned; references to the caller's locals would dangle at the first suspension. The
// screen is a plain pointer, kept alive by the fixture.
QCoro::Task<void> openInto(std::shared_ptr<ProductQuickAddPosForm> form, QWidget *screen, PosQuickAddRequest request,
                           std::shared_ptr<Opened> out) {
    PosQuickAddForm::OnSaved onSaved = [out](ProductQuickAddResult r) -> QCoro::Task<void> {
        out->events.push_back("onSaved:" + r.product.name);
        // The short wait makes the handler really suspend. If the dialog closed without awaiting
        // it, "closed" would be logged before "onSaved done".
        QTimer timer;
        timer.setSingleShot(true);
        timer.start(5);
        co_await timer;
        out->events.push_back("onSaved done");
    };
    out->result = co_await form->open(screen, std::move(request), std::move(onSaved));
    out->events.push_back("closed");
    // Set last, so whoever sees done also sees the final result and all the events.
    out->done = true;
}

class PosQuickAddFormTest : public QuickAddFixture {
protected:
    void SetUp() override {
        QuickAddFixture::SetUp();
        goOffline();
        // A screen of its own window: no controllers, so no signed-in client, behind it.
        screen = std::make_unique<QWidget>();
        screen->resize(1280, 800);
        screen->show();
        // Focus and key events need a window that is really on screen, so the setup waits until it
        // is exposed.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(screen.get()));
    }
    void TearDown() override {
        // A test that failed midway can leave its dialog open. Rejecting it lets the detached
        // coroutine finish while the screen behind it still exists.
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *d = qobject_cast<QDialog *>(w); d && d->isVisible()) d->reject();
        testing_support::settle();
        screen.reset();
        QuickAddFixture::TearDown();
    }
    // Returns with the dialog still open and the record still filling. If no dialog appears, form
    // is null, so callers assert on it before typing.
    std::shared_ptr<Opened> openForm(std::optional<QString> barcode = std::nullopt,
                                     std::optional<QString> name = std::nullopt) {
        auto out = std::make_shared<Opened>();
        // The request takes the name before the barcode, the reverse of this helper's parameters.
        // Both are optional strings, so a swap would compile unnoticed.
        PosQuickAddRequest request{kStore, true, std::move(name), std::move(barcode)};
        async::detached(openInto(std::make_shared<ProductQuickAddPosForm>(), screen.get(), std::move(request), out));
        QDialog *d = dialogNamed("quickAddDialog");
        dialog = d;
        form = d ? d->findChild<ProductQuickAddPage *>() : nullptr;
        // Typing starts only after the form's lookups have loaded.
        if (form) pollUntil([&] { return form->lookupsLoaded(); });
        return out;
    }
    // Leaves the barcode field alone, so a code passed in by the request stays as it was filled
    // in.
    void fill(const QString &name, const QString &quantity, const QString &price) {
        type("quickAddName", name);
        type("quickAddQuantity", quantity);
        type("quickAddPrice", price);
    }

    std::unique_ptr<QWidget> screen;
    // Turns null by itself when the dialog is destroyed, so it can be tested after a close.
    QPointer<QDialog> dialog;
};

} // namespace

TEST_F(PosQuickAddFormTest, TheProductReachesTheBillBeforeTheCloseAndTheOutboxWithoutAClient) {
    seedCatalog();
    auto opened = openForm(QStringLiteral("8901234"));
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(dialog->width(), ProductQuickAddPosForm::kWidth);
    EXPECT_EQ(form->findChild<QLabel *>(QStringLiteral("quickAddTitle"))->text(), "Quick Add New Item");
    EXPECT_EQ(form->titleSaveButton()->text(), "Add to bill");
    EXPECT_EQ(edit("quickAddSku")->text(), "8901234");
    fill(QStringLiteral("Ginger Tea"), QStringLiteral("2"), QStringLiteral("50"));
    // A typed 0 counts as no discount: the result below carries no percentage at all.
    type("quickAddDiscount", QStringLiteral("0"));
    clickSave();
    ASSERT_TRUE(pollUntil([&] { return opened->done; }));

    // The handler has to run to its end before the dialog closes, so the bill holds the product by
    // then.
    EXPECT_EQ(opened->events, (std::vector<std::string>{"onSaved:Ginger Tea", "onSaved done", "closed"}));
    ASSERT_TRUE(opened->result.has_value());
    EXPECT_EQ(opened->result->quantity, 2);
    EXPECT_EQ(opened->result->price, 50);
    EXPECT_FALSE(opened->result->discountPercent.has_value());
    // The new product's id is negative, and the queued row carries the same number both as its id
    // and as client_local_id.
    EXPECT_LT(opened->result->product.id, 0);
    EXPECT_EQ(opened->result->product.skuCustom, "8901234");

    const std::vector<Json> rows = queued("product.upsert");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]["source"], "pos_quick_add");
    // The barcode travels as the custom code, while the row's sku is a separate string.
    EXPECT_EQ(rows[0]["sku_custom"], "8901234");
    EXPECT_EQ(rows[0]["id"], opened->result->product.id);
    EXPECT_EQ(rows[0]["client_local_id"], opened->result->product.id);
    EXPECT_TRUE(rows[0]["sku"].is_string());
    EXPECT_EQ(rows[0]["unit_name"], "Box");
    // Nothing was tried against the marketplace.
    EXPECT_EQ(pushesOf("product.upsert"), 0);
}

TEST_F(PosQuickAddFormTest, ATakenBarcodeKeepsTheFormOpenWithEverythingTyped) {
    seedCatalog();
    // This product holds X123 as its custom code, so saving another product with that code must be
    // refused.
    putRow("catalog_products", {{"id", 500}, {"name", "Milk"}, {"sku", "SYS-1"}, {"sku_custom", "X123"}});
    auto opened = openForm(QStringLiteral("X123"));
    ASSERT_NE(form, nullptr);
    fill(QStringLiteral("Curd"), QStringLiteral("3"), QStringLiteral("25"));
    clickSave();
    const QString refusal = QStringLiteral("SKU / barcode \"X123\" already used by another product.");
    ASSERT_TRUE(pollUntil([&] { return snackShown(refusal); }));
    EXPECT_EQ(snackColour(refusal), QColor::fromRgba(app_snack_bar::kError));
    // The form has to leave its saving state after the refusal, or the cashier could not correct
    // the code and save again.
    EXPECT_FALSE(form->saving());
    EXPECT_TRUE(form->titleSaveButton()->isEnabled());
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(edit("quickAddName")->text(), "Curd");
    EXPECT_EQ(edit("quickAddQuantity")->text(), "3");
    EXPECT_EQ(edit("quickAddSku")->text(), "X123");
    EXPECT_TRUE(queued("product.upsert").empty());
    // The one row is the seeded Milk, so Curd was neither stored nor queued.
    EXPECT_EQ(productRows().size(), 1u);

    QTest::mouseClick(form->closeButton(), Qt::LeftButton);
    ASSERT_TRUE(pollUntil([&] { return opened->done; }));
    EXPECT_FALSE(opened->result.has_value());
    // With "closed" as the only event, the handler was never called and nothing reached the bill.
    EXPECT_EQ(opened->events, std::vector<std::string>{"closed"});
}

TEST_F(PosQuickAddFormTest, TwoQuickAddsInOneClockSecondKeepBothProducts) {
    seedCatalog();
    std::vector<int64_t> ids;
    for (const char *name : {"Rusk", "Toast"}) {
        auto opened = openForm();
        ASSERT_NE(form, nullptr);
        fill(QString::fromLatin1(name), QStringLiteral("1"), QStringLiteral("10"));
        // Saves through the form's large button; the product has no barcode this time, so no code
        // can clash.
        QTest::mouseClick(form->largeSaveButton(), Qt::LeftButton);
        // The first form must be finished before the second opens, as dialog and form point to one
        // at a time.
        ASSERT_TRUE(pollUntil([&] { return opened->done; })) << name;
        ASSERT_TRUE(opened->result.has_value());
        ids.push_back(opened->result->product.id);
    }
    // Two products with one id could not both be kept, so the ids, the stored rows and the queued
    // rows are each checked.
    EXPECT_NE(ids[0], ids[1]);
    EXPECT_EQ(productRows().size(), 2u);
    const std::vector<Json> rows = queued("product.upsert");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0]["name"], "Rusk");
    EXPECT_EQ(rows[1]["name"], "Toast");
    EXPECT_NE(rows[0]["id"], rows[1]["id"]);
}

} // namespace pos_quick_add_form_test

namespace pos_quick_add_form_test {

// The sale screen's quick add closes only by its own buttons: Esc, typed or not, keeps the
// form and what was typed, and asks nothing.
TEST_F(PosQuickAddFormTest, EscKeepsTheFormWithWhatWasTyped) {
    NavigatorState navigator(&AppNavigator::key);
    // A plain QDialog rejects itself on Esc, and this layer handles the key for dialogs as well.
    // With it in place the form has to withstand both.
    EscCloseDialogs layer(new QWidget);
    seedCatalog();
    const auto esc = [this] {
        // The key goes to whichever widget has the focus, so the test first waits until that
        // widget is inside the dialog; otherwise the form might never see it.
        ASSERT_TRUE(pollUntil([this] { return dialog && dialog->isAncestorOf(QApplication::focusWidget()); }));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        // A close the key started would have ended the form's task by now.
        testing_support::settle();
    };
    auto opened = openForm();
    ASSERT_NE(form, nullptr);
    esc();
    EXPECT_TRUE(dialog->isVisible());
    // The second Esc meets a form with typed text, the case in which a question about unsaved
    // changes could come up.
    type("quickAddName", QStringLiteral("Ginger Tea"));
    esc();
    EXPECT_TRUE(dialog->isVisible());
    for (QWidget *w : QApplication::topLevelWidgets())
        EXPECT_FALSE(w->isVisible() && w->objectName() == QLatin1String(unsaved_changes::kDialogName));
    EXPECT_EQ(edit("quickAddName")->text(), "Ginger Tea");
    EXPECT_FALSE(opened->done);
    // The close button still ends the form with a name typed in, and it gives no result and queues
    // nothing.
    QTest::mouseClick(form->closeButton(), Qt::LeftButton);
    ASSERT_TRUE(pollUntil([&] { return opened->done; }));
    EXPECT_FALSE(opened->result.has_value());
    EXPECT_TRUE(queued("product.upsert").empty());
}

} // namespace pos_quick_add_form_test
