// Renders the search bar, cart table and payment cards as the sale screen stacks them,
// in windows of 1280x800 and 1920x1080, into the temp folder for a person to look at:
// an empty cart, three lines, and a credit sale paid by two methods.
#include "core/widgets/render_util.h"
#include "features/store/pos/screen/pos_sale_widgets_fixture.h"

#include <QFileInfo>
#include <QScrollArea>

namespace pos_sale_widgets_render_test {

using namespace pos_sale_testing;

namespace {

// Uses its own layout in place of build(): the widgets sit in a scroll area, so a picture can also
// be taken of content taller than the window.
class PosSaleWidgetsRender : public PosWidgetsFixture {
protected:
    // Sets window, the widget pointers and body_ anew; call it after make() and before save().
    void scrolled(QSize size) {
        window = std::make_unique<QWidget>();
        window->resize(size);
        window->setStyleSheet(QStringLiteral("QScrollArea, #renderBody { background: %1; }")
                                  .arg(AppTheme::hex(AppTheme::light().colors().background)));
        auto *outer = new QVBoxLayout(window.get());
        outer->setContentsMargins(0, 0, 0, 0);
        auto *scroll = new QScrollArea(window.get());
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        // Made without a parent, since setWidget() below hands it to the scroll area, which then
        // owns it.
        auto *body = new QWidget;
        body->setObjectName(QStringLiteral("renderBody"));
        auto *v = new QVBoxLayout(body);
        v->setContentsMargins(16, 16, 16, 16);
        v->setSpacing(12);
        bar = new PosProductSearchBar(&c(), body);
        table = new PosCartTable(&c(), body);
        table->setMinimumHeight(320);
        auto *cards = new QHBoxLayout;
        cards->setSpacing(12);
        price = new PosPriceDetailsCard(&c(), false, body);
        payment = new PosCustomerPaymentCard(&c(), false, body);
        // Shares the width 2 to 3: at 1280 the margins leave 1248 and the spacing 1236, so about
        // 494 and 742 if no scroll bar or minimum width interferes.
        cards->addWidget(price, 2);
        cards->addWidget(payment, 3);
        // Keeps the price card at its own height when the payment card is taller. The layout must
        // already hold the card for this to take effect.
        cards->setAlignment(price, Qt::AlignTop);
        v->addWidget(bar);
        v->addWidget(table, 1);
        v->addLayout(cards);
        scroll->setWidget(body);
        outer->addWidget(scroll);
        window->show();
        body_ = body;
    }
    // Writes two pictures per state, the window as it stands and the whole body. Failures are not
    // fatal, so the remaining pictures are still made.
    void save(const QString &name) {
        QApplication::processEvents();
        EXPECT_GT(QFileInfo(render_util::saveComposite(window.get(), {}, name)).size(), 0);
        // Grows the body to its size hint so that the grab includes what the viewport cuts off. It
        // comes after the window's picture, which would otherwise show the resized body.
        body_->adjustSize();
        const QString path = QDir(render_util::renderDir()).filePath(name + QStringLiteral("_full.png"));
        EXPECT_TRUE(body_->grab().save(path));
    }
    // Null until scrolled() has run; owned through the window, so not to be used after
    // window.reset().
    QWidget *body_ = nullptr;
};

TEST_F(PosSaleWidgetsRender, EmptyThreeLinesAndACreditSaleAtTwoSizes) {
    // The ids 3 and 4 are the ones the products below carry in taxPackId.
    fakes.catalog->tables["catalog_taxes"] = {taxRow(3, "GST 5", 5), taxRow(4, "GST 18", 18)};
    fakes.catalog->tables["catalog_units"] = {row(1, "Pcs"), row(2, "Box")};
    for (const QSize size : {QSize(1280, 800), QSize(1920, 1080)}) {
        const QString tag = QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
        make();
        LocalProduct tea = product(1, "Assam Premium Tea Leaves 500g Family Pack with Extra Long Name", "8901234567890",
                                   std::nullopt, 245);
        tea.taxRate = 5;
        tea.taxPackId = 3;
        tea.taxMode = 2;
        tea.unitName = "Pcs";
        tea.secondaryUnitName = "Box";
        tea.unitConvRate = -12;
        LocalProduct soap = product(2, "Herbal Soap", "HS-22", std::nullopt, 40);
        LocalProduct rice = product(3, "Basmati Rice 5kg", std::nullopt, std::nullopt, 612.5);
        rice.taxRate = 18;
        rice.taxPackId = 4;
        rice.taxMode = 1;
        loaded({tea, soap, rice});
        scrolled(size);
        save("pos_sale_empty_" + tag);

        c().addProductToCart(tea);
        c().addProductToCart(soap);
        c().addProductToCart(soap);
        c().addProductToCart(rice);
        c().editBill([](PosSaleModel &m) { m.setLineDiscountPercent(0, "10"); });
        // All three product names contain an "a", so this search matches each of them; it is
        // cleared again before the credit sale's picture.
        c().onSearchChanged("a");
        save("pos_sale_three_lines_" + tag);
        c().onSearchChanged("");

        PosCustomerData customer;
        customer.id = 9;
        customer.name = "Asha Verma";
        customer.phone = "9876543210";
        customer.dialingCode = "91";
        customer.walletBalance = 150;
        customer.ccEnabled = true;
        customer.ccLimit = 5000;
        // Agrees with the limit and the debt: 5000 - 1800 = 3200.
        customer.ccAvailable = 3200;
        customer.ccOutstanding = 1800;
        c().editBill([&](PosSaleModel &m) {
            m.customer = customer;
            m.useGiftWallet = true;
            m.fullAdvance = false;
            m.remainingOnCredit = true;
            // The splits below add up to this advance, 300 + 200 = 500. The goods come to 245 + 2
            // * 40 + 612.50 = 937.50 before discount, so even after the wallet's 150 a remainder
            // is left for credit.
            m.advanceController = "500";
            m.deliveryType = 2;
            m.deliveryChargesController = "30";
            m.paymentSplits = {PaymentSplit{"CASH", 300, ""}, PaymentSplit{"UPI", 200, ""}};
        });
        // The second split's row is there only once the bill has two splits, so the focus is set
        // after the edit.
        payment->splitAmount(1)->setFocus();
        save("pos_sale_credit_two_splits_" + tag);
        // Drops the widgets built on this pass's controller before the next size calls make()
        // again.
        window.reset();
    }
}

} // namespace

} // namespace pos_sale_widgets_render_test
