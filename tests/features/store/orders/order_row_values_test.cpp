// What a row of the orders table reads of an order, the saved column choice and the
// dashboard address of the row's Action.
#include "features/store/orders/order_row_values.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <functional>

namespace order_row_values_test {

using namespace order_table;

namespace {

Json parse(const char *text) { return Json::parse(text); }

} // namespace

// Each case pairs an order with its own check, since different fields matter in each. Together
// they show which field wins when several are present and what a cell shows when none is.
TEST(OrderRowValues, ReadsTheCellValuesWithTheirFallbacks) {
    struct Case {
        const char *order;
        std::function<void(const OrderRowValues &)> check;
    };
    const std::vector<Case> cases = {
        {R"({})",
         [](const OrderRowValues &v) {
             // An empty order must still give a complete row, so each of these is the fallback for
             // a missing field.
             EXPECT_EQ(v.statusText, "Placed");
             EXPECT_EQ(v.channelText, "POS");
             EXPECT_EQ(v.customerName, "Walk-in");
             EXPECT_EQ(v.itemCount, 0);
             EXPECT_FALSE(v.websiteOrderId);
             EXPECT_FALSE(v.homeDelivery);
             EXPECT_TRUE(v.timeText.isEmpty());
             EXPECT_EQ(v.creatorText, QStringLiteral("\u2014"));
         }},
        {R"({"status":"Created","items":[{},{}],"product_count":9})",
         [](const OrderRowValues &v) {
             EXPECT_TRUE(v.created);
             EXPECT_EQ(v.itemCount, 2);  // the list wins over the count
         }},
        {R"({"product_count":"3","grand_total":" 1250.50 ","amount_pending":"x"})",
         [](const OrderRowValues &v) {
             EXPECT_EQ(v.itemCount, 3);
             // Amounts may be text with blanks around them; " 1250.50 " reads as 1250.5.
             EXPECT_DOUBLE_EQ(v.grandTotal, 1250.5);
             EXPECT_DOUBLE_EQ(v.amountPaid, 1250.5);  // paid falls back to the total
             EXPECT_DOUBLE_EQ(v.amountPending, 0);    // a word is no amount
             // With neither a subtotal nor a summary in the order, the subtotal falls back to the
             // grand total.
             EXPECT_DOUBLE_EQ(v.subtotal, 1250.5);
         }},
        {R"({"total":80,"subtotal":70,"summary":{"taxable":60,"order_weight":2.5,"packaging_cost":5}})",
         [](const OrderRowValues &v) {
             // Here "total" is used because there is no grand_total. The summary's taxable 60 then
             // wins over the order's own subtotal of 70.
             EXPECT_DOUBLE_EQ(v.grandTotal, 80);
             EXPECT_DOUBLE_EQ(v.subtotal, 60);
             EXPECT_DOUBLE_EQ(v.weight, 2.5);
             EXPECT_DOUBLE_EQ(v.packaging, 5);
         }},
        {R"({"payments":[{"method":"CASH","amount":5},"UPI"],"payment_method":"COD"})",
         [](const OrderRowValues &v) { EXPECT_EQ(v.paymentMethodText, "CASH+UPI"); }},
        {R"({"payments":[],"payment_method":"COD"})",
         [](const OrderRowValues &v) { EXPECT_EQ(v.paymentMethodText, "COD"); }},
        {R"({"checkout_type":"online","created_by_label":"Counter 1"})",
         [](const OrderRowValues &v) { EXPECT_FALSE(v.posChannel); }},
        {R"({"chackout_type_1":"pos","creator_name":"Ravi"})",
         [](const OrderRowValues &v) {
             // The channel is read from the key spelled exactly as in this order, so correcting
             // the spelling on one side alone would break the reading.
             EXPECT_TRUE(v.posChannel);
             EXPECT_EQ(v.creatorText, "Ravi");
         }},
        {R"({"id":-5,"website_order_id":"abc","pos_bill_id":"12-5","client_uuid":"u"})",
         [](const OrderRowValues &v) {
             // Guards the dereference below. A fatal failure leaves only this lambda, so the
             // remaining cases still run.
             ASSERT_TRUE(v.websiteOrderId);
             EXPECT_EQ(*v.websiteOrderId, "abc");
             // Here pos_bill_id wins over client_uuid, the reverse of the order in which
             // detailKeys() picks the local key for the reprint.
             EXPECT_EQ(v.localBillKey, "12-5");
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.order);
        c.check(OrderRowValues::from(parse(c.order)));
    }
}

TEST(OrderRowValues, HomeDeliveryOnlyForTheNumberTwoOrTheMethodTextTwo) {
    // The text "2" counts for delivery_method but not for delivery_type. When a method is present
    // it decides alone, so method 1 with type 2 is no home delivery.
    const std::vector<std::pair<const char *, bool>> cases = {
        {R"({"delivery_method":2})", true},
        {R"({"delivery_method":2.0})", true},
        {R"({"delivery_method":"2"})", true},
        {R"({"delivery_type":2})", true},
        {R"({"delivery_type":"2"})", false},
        {R"({"delivery_method":"Home Delivery"})", false},
        {R"({"delivery_method":1,"delivery_type":2})", false},
        {R"({"checkout_type":"online"})", false},
    };
    for (const auto &[order, home] : cases) EXPECT_EQ(OrderRowValues::from(parse(order)).homeDelivery, home) << order;
}

TEST(OrderRowValues, TimeTextIsLocalTwelveHourWithoutTheYear) {
    // Local time without an offset, so 14:30 reads back as 02:30 PM in whatever zone the test
    // runs.
    const QDateTime at(QDate(2025, 3, 5), QTime(14, 30));
    Json o = Json::object();
    o["created_at"] = at.toString(Qt::ISODate).toStdString();
    EXPECT_EQ(OrderRowValues::from(o).timeText, "05 Mar, 02:30 PM");
    o["updated_at"] = "not a time";
    // An updated_at that cannot be read does not blank the cell; the time of created_at stays.
    EXPECT_EQ(OrderRowValues::from(o).timeText, "05 Mar, 02:30 PM");
}

TEST(OrderRowValues, CellTexts) {
    EXPECT_EQ(money(1250.5), QStringLiteral("\u20B91250.50"));
    // Amounts have two decimals and no grouping separators, however large they are.
    EXPECT_EQ(money(1234567), QStringLiteral("\u20B91234567.00"));
    EXPECT_EQ(itemCountText(1, 0), "1 Item");
    EXPECT_EQ(itemCountText(0, 0), "0 Items");
    // The weight is added in brackets with two decimals; the weight of 0 in the lines above adds
    // nothing.
    EXPECT_EQ(itemCountText(2, 2.5), "2 Items (2.50 K.G.)");
    EXPECT_EQ(capitalised("POS"), "Pos");
    // The status is matched whatever its letter case. The colours are written as 0xAARRGGBB, so
    // the leading FF makes them opaque.
    EXPECT_EQ(statusInk("Created"), 0xFFD32F2Fu);
    EXPECT_EQ(statusInk("completed"), 0xFF388E3Cu);
    EXPECT_EQ(statusInk("SHIPPED"), 0xFF1565C0u);
    EXPECT_EQ(statusInk("hold"), 0xFFEF6C00u);
    EXPECT_EQ(statusInk("returned"), 0xFF424242u);
}

TEST(OrderVisibleCols, StoredChoiceDecodes) {
    const std::vector<QString> defaults = defaultVisibleCols();
    ASSERT_EQ(defaults.size(), 11u);
    struct Case {
        std::optional<std::string> stored;
        std::optional<std::vector<QString>> expected;
    };
    // A missing or empty setting means the defaults, but "[]" is a real choice of no columns.
    // Unknown names are dropped, Delivery_Method is turned into Shipping_Type, and a repeated name
    // is kept once. Text that is not a JSON array gives no value at all, so callers can tell it
    // from an empty choice.
    const std::vector<Case> cases = {
        {std::nullopt, defaults},
        {"", defaults},
        {R"(["Delivery_Method","Nope"])", std::vector<QString>{"Shipping_Type"}},
        {"[]", std::vector<QString>{}},
        {R"(["Creator","Type","Type"])", std::vector<QString>{"Creator", "Type"}},
        {"{", std::nullopt},
        {R"({"a":1})", std::nullopt},
        {R"("Type")", std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.stored.value_or("<none>"));
        EXPECT_EQ(decodeVisibleCols(c.stored), c.expected);
    }
    // The columns are written in the order given, as the kind of JSON array that decodeVisibleCols
    // reads.
    EXPECT_EQ(encodeVisibleCols({"Type", "Creator"}), R"(["Type","Creator"])");
}

TEST(OrderActionUrl, NamesTheOrderOnTheStoreDashboard) {
    // The order number is needed twice, as the search text and as action_order, and the base
    // address's trailing slash must not be doubled.
    EXPECT_EQ(orderActionUrl("http://shop.test/", 42, "9001"),
              "http://shop.test/StoreDashboard/42/Orders?page=1&take=10&operator=equals&search=9001&col=Order_Id"
              "&action_order=9001");
}

} // namespace order_row_values_test
