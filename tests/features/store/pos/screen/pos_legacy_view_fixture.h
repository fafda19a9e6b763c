#pragma once
// The keyboard-first view of store 7 over a sale controller with scripted ports, fed as
// the sale page feeds it: the inputs are built from the controller after every change,
// and every callback is recorded, then (unless told not to) carried out on the controller.
// Its timers run on the test's time (timers->advance); open() lets the first scan-focus
// schedule end, so a test starts with the item field focused and the lock released.
#include "core/theme/app_theme.h"
#include "features/store/pos/bill/pos_legacy_line.h"
#include "features/store/pos/sale/pos_sale_fixture.h"
#include "features/store/pos/screen/pos_address_section.h"
#include "features/store/pos/screen/pos_customer_payment_card.h"
#include "features/store/pos/screen/pos_legacy_timers_fake.h"
#include "features/store/pos/screen/pos_legacy_view.h"
#include "features/store/pos/screen/pos_page_frame.h"
#include "features/store/pos/screen/pos_price_details_card.h"
#include "support/await.h"

#include <QApplication>
#include <algorithm>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>

namespace pos_sale_testing {

class PosLegacyViewFixture : public PosSaleFixture {
protected:
    void SetUp() override {
        PosSaleFixture::SetUp();
        AppTheme::light().apply(qApp);
        fakes.catalog->tables["catalog_taxes"] = {taxRow(1, "GST 5%", 5), taxRow(2, "GST 18%", 18)};
        fakes.catalog->tables["catalog_units"] = {row(3, "Box")};
        PosLegacyView::setTimers(timers);
    }
    void TearDown() override {
        view.reset();
        PosLegacyView::setTimers(nullptr);
        PosSaleFixture::TearDown();
    }

    // Rice (120, SKU R1), Dal (200, D1), Oil (155, O1), Salt (28, S1): tax free, in pieces;
    // Rice also sells by the box of 12.
    static std::vector<LocalProduct> catalog() {
        std::vector<LocalProduct> out{product(1, "Basmati Rice 1kg", "R1", std::nullopt, 120),
                                      product(2, "Toor Dal 1kg", "D1", std::nullopt, 200),
                                      product(3, "Sunflower Oil 1L", "O1", std::nullopt, 155),
                                      product(4, "Iodised Salt 1kg", "S1", std::nullopt, 28)};
        for (LocalProduct &p : out) p.unitName = "Pcs";
        out[0].secondaryUnitId = 3;
        out[0].unitConvRate = -12;
        return out;
    }

    // The controller loaded with `products` and these lines (by product id), and the view
    // over it, shown in an active window.
    PosLegacyView &open(std::vector<int64_t> lineProducts = {}, QSize size = QSize(1280, 800),
                        std::vector<LocalProduct> products = catalog()) {
        loaded(std::move(products));
        for (int64_t id : lineProducts) addLine(id);
        view = std::make_unique<PosLegacyView>(inputs());
        QObject::connect(&c(), &PosSaleController::changed, view.get(), [this] { view->setInputs(inputs()); });
        QObject::connect(&c(), &PosSaleController::scanFocusRequested, view.get(),
                         [this](int generation) { view->setScanFocusGeneration(generation); });
        view->resize(size);
        view->show();
        view->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(view.get()));
        settle();
        if (releaseLockOnOpen) timers->advance(1000);
        return *view;
    }
    void addLine(int64_t productId) {
        for (const LocalProduct &p : c().products())
            if (p.id == productId) c().addProductToCart(p);
    }

    PosLegacyViewInputs inputs() {
        PosSaleController &ctl = c();
        PosLegacyViewInputs in;
        in.billLabel = ctl.nextBillIdPreview().isEmpty() ? QString::number(kStore) + QStringLiteral("-…")
                                                         : ctl.nextBillIdPreview();
        in.customerNameController = {[&ctl] { return ctl.customerNameController(); },
                                     [&ctl](const QString &t) { ctl.setCustomerNameController(t); }};
        in.phoneController = {[&ctl] { return ctl.phoneController(); },
                              [&ctl](const QString &t) { ctl.setPhoneController(t); }};
        in.scanFocusGeneration = ctl.scanFocusGeneration();
        for (const CartLine &line : ctl.bill().cart) {
            in.lines.push_back(pos_page::legacyLineVm(line, ctl.units(), ctl.taxes()));
            in.totalQty += line.qty;
        }
        in.taxes = ctl.taxes();
        in.products = &ctl.products();
        in.totalDiscounts = ctl.bill().totalDiscounts();
        in.totalTaxes = ctl.bill().totalTaxes();
        in.netPayable = ctl.bill().netPayable();
        in.placing = ctl.placing();
        in.customerLookupBusy = ctl.customerLookupBusy();
        if (!modeBar) {
            modeBar = new PosUiModeBar(&ctl);
            address = new PosAddressSection(&ctl);
            price = new PosPriceDetailsCard(&ctl, true);
            payment = new PosCustomerPaymentCard(&ctl, true);
        }
        in.modeBar = modeBar;
        in.addressSection = address;
        in.priceDetailsCard = price;
        in.paymentCard = payment;

        in.onSettings = [this] { calls.push_back("settings"); };
        in.onHold = [this] { calls.push_back("hold"); };
        in.onSaveEstimate = [this] { calls.push_back("estimate"); };
        in.onEstimates = [this] { calls.push_back("estimates"); };
        in.onSave = [this] { calls.push_back("save"); };
        in.onQuit = [this] { calls.push_back("quit"); };
        in.onQuickAdd = [this] { calls.push_back("quickAdd"); };
        in.onAddProduct = [this](const LocalProduct &p) {
            calls.push_back("addProduct");
            if (forward) c().addProductToCart(p);
        };
        in.onItemNotFound = [this](const QString &typed) {
            calls.push_back("itemNotFound");
            if (forward) c().reportItemNotFound(typed);
        };
        in.onRemoveLine = [this](int row) {
            removals.push_back(row);
            if (!forward) return;
            c().editBill([row](PosSaleModel &m) { return m.removeLine(row); });
        };
        in.onPatchLine = [this](int row, const PosLegacyLinePatch &patch) {
            patches.emplace_back(row, patch);
            if (!forward) return;
            const std::vector<Json> units = c().units();
            c().editBill([&](PosSaleModel &m) { return m.patchLine(row, patch, units); });
        };
        in.onCustomerEdited = [this] {
            calls.push_back("customerEdited");
            if (forward) c().syncPaymentAmount();
        };
        in.onLookupCustomer = [this] { calls.push_back("lookup"); };
        in.onAddCustomer = [this] { calls.push_back("addCustomer"); };
        if (trim) trim(in);
        return in;
    }

    // A key press as the keyboard sends it to the focused field.
    bool press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, const QString &text = {},
               bool autoRepeat = false) {
        QWidget *target = QApplication::focusWidget() ? QApplication::focusWidget() : view.get();
        QKeyEvent event(QEvent::KeyPress, key, modifiers, text, autoRepeat);
        QApplication::sendEvent(target, &event);
        return event.isAccepted();
    }
    void typeInto(QLineEdit *field, const QString &text) {
        field->setFocus();
        settle();
        QTest::keyClicks(field, text);
        settle();
    }
    // Focuses the field and selects its text, as the grid does on entry.
    void focusCell(QLineEdit *field) {
        field->setFocus(Qt::TabFocusReason);
        settle();
    }
    void settle() {
        for (int i = 0; i < 4; ++i) QApplication::processEvents();
    }
    long count(const std::string &call) const { return std::count(calls.begin(), calls.end(), call); }
    const CartLine &line(int row) { return c().bill().cart.at(row); }

    std::unique_ptr<PosLegacyView> view;
    QPointer<QWidget> modeBar, address, price, payment;
    std::vector<std::string> calls;
    std::vector<int> removals;
    std::vector<std::pair<int, PosLegacyLinePatch>> patches;
    bool forward = true;
    bool releaseLockOnOpen = true;
    std::shared_ptr<FakeLegacyTimers> timers = std::make_shared<FakeLegacyTimers>(steady);
    // Changes the inputs before they reach the view (e.g. to leave callbacks out).
    std::function<void(PosLegacyViewInputs &)> trim;
};

} // namespace pos_sale_testing
