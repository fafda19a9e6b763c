// A product with options on the bill: the chooser asks which option, the line sells that
// option (its name, its price when it has one) and keeps it through the sale payload, a
// held bill and an estimate.
#include "features/store/pos/estimates/pos_estimate_rules.h"
#include "features/store/pos/held/pos_cart_document.h"
#include "features/store/pos/held/pos_hold_rules.h"
#include "features/store/pos/print/pos_sale_invoice.h"
#include "features/store/pos/sale/dialogs/pos_option_chooser_dialog.h"
#include "features/store/pos/sale/pos_sale_fixture.h"
#include "features/store/pos/sale/pos_sale_payload.h"

#include <QCoreApplication>
#include <QCoroSignal>
#include <QDialog>
#include <QPointer>
#include <QTableWidget>
#include <QTest>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace pos_option_entry_test {

using namespace pos_sale_testing;

namespace {

class PosOptionEntryTest : public PosSaleFixture {
protected:
    static LocalProduct shirt() {
        LocalProduct p = product(40, "Shirt", std::string("SH-40"), std::string("8901000000040"), 400.0);
        p.hasVariants = true;
        return p;
    }
    static LocalProductOption option(int64_t id, std::string name, std::optional<double> price, double stock) {
        LocalProductOption o;
        o.id = id;
        o.storeId = kStore;
        o.productId = 40;
        o.name = std::move(name);
        o.price = price;
        o.stock = stock;
        return o;
    }
    // Red_M has no price of its own, Red_L one.
    PosSaleController &withShirt() {
        fakes.catalog->options[40] = {option(-11, "Red_M", std::nullopt, 3), option(-12, "Red_L", 450.0, 0),
                                      option(-13, "Blue_M", 0.0, 5)};
        return loaded({shirt(), product(41, "Socks", std::string("SO-41"), std::nullopt, 50.0)});
    }
    // Plays the cashier on each chooser: `downs` presses of Down, then Enter (or Esc).
    void pick(int downs, bool cancel = false) {
        fakes.messages->answer = [this, downs, cancel](QDialog *d) -> std::optional<int> {
            auto *chooser = dynamic_cast<PosOptionChooserDialog *>(d);
            if (!chooser) return std::nullopt;
            ++choosers;
            shownRows.clear();
            for (int r = 0; r < chooser->table()->rowCount(); ++r)
                shownRows.push_back((chooser->table()->item(r, 0)->text() + " " + chooser->table()->item(r, 1)->text() +
                                     " " + chooser->table()->item(r, 2)->text())
                                        .toStdString());
            firstCurrent = chooser->table()->currentRow() == 0;
            for (int i = 0; i < downs; ++i) QTest::keyClick(chooser->table(), Qt::Key_Down);
            QTest::keyClick(chooser->table(), cancel ? Qt::Key_Escape : Qt::Key_Return);
            return chooser->result();
        };
    }
    void add(const LocalProduct &p) {
        c().addProductToCart(p);
        QCoreApplication::processEvents();
    }

    int choosers = 0;
    std::vector<std::string> shownRows;
    bool firstCurrent = false;
};

} // namespace

TEST_F(PosOptionEntryTest, TheChosenOptionMakesItsOwnLineAndTheSameOptionAddsToIt) {
    auto &ctl = withShirt();
    pick(1);
    add(shirt());
    ASSERT_EQ(choosers, 1);
    EXPECT_EQ(shownRows, (std::vector<std::string>{"Red_M \u20b9400.00 3", "Red_L \u20b9450.00 0", "Blue_M \u20b9400.00 5"}));
    EXPECT_TRUE(firstCurrent);
    ASSERT_EQ(cart().size(), 1u);
    EXPECT_EQ(cart()[0].product.name, "Shirt (Red_L)");
    EXPECT_EQ(cart()[0].optionId, -12);
    EXPECT_EQ(cart()[0].optionName, "Red_L");
    EXPECT_DOUBLE_EQ(cart()[0].unitPrice, 450.0);

    struct Step {
        int downs;
        std::vector<std::pair<std::string, double>> lines;  // shown name, quantity
    };
    const std::vector<Step> steps = {
        {1, {{"Shirt (Red_L)", 2}}},                                  // the same option: its line
        {0, {{"Shirt (Red_L)", 2}, {"Shirt (Red_M)", 1}}},            // another option: a line of its own
        {2, {{"Shirt (Red_L)", 2}, {"Shirt (Red_M)", 1}, {"Shirt (Blue_M)", 1}}},
    };
    for (const Step &s : steps) {
        pick(s.downs);
        add(shirt());
        std::vector<std::pair<std::string, double>> lines;
        for (const CartLine &l : cart()) lines.emplace_back(l.product.name, l.qty);
        EXPECT_EQ(lines, s.lines) << s.downs;
    }
    // An option without a price of its own (none or 0) sells at the product's.
    EXPECT_DOUBLE_EQ(cart()[1].unitPrice, 400.0);
    EXPECT_DOUBLE_EQ(cart()[2].unitPrice, 400.0);
    // A plain product is never asked about.
    ctl.addProductToCart(ctl.products()[1]);
    EXPECT_EQ(cart().size(), 4u);
    EXPECT_FALSE(cart()[3].optionId);
    EXPECT_EQ(choosers, 4);
}

TEST_F(PosOptionEntryTest, EscAddsNothingAndGivesTheScanFieldBack) {
    auto &ctl = withShirt();
    ctl.onSearchChanged("8901000000040");
    const int focusBefore = ctl.scanFocusGeneration();
    pick(1, true);
    add(shirt());
    EXPECT_EQ(choosers, 1);
    EXPECT_TRUE(cart().empty());
    EXPECT_EQ(ctl.scanController(), "");
    EXPECT_GT(ctl.scanFocusGeneration(), focusBefore);
}

TEST_F(PosOptionEntryTest, AProductFlaggedWithOptionsButWithoutAnySellsAsItIsAndAFailedReadSaysSo) {
    auto &ctl = withShirt();
    fakes.catalog->options[40].clear();
    add(shirt());
    EXPECT_EQ(fakes.messages->dialogs, 0);
    ASSERT_EQ(cart().size(), 1u);
    EXPECT_EQ(cart()[0].product.name, "Shirt");
    EXPECT_FALSE(cart()[0].optionId);

    ctl.clearCart();
    fakes.catalog->failOptions = "disk I/O error";
    add(shirt());
    EXPECT_TRUE(cart().empty());
    ASSERT_FALSE(fakes.messages->bars.empty());
    EXPECT_EQ(fakes.messages->bars.back().text, "Could not read the options of Shirt: disk I/O error");
}

// A second product with options while a chooser is open (a second scan landing meanwhile)
// opens no chooser over it: it waits its turn and is asked next, in order, once the first
// is answered.
TEST_F(PosOptionEntryTest, ARequestWhileTheChooserIsOpenIsAskedAfterIt) {
    withShirt();
    std::vector<QPointer<PosOptionChooserDialog>> shown;
    fakes.messages->onDialog = [&shown](QDialog *d, RouteOptions) -> QCoro::Task<std::optional<int>> {
        auto *chooser = dynamic_cast<PosOptionChooserDialog *>(d);
        if (!chooser) co_return std::nullopt;
        shown.emplace_back(chooser);
        const int code = co_await qCoro(chooser, &QDialog::finished);
        co_return code;
    };
    const auto answer = [&](size_t at, int downs) {
        ASSERT_LT(at, shown.size());
        ASSERT_TRUE(shown[at]);
        for (int i = 0; i < downs; ++i) QTest::keyClick(shown[at]->table(), Qt::Key_Down);
        QTest::keyClick(shown[at]->table(), Qt::Key_Return);
        QCoreApplication::processEvents();
    };

    add(shirt());
    ASSERT_EQ(shown.size(), 1u);
    add(shirt());
    add(shirt());
    EXPECT_EQ(shown.size(), 1u) << "one chooser at a time";
    EXPECT_TRUE(cart().empty());

    answer(0, 1);
    ASSERT_EQ(cart().size(), 1u);
    EXPECT_EQ(cart()[0].optionName, "Red_L");
    ASSERT_EQ(shown.size(), 2u) << "the waiting request is asked next";
    answer(1, 2);
    ASSERT_EQ(shown.size(), 3u);
    QTest::keyClick(shown[2]->table(), Qt::Key_Escape);
    QCoreApplication::processEvents();
    std::vector<std::string> lines;
    for (const CartLine &l : cart()) lines.push_back(l.product.name);
    EXPECT_EQ(lines, (std::vector<std::string>{"Shirt (Red_L)", "Shirt (Blue_M)"}));

    // With none waiting, the next product is asked at once.
    add(shirt());
    EXPECT_EQ(shown.size(), 4u);
    answer(3, 0);
    EXPECT_EQ(cart().size(), 3u);
}

// The option travels on the sale's line, the printed invoice and through a held bill and
// an estimate: resumed from the catalog's product or from a stand-in, the line is the
// same option's.
TEST_F(PosOptionEntryTest, TheOptionTravelsOnTheSaleLineAndThroughHoldAndEstimate) {
    withShirt();
    pick(1);
    add(shirt());
    add(c().products()[1]);
    ASSERT_EQ(cart().size(), 2u);

    const Json sold = pos_sale_payload::itemOf(cart()[0]);
    EXPECT_EQ(sold["product_id"], 40);
    EXPECT_EQ(sold["option_id"], -12);
    EXPECT_EQ(sold["option_name"], "Red_L");
    EXPECT_EQ(sold["name"], "Shirt (Red_L)");
    EXPECT_FALSE(pos_sale_payload::itemOf(cart()[1]).contains("option_id"));
    EXPECT_EQ(pos_sale_invoice::invoiceLineOf(cart()[0]).name, "Shirt (Red_L)");  // the printed line

    const Json doc = pos_cart_document::document(cart());
    EXPECT_FALSE(doc[1].contains("option_id"));
    const LocalProduct catalogShirt = shirt();
    using Read = std::function<CartLine(const Json &, const LocalProduct *)>;
    const std::vector<std::pair<const char *, Read>> reads = {
        {"held", [](const Json &o, const LocalProduct *p) { return pos_hold_rules::resumedLine(o, p, kStore); }},
        {"estimate", [](const Json &o, const LocalProduct *p) { return pos_estimate_rules::loadedLine(o, p, kStore); }},
    };
    for (const auto &[name, read] : reads) {
        for (const LocalProduct *from : {&catalogShirt, static_cast<const LocalProduct *>(nullptr)}) {
            const CartLine back = read(doc[0], from);
            EXPECT_EQ(back.optionId, -12) << name;
            EXPECT_EQ(back.optionName, "Red_L") << name;
            EXPECT_EQ(back.product.name, "Shirt (Red_L)") << name << (from ? " catalog" : " stand-in");
            EXPECT_DOUBLE_EQ(back.unitPrice, 450.0) << name;
            EXPECT_EQ(pos_sale_payload::itemOf(back)["option_id"], -12) << name;
        }
        EXPECT_FALSE(read(doc[1], nullptr).optionId) << name;
    }
}

} // namespace pos_option_entry_test
