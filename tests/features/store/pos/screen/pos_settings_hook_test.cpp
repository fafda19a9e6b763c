// The sale screen's settings hook: the dialog opened over the screen's record, a save
// that reaches the settings store, the hold workspace push and the print preferences,
// the defaults applied to the bill and the message; the printer list failing; a database
// that refuses the write; and "System Default" clearing the saved printer.
#include "../print/receipt_print_fixture.h"
#include "core/theme/app_theme.h"
#include "core/widgets/pickers/pos_dropdown.h"
#include "data/local/app_database.h"
#include "features/store/pos/sale/pos_sale_fixture.h"
#include "features/store/pos/screen/pos_settings_hook.h"
#include "features/store/pos/settings/pos_settings_service.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QCoroSignal>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

namespace pos_settings_hook_test {

namespace {

using namespace pos_sale_testing;
using testing_support::awaitOrFail;
using testing_support::pollUntil;
using Dropdown = PosDropdownButtonFormField<QString>;

// Picks an entry the way a user's choice would: the text is looked up and the signal for a user's
// pick is emitted by hand, so no popup has to open. A failed ASSERT here returns from this helper
// only; the caller carries on, with the test already marked as failed.
void choose(QWidget *dialog, const char *name, const QString &text) {
    auto *d = dialog->findChild<Dropdown *>(QString::fromLatin1(name));
    ASSERT_NE(d, nullptr) << name;
    const int i = d->button()->findText(text);
    ASSERT_GE(i, 0) << text.toStdString();
    emit d->button()->activated(i);
    // Work queued by the pick runs before the next call, since one choice can change another
    // field, as the country does with the state.
    QApplication::processEvents();
}

void click(QWidget *dialog, const char *name) {
    auto *b = dialog->findChild<QAbstractButton *>(QString::fromLatin1(name));
    ASSERT_NE(b, nullptr) << name;
    QTest::mouseClick(b, Qt::LeftButton);
}

// Gives the first visible settings dialog, or null when there is none. The visibility check
// matters because a closed dialog stays in the top-level list until it is deleted.
PosSettingsDialog *shownSettingsDialog() {
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *d = qobject_cast<PosSettingsDialog *>(w); d && d->isVisible()) return d;
    return nullptr;
}

// The settings store over the real service (and its database).
struct ServiceStore : testing_support::FakeSettingsStore {
    QCoro::Task<PosSettings> load(int64_t storeId) override { return PosSettingsService::instance().load(storeId); }
    // The settings are taken by value and moved on, so the returned task does not depend on the
    // caller's object.
    QCoro::Task<bool> save(int64_t storeId, PosSettings s) override {
        return PosSettingsService::instance().save(storeId, std::move(s));
    }
};

class PosSettingsHookTest : public PosSaleFixture {
protected:
    // The base fixture goes first, because the dialog handler below is installed on the fakes.
    void SetUp() override {
        PosSaleFixture::SetUp();
        AppTheme::light().apply(qApp);
        // Each dialog is shown and runs until it closes.
        fakes.messages->onDialog = [](QDialog *d, RouteOptions) -> QCoro::Task<std::optional<int>> {
            d->show();
            // Suspends this coroutine instead of blocking as exec() would, so control returns to
            // the test, which can then work the open dialog. The result is read only after
            // finished has fired.
            co_await qCoro(d, &QDialog::finished);
            co_return d->result();
        };
    }

    // Built anew for each run, so it takes whatever store fakes.settings holds at that moment; the
    // database test swaps that store before calling runHook.
    pos_settings_hook::Ports ports() {
        pos_settings_hook::Ports p;
        p.settings = fakes.settings;
        p.session = fakes.session;
        p.messages = fakes.messages;
        // The lambdas only forward to static coroutines. The fixture pointer is passed as a
        // parameter and so lives in the coroutine frame, whereas a coroutine lambda would reach
        // its captures through the lambda object, which may be destroyed first.
        p.listPrinters = [this]() -> QCoro::Task<std::vector<platform::PrinterInfo>> { return listed(this); };
        p.pushHoldWorkspace = [this](DesktopStoreApi, std::string ws, int64_t store) { return pushed(this, ws, store); };
        p.savePrinterSettings = [this](int64_t store, PrinterSettingsUpdate u) { return printed(this, store, u); };
        return p;
    }
    static QCoro::Task<std::vector<platform::PrinterInfo>> listed(PosSettingsHookTest *t) {
        // In a coroutine the exception is kept in the task and comes out when the task is awaited,
        // so the hook meets it at its co_await and not at the call.
        if (t->listFails) throw std::runtime_error("spooler down");
        co_return std::vector<platform::PrinterInfo>{{"Counter-1", "c1", false}, {"Kitchen", "k", false},
                                                     {"Office", "o", true}};
    }
    static QCoro::Task<bool> pushed(PosSettingsHookTest *t, std::string ws, int64_t store) {
        // Recorded before the possible throw, so a push that fails still shows up in the list.
        t->pushes.push_back(ws + "@" + std::to_string(store));
        if (t->pushFails) throw std::runtime_error("offline");
        co_return true;
    }
    static QCoro::Task<void> printed(PosSettingsHookTest *t, int64_t store, PrinterSettingsUpdate u) {
        t->printerStore = store;
        t->printerUpdates.push_back(std::move(u));
        co_return;
    }

    // Opens the dialog through the hook; `play` works it; the hook must then finish.
    void runHook(const std::function<void(PosSettingsDialog &)> &play) {
        // A QCoro task starts at once and runs to its first real suspension, so the hook is
        // already under way when the polling begins.
        QCoro::Task<void> running = pos_settings_hook::makeHook(ports())(&c());
        PosSettingsDialog *d = nullptr;
        // The dialog may appear only after the hook's earlier awaits, hence the polling. The
        // assignment inside the condition keeps the pointer for play.
        ASSERT_TRUE(pollUntil([&] { return (d = shownSettingsDialog()) != nullptr; }));
        play(*d);
        // Play has to close the dialog, by saving or cancelling; otherwise the hook stays
        // suspended on finished and this poll fails.
        ASSERT_TRUE(pollUntil([&] { return running.isReady(); }));
        awaitOrFail(std::move(running));
        QApplication::processEvents();
    }

    // Both flags are read when the fake port runs, so a test sets them before runHook.
    bool listFails = false;
    bool pushFails = false;
    std::vector<std::string> pushes;
    int64_t printerStore = 0;
    std::vector<PrinterSettingsUpdate> printerUpdates;
};

TEST_F(PosSettingsHookTest, SaveStoresTheSettingsAndTheBillFollows) {
    // Set before the controller loads, so these values are what it starts from.
    fakes.settings->stored = PosSettings{.receiptHeader = "Shop 4", .soundOnScan = false, .posUiMode = "legacy"};
    PosSaleController &ctl = loaded({product(1, "Rice", "111", std::nullopt, 100.0), product(2, "Dal", "222", std::nullopt, 50.0)});
    ctl.addProductToCart(ctl.products()[0]);
    ctl.addProductToCart(ctl.products()[1]);
    // Gives the second line, Dal, a discount of its own, so the test can tell filling an empty
    // discount from overwriting one.
    ctl.editBill([](PosSaleModel &b) { b.setLineDiscountPercent(1, "5"); });
    const auto billingBefore = ctl.bill().billingCountry;

    runHook([](PosSettingsDialog &d) {
        d.discountField()->setText("10");
        click(&d, "saleType:2");
        click(&d, "deliveryType:2");
        d.packagingField()->setText("12.5");
        choose(&d, "defaultPayment", "QR / UPI");
        choose(&d, "defaultCountry", "United States (+1)");
        choose(&d, "holdWorkspace", "Floor (restaurant tables + seats)");
        choose(&d, "defaultPrinter", "Kitchen");
        choose(&d, "paperSize", "58mm Thermal (Compact POS Roll)");
        d.findChild<QCheckBox *>("directPrint")->setChecked(true);
        QTest::mouseClick(d.saveButton(), Qt::LeftButton);
    });

    // Stored, pushed, printer preferences, reloaded; the fields not shown kept.
    ASSERT_EQ(fakes.settings->saves.size(), 1u);
    const PosSettings &s = fakes.settings->stored;
    EXPECT_EQ(s.defaultDiscount, 10);
    EXPECT_EQ(s.holdWorkspace, "floor");
    EXPECT_EQ(s.defaultCountryCode, "US");
    // No state was picked: changing the country alone moved the state to CA.
    EXPECT_EQ(s.defaultStateCode, "CA");
    EXPECT_EQ(s.receiptHeader, "Shop 4");
    EXPECT_FALSE(s.soundOnScan);
    EXPECT_EQ(s.posUiMode, "legacy");
    // The controller holds the saved values too, which shows that the save reached it and not just
    // the store.
    EXPECT_EQ(ctl.settings(), s);
    // The chosen label is reduced to its short code, and the fake joins it to the store id:
    // "floor" and 7 give "floor@7".
    EXPECT_EQ(pushes, std::vector<std::string>{"floor@7"});
    ASSERT_EQ(printerUpdates.size(), 1u);
    EXPECT_EQ(printerStore, kStore);
    EXPECT_EQ(printerUpdates[0].printerName, QString("Kitchen"));
    EXPECT_FALSE(printerUpdates[0].clearPrinter);
    EXPECT_EQ(printerUpdates[0].paperSize, QString("58mm"));
    EXPECT_EQ(printerUpdates[0].directPrint, true);

    // The bill: the 0 % line takes 10 %, the 5 % line keeps it; types, packaging, one split.
    const PosSaleModel &bill = ctl.bill();
    EXPECT_EQ(bill.cart[0].discountPercent, 10);
    EXPECT_EQ(bill.cart[1].discountPercent, 5);
    EXPECT_EQ(bill.saleType, 2);
    EXPECT_EQ(bill.deliveryType, 2);
    // Typed as 12.5 and held on the bill as text with two decimals.
    EXPECT_EQ(bill.packagingController, "12.50");
    ASSERT_EQ(bill.paymentSplits.size(), 1u);
    EXPECT_EQ(bill.paymentSplits[0].method, "UPI");
    // Compared with the bill's own payable figure, so a split sized before the discount and
    // packaging were applied would not match.
    EXPECT_DOUBLE_EQ(bill.paymentSplits[0].amount, bill.payableNow());
    EXPECT_TRUE(bill.paymentSplits[0].customName.isEmpty());
    // A filled cart keeps its billing address.
    EXPECT_EQ(bill.billingCountry, billingBefore);

    ASSERT_EQ(fakes.messages->bars.size(), 1u);
    EXPECT_EQ(fakes.messages->bars[0], (PosSnackBar{"✓  Settings saved (Discount 10.0%)", PosSnackTone::green,
                                                    std::chrono::milliseconds(2000)}));
    EXPECT_EQ(shownSettingsDialog(), nullptr);
}

TEST_F(PosSettingsHookTest, AnEmptyBillTakesTheDefaultGeographyAndFailuresStaySilent) {
    listFails = true;
    pushFails = true;
    // No products are passed, so the cart is empty and the default geography may replace the
    // billing address.
    load();
    runHook([](PosSettingsDialog &d) {
        // A failed listing offers only the system default.
        auto *printer = d.findChild<Dropdown *>("defaultPrinter");
        EXPECT_EQ(printer->button()->count(), 1);
        EXPECT_EQ(printer->button()->currentText(), "System Default / Prompt each time");
        // India to the United States with Goa selects Georgia.
        choose(&d, "defaultState", "Goa (GA)");
        choose(&d, "defaultCountry", "United States (+1)");
        QTest::mouseClick(d.saveButton(), Qt::LeftButton);
    });
    EXPECT_EQ(c().bill().billingCountry.code, "US");
    ASSERT_TRUE(c().bill().billingState);
    // Goa and Georgia share the code GA, so the code survives the change of country and finds
    // Georgia, where the first test ended on CA.
    EXPECT_EQ(c().bill().billingState->name, "Georgia");
    EXPECT_EQ(c().bill().billingAddress.stateCode, "GA");
    // The untouched workspace choice is "list". The push was attempted and threw, yet the hook
    // finished and the success message below still appears.
    EXPECT_EQ(pushes, std::vector<std::string>{"list@7"});
    ASSERT_EQ(printerUpdates.size(), 1u);
    // With only the system default on offer, the save asks for the stored printer to be cleared.
    EXPECT_TRUE(printerUpdates[0].clearPrinter);
    ASSERT_EQ(fakes.messages->bars.size(), 1u);
    EXPECT_EQ(fakes.messages->bars[0].text, "✓  Settings saved (Discount 0.0%)");
}

TEST_F(PosSettingsHookTest, CancelLeavesEverythingAsItWas) {
    load();
    // A copy, so the later comparison is with the values from before the dialog.
    const PosSettings before = c().settings();
    runHook([](PosSettingsDialog &d) {
        d.discountField()->setText("40");
        click(&d, "posSettingsCancel");
    });
    EXPECT_TRUE(fakes.settings->saves.empty());
    EXPECT_TRUE(pushes.empty());
    EXPECT_TRUE(printerUpdates.empty());
    EXPECT_EQ(c().settings(), before);
    EXPECT_TRUE(fakes.messages->bars.empty());
}

TEST_F(PosSettingsHookTest, TheDialogsPackagingFieldTakesNoSign) {
    load();
    runHook([](PosSettingsDialog &d) {
        d.packagingField()->clear();
        // Typed key by key because setText bypasses a line edit's validator. The minus is dropped
        // while 5 and 0 go in.
        QTest::keyClicks(d.packagingField(), "-50");
        EXPECT_EQ(d.packagingField()->text(), "50");
        click(&d, "posSettingsCancel");
    });
}

TEST_F(PosSettingsHookTest, ADatabaseThatRefusesTheWriteGivesTheOrangeMessage) {
    env.openDatabase();
    auto store = std::make_shared<ServiceStore>();
    fakes.settings = store;
    // The controller is dropped after the store is swapped, so that load builds one on the
    // database-backed store.
    controller.reset();
    load();
    // The table must exist before a trigger can be attached to it.
    awaitOrFail(AppDatabase::ensurePosSettingsSchema());
    // Both statements are blocked, so the write fails whether the row is new or already there.
    // Reads still work.
    for (const char *when : {"INSERT", "UPDATE"}) {
        awaitOrFail(AppDatabase::instance().execute(std::string("CREATE TRIGGER refuse_") + when + " BEFORE " + when +
                                                    " ON pos_settings BEGIN SELECT RAISE(ABORT, 'read-only'); END"));
    }
    runHook([](PosSettingsDialog &d) {
        d.discountField()->setText("150");
        QTest::mouseClick(d.saveButton(), Qt::LeftButton);
    });
    ASSERT_EQ(fakes.messages->bars.size(), 1u);
    EXPECT_EQ(fakes.messages->bars[0].text, "⚠  Settings saved locally (DB write issue — using backup)");
    EXPECT_EQ(fakes.messages->bars[0].tone, PosSnackTone::orange);
    // The backup holds the settings: the reload reads it.
    EXPECT_EQ(c().settings().defaultDiscount, 99);
}

// --- "System Default / Prompt each time" clears the saved printer --------------------------

class PosSettingsPrinterTest : public ::testing::Test, public receipt_print_fixture::PrintFixture {
protected:
    void SetUp() override {
        env.openDatabase();
        service->printers = {{"Counter-1", "counter_1", false}, {"Office", "office", true}};
    }
};

TEST_F(PosSettingsPrinterTest, SystemDefaultLeavesNoSavedPrinter) {
    constexpr int64_t store = 7;
    // The printer is saved in two places, the preferences here and the store's database row next;
    // clearing has to reach both.
    savePrinter("Counter-1", "80mm", true);
    awaitOrFail(PosSettingsService::instance().save(store, PosSettings{.defaultPrinter = "Counter-1", .directPrint = true}));

    PosSettingsDialogModel model(awaitOrFail(PosSettingsService::instance().load(store)), {}, service->printers);
    // Entry 0 is the system default, so Counter-1, first in the printer list, is at 1.
    EXPECT_EQ(model.shownPrinterIndex(), 1);
    // A null string stands for the system default.
    model.choosePrinter(QString());
    awaitOrFail(PosReceiptHelper::savePrinterSettings(store, pos_settings_hook::printerUpdate(model.printChoice())));

    EXPECT_FALSE(prefs().contains(receipt_print::kPrinterNameKey));
    // The raw row is read so that a true NULL can be told from an empty string.
    const Json row = awaitOrFail(
        AppDatabase::instance().queryFirst("SELECT * FROM pos_settings WHERE store_id = ?", sqldb::args(store)));
    EXPECT_TRUE(row["default_printer"].is_null());
    EXPECT_EQ(row["direct_print"], 1);
    EXPECT_FALSE(awaitOrFail(PosSettingsService::instance().load(store)).defaultPrinter);

    // Direct print is still on, yet the next receipt opens the preview.
    QCoro::Task<void> running = PosReceiptHelper::printReceipt(&window, invoice(), store, false);
    bool opened = false;
    // Each poll rejects the preview if it is showing, which lets the print task finish. The opened
    // flag is needed because the task could also end without a preview, and the poll alone would
    // then pass.
    ASSERT_TRUE(pollUntil([&] {
        if (auto *d = shownPreview()) {
            opened = true;
            d->reject();
        }
        return running.isReady();
    }));
    awaitOrFail(std::move(running));
    EXPECT_TRUE(opened);
    EXPECT_TRUE(service->jobs.empty());

    // Other callers are unchanged: no printer name and no clearing keeps what is saved.
    savePrinter("Office");
    // Only the paper size is set, so the printer name is absent and clearPrinter keeps its
    // default.
    awaitOrFail(PosReceiptHelper::savePrinterSettings(store, PrinterSettingsUpdate{.paperSize = QString("a4")}));
    EXPECT_EQ(prefs().getString(receipt_print::kPrinterNameKey), std::optional<std::string>("Office"));
}

} // namespace

} // namespace pos_settings_hook_test
