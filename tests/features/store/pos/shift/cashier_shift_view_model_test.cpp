/*
 * Checks how the close dialog's figures and texts are worked out from the server's summary,
 * without a server, database or widget. The first tests feed JSON values and typed text to the
 * formatting helpers. The later ones build a close model from a summary, the opening cash and a
 * count of open floor bills, then read back its rows, expected cash, difference line and note.
 * Each test makes its own data, so they can run in any order.
 */
#include "features/store/pos/shift/cashier_shift_view_model.h"

#include <gtest/gtest.h>

namespace cashier_shift_view_model_test {

using cashier_shift_detail::Row;
namespace detail = cashier_shift_detail;

namespace {
// Keeps the display order, so comparing the whole list catches a missing, extra or moved row.
std::vector<std::string> labels(const CashierShiftCloseModel &m) {
    std::vector<std::string> out;
    for (const auto &r : m.rows()) out.push_back(r.label.toStdString());
    return out;
}
std::string valueOf(const CashierShiftCloseModel &m, const QString &label) {
    for (const auto &r : m.rows())
        if (r.label == label) return r.value.toStdString();
    return "<none>";
}
} // namespace

TEST(CashierShiftTexts, MoneyAndTypedAmounts) {
    EXPECT_EQ(detail::inr(1234.5), "₹1234.50");
    EXPECT_EQ(detail::inr(Json(1234.5)), "₹1234.50");
    EXPECT_EQ(detail::inr(Json(1500)), "₹1500.00");
    EXPECT_EQ(detail::inr(Json("120.5")), "₹120.50");
    // Text that is no number, null and booleans all count as zero, while a numeric string such as
    // "120.5" is read.
    EXPECT_EQ(detail::inr(Json("abc")), "₹0.00");
    EXPECT_EQ(detail::inr(Json()), "₹0.00");
    EXPECT_EQ(detail::inr(Json(true)), "₹0.00");
    EXPECT_EQ(detail::inr(-20.0), "₹-20.00");
    // 0.125 is exact in binary, so this is a true tie: it must round up to 0.13, where rounding
    // half to even would give 0.12.
    EXPECT_EQ(detail::inr(0.125), "₹0.13");

    struct Case {
        const char *typed;
        double value;
    } cases[] = {{"1,500", 1500}, {" 12.5 ", 12.5}, {"1,23,456.75", 123456.75}, {"-5", -5},
                 {"abc", 0},      {"", 0},          {"12abc", 0},             {"nan", 0}};
    // Commas are dropped wherever they stand, so 1,23,456.75 is 123456.75. Input that is not a
    // number as a whole is zero: "12abc" does not become 12.
    for (const auto &c : cases) EXPECT_DOUBLE_EQ(detail::readAmount(QString::fromUtf8(c.typed)), c.value) << c.typed;

    // The chip shows decimals just when the amount is not whole.
    EXPECT_EQ(detail::chipAmount(1700), "1700");
    EXPECT_EQ(detail::chipAmount(1700.5), "1700.50");
    EXPECT_EQ(detail::chipAmount(0), "0");
}

TEST(CashierShiftTexts, OtherMethodRows) {
    Json summary = Json::parse(R"({"other_methods":[
        {"method":"  Paytm  ","amount":"120.5"}, {"method":"  ","amount":9}, "junk", {"amount":4},
        {"method":"Sodexo","amount":null}]})");
    // A blank name drops its entry, a missing name becomes "Custom", an entry that is no object is
    // skipped, and a null amount shows as zero.
    const std::vector<Row> expected = {{"Paytm", "₹120.50"}, {"Custom", "₹4.00"}, {"Sodexo", "₹0.00"}};
    EXPECT_EQ(detail::otherMethodRows(summary), expected);
    EXPECT_TRUE(detail::hasNamedOtherMethods(summary));
    EXPECT_FALSE(detail::hasNamedOtherMethods(Json::parse(R"({"other_methods":[]})")));
    EXPECT_FALSE(detail::hasNamedOtherMethods(Json::parse(R"({"other_methods":{"method":"x"}})")));
    EXPECT_TRUE(detail::otherMethodRows(Json()).empty());
}

TEST(CashierShiftCloseModel, RowsInOrderWithTheServersExpectedCash) {
    Json summary = Json::parse(R"({"orders_count":4,"total_cash_sales":300,"total_upi_sales":"50",
        "total_card_sales":20.5,"total_wallet_sales":10,"expected_cash":790})");
    // Opening 500 plus cash sales 300 would be 800; the server's 790 differs on purpose to show
    // that its figure wins.
    CashierShiftCloseModel m(summary, 500, 0);
    const std::vector<std::string> order = {"Orders",     "Cash sales",   "UPI sales",    "Card sales",
                                            "Wallet / CC", "Opening cash", "Expected cash"};
    EXPECT_EQ(labels(m), order);
    EXPECT_EQ(valueOf(m, "Orders"), "4");
    EXPECT_EQ(valueOf(m, "UPI sales"), "₹50.00");
    EXPECT_EQ(valueOf(m, "Opening cash"), "₹500.00");
    EXPECT_EQ(valueOf(m, "Expected cash"), "₹790.00");
    EXPECT_DOUBLE_EQ(m.expectedCash(), 790);
    EXPECT_EQ(m.initialCountedText(), "790.00");
    EXPECT_FALSE(m.holdsNote());

    // Without the server's figure: opening plus cash sales; missing values are zeros.
    CashierShiftCloseModel bare(Json::parse(R"({"total_cash_sales":120.25})"), 500, 0);
    EXPECT_DOUBLE_EQ(bare.expectedCash(), 620.25);
    CashierShiftCloseModel empty(nullptr, 100, 0);
    EXPECT_DOUBLE_EQ(empty.expectedCash(), 100);
    EXPECT_EQ(valueOf(empty, "Orders"), "0");
    EXPECT_EQ(valueOf(empty, "Cash sales"), "₹0.00");
}

TEST(CashierShiftCloseModel, OtherCustomRowOnlyWithoutNamedMethods) {
    struct Case {
        const char *summary;
        std::vector<std::string> extra;  // rows between "Card sales" and "Wallet / CC"
    } cases[] = {
        {R"({"other_methods":[{"method":"  Paytm ","amount":35}],"total_other_sales":35})", {"Paytm"}},
        {R"({"other_methods":[{"method":"  ","amount":35}],"total_other_sales":35})", {}},
        {R"({"other_methods":[],"total_other_sales":35})", {"Other / Custom"}},
        {R"({"total_other_sales":0.004})", {}},
        {R"({"total_other_sales":0.006})", {"Other / Custom"}},
    };
    for (const auto &c : cases) {
        CashierShiftCloseModel m(Json::parse(c.summary), 0, 0);
        auto all = labels(m);
        // Four fixed rows stand before the extra ones and three after, so the slice holds what
        // lies between. It relies on at least seven rows being there.
        std::vector<std::string> extra(all.begin() + 4, all.end() - 3);
        EXPECT_EQ(extra, c.extra) << c.summary;
    }
}

TEST(CashierShiftCloseModel, DifferenceLine) {
    // Expected cash comes from the summary, so the opening 500 has no effect on the differences.
    CashierShiftCloseModel m(Json::parse(R"({"expected_cash":1700})"), 500, 0);
    struct Case {
        const char *typed;
        CashierShiftCloseModel::Verdict verdict;
        const char *text;
        QColor colour;
    } cases[] = {
        {"1700.00", CashierShiftCloseModel::Verdict::matched, "Difference: ₹0.00 (Matched)", cashier_shift_colors::darkBlue()},
        {"1700.004", CashierShiftCloseModel::Verdict::matched, "Difference: ₹0.00 (Matched)", cashier_shift_colors::darkBlue()},
        {"1699.996", CashierShiftCloseModel::Verdict::matched, "Difference: ₹0.00 (Matched)", cashier_shift_colors::darkBlue()},
        {"1699.99", CashierShiftCloseModel::Verdict::shortage, "Difference: ₹-0.01 (Shortage)", cashier_shift_colors::red()},
        {"1,710", CashierShiftCloseModel::Verdict::excess, "Difference: ₹10.00 (Excess)", cashier_shift_colors::green()},
        {"abc", CashierShiftCloseModel::Verdict::shortage, "Difference: ₹-1700.00 (Shortage)", cashier_shift_colors::red()},
    };
    // The verdict follows the difference rounded to two decimals: 1699.996 is off by 0.004 and
    // matches, 1699.99 is off by 0.01 and is short. "abc" reads as zero, which makes the whole
    // 1700 missing.
    for (const auto &c : cases) {
        const auto d = m.difference(QString::fromUtf8(c.typed));
        EXPECT_EQ(d.verdict, c.verdict) << c.typed;
        EXPECT_EQ(d.text.toStdString(), c.text) << c.typed;
        EXPECT_EQ(d.colour, c.colour) << c.typed;
    }
}

TEST(CashierShiftCloseModel, OpenFloorHoldsNote) {
    CashierShiftCloseModel m(Json::object(), 0, 2);
    ASSERT_TRUE(m.holdsNote());
    EXPECT_EQ(m.holdsNote()->toStdString(),
              "2 open floor bill(s) — not counted in drawer cash. You can still close.");
    EXPECT_FALSE(CashierShiftCloseModel(Json::object(), 0, 0).holdsNote());
}

} // namespace cashier_shift_view_model_test
