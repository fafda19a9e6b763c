/*
 * A test calls make() first, then build(), which hands the controller from c() to each widget and
 * keeps plain pointers to them for the test to drive. Products may be loaded before or after
 * build(). Input goes in as real key events through typeInto(), so the fields' own validators and
 * handlers take part.
 */
#pragma once
// The sale screen's widgets over a loaded controller, shown in an active window the
// size of a small screen.
#include "core/theme/app_theme.h"
#include "features/store/pos/sale/pos_sale_fixture.h"
#include "features/store/pos/screen/pos_cart_table.h"
#include "features/store/pos/screen/pos_customer_payment_card.h"
#include "features/store/pos/screen/pos_price_details_card.h"
#include "features/store/pos/screen/pos_product_search_bar.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

namespace pos_sale_testing {

class PosWidgetsFixture : public PosSaleFixture {
protected:
    void SetUp() override {
        PosSaleFixture::SetUp();
        AppTheme::light().apply(qApp);
    }
    void TearDown() override {
        // The widgets were built on the controller, so they go before the base fixture tears down.
        // The plain pointers below dangle from here on.
        window.reset();
        PosSaleFixture::TearDown();
    }

    // The four widgets laid out as the page does: bar, table, then the two cards.
    void build(QSize size = QSize(1280, 800)) {
        window = std::make_unique<QWidget>();
        window->resize(size);
        auto *v = new QVBoxLayout(window.get());
        v->setContentsMargins(16, 16, 16, 16);
        v->setSpacing(12);
        bar = new PosProductSearchBar(&c(), window.get());
        bar->scanFocus()->setTimings(PosScanFocusTimings{}.scaled(10));
        table = new PosCartTable(&c(), window.get());
        auto *cards = new QHBoxLayout;
        cards->setSpacing(12);
        price = new PosPriceDetailsCard(&c(), false, window.get());
        payment = new PosCustomerPaymentCard(&c(), false, window.get());
        cards->addWidget(price, 1);
        cards->addWidget(payment, 1);
        v->addWidget(bar);
        v->addWidget(table, 1);
        v->addLayout(cards);
        window->show();
        window->activateWindow();
        // A fatal assertion in a helper leaves only the helper: after a failure here the test body
        // still runs on.
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }

    LocalProduct priced(int64_t id, std::string name, double price, std::optional<std::string> sku = std::nullopt) {
        return product(id, std::move(name), std::move(sku), std::nullopt, price);
    }
    void typeInto(QLineEdit *field, const QString &text, bool clearFirst = true) {
        field->setFocus();
        if (clearFirst) field->selectAll();
        // keyClicks() with an empty text sends no key, so the selected text has to be deleted by a
        // key of its own.
        if (clearFirst && text.isEmpty()) QTest::keyClick(field, Qt::Key_Backspace);
        QTest::keyClicks(field, text);
    }

    std::unique_ptr<QWidget> window;
    PosProductSearchBar *bar = nullptr;
    PosCartTable *table = nullptr;
    PosPriceDetailsCard *price = nullptr;
    PosCustomerPaymentCard *payment = nullptr;
};

} // namespace pos_sale_testing
