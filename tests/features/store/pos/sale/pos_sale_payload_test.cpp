// The "pos.create" record of a placed sale: key order, reals that stay reals, the keys
// left out when their condition fails, the reduced address maps and the item object.
#include "features/store/pos/bill/pos_sale_model.h"
#include "features/store/pos/sale/pos_sale_payload.h"

#include <gtest/gtest.h>

namespace pos_sale_payload_test {

namespace {

// The tax fields keep their defaults, so a product made here is untaxed until a test sets a rate
// or mode.
LocalProduct product(int64_t id, std::string name) {
    LocalProduct p;
    p.id = id;
    p.storeId = 7;
    p.name = std::move(name);
    return p;
}

CartLine line(int64_t id, std::string name, double price, double qty) {
    CartLine l;
    l.product = product(id, std::move(name));
    l.unitPrice = price;
    l.qty = qty;
    return l;
}

// Returns the keys in the order the object iterates them. The order checks below rest on Json
// keeping the order of insertion.
std::vector<std::string> keysOf(const Json &j) {
    std::vector<std::string> keys;
    for (auto it = j.begin(); it != j.end(); ++it) keys.push_back(it.key());
    return keys;
}

// A walk-in retail bill of 100: a line of 100, a line of quantity 0, a typed Custom split,
// a split of 0 and cash.
struct RetailBill {
    PosSaleModel bill;
    pos_sale_payload::SaleFields fields;
    RetailBill() {
        bill.cart.push_back(line(1, "Rice 5kg", 100, 1));
        // A quantity of 0 would make the effective price a division by zero. The golden text
        // expects the unit price of 50.0 there instead, with a total and discount of 0.0 despite
        // the 10 percent.
        CartLine zero = line(2, "Dal 1kg", 50, 0);
        zero.discountPercent = 10;
        bill.cart.push_back(zero);
        // The amounts add up to the bill: 60 + 0 + 40 = 100. The split of 0 is there to be left
        // out of the record, and the Custom one to be sent under its typed name.
        bill.paymentSplits = {PaymentSplit{"Custom", 60, "Paytm"}, PaymentSplit{"UPI", 0, ""},
                              PaymentSplit{"CASH", 40, ""}};
        fields.billNumber = "7-3";
        fields.saleChannel = "retail";
        Json store = Json::object();
        store["id"] = 55;
        store["name"] = "Buyer Mart";
        fields.buyerStore = store;  // not sent on a retail sale
        // Blank input counts as missing once trimmed: the GSTIN key is left out, the customer
        // becomes "Walk-in Customer" and the reduced address has no phone key. The order note
        // below keeps its text but loses the outer spaces.
        fields.buyerGstin = "   ";
        fields.customerName = "  ";
        fields.phone = "";
        fields.orderNote = "  ring twice ";
        fields.createdAt = "2026-03-07T14:05:09.123";
    }
};

// The record is compared as one text, so a moved key, an extra key or a real written as an integer
// breaks the test. Any intended change to the record has to be made in this text as well.
TEST(PosSalePayload, GoldenWalkInRetailSale) {
    RetailBill b;
    const Json p = pos_sale_payload::buildPosCreate(b.bill, b.fields);
    // Billing, customer and delivery all use this one map, because the bill has no address of its
    // own and the delivery is the same as billing.
    const std::string reduced =
        R"({"name":"Walk-in Customer","country":"India","country_code":"IN","dialing_code":"91","state":"Madhya Pradesh","state_code":"MP"})";
    // The same list appears under "payment" and again under "payments". The single "method" is the
    // first split's own name, "Custom", while the list carries the typed name.
    const std::string splits = R"([{"method":"Paytm","amount":60.0},{"method":"CASH","amount":40.0}])";
    const std::string expected =
        R"({"client_uuid":"7-3","pos_bill_id":"7-3","invoice_origin":"windows","sale_type":1,"delivery_type":1,)"
        R"("checkout_channel":"retail","sale_channel":"retail","auto_import":false,)"
        R"("billing_address":)" + reduced + R"(,"customer_address":)" + reduced + R"(,"delivery_address":)" + reduced +
        R"(,"same_as_billing":true,"mark_as_delivered":true,)"
        R"("customer":{"id":null,"name":"Walk-in Customer","phone":""},)"
        R"("payment":{"method":"Custom","splits":)" + splits +
        R"(,"advance_amount":100.0,"wallet_amount":0.0,"cc_amount":0.0,"cod_amount":0.0},)"
        R"("Wallet":{"GIFT_WALLET":0,"GIFT_AMOUNT":0.0,"CC_WALLET":0,"CC_AMOUNT":0.0},)"
        R"("payments":)" + splits + R"(,"advance":100.0,"full_advance":true,"order_note":"ring twice",)"
        R"("items":[)"
        R"({"product_id":1,"name":"Rice 5kg","price":100.0,"effective_price":100.0,"qty":1.0,"discount_percent":0.0,)"
        R"("discount_amount":0.0,"discount":0.0,"tax_id":null,"tax_rate":0.0,"tax_mode":0,"tax_type":"none",)"
        R"("tax_amount":0.0,"taxable_amount":100.0,"total":100.0},)"
        R"({"product_id":2,"name":"Dal 1kg","price":50.0,"effective_price":50.0,"qty":0.0,"discount_percent":10.0,)"
        R"("discount_amount":0.0,"discount":0.0,"tax_id":null,"tax_rate":0.0,"tax_mode":0,"tax_type":"none",)"
        R"("tax_amount":0.0,"taxable_amount":0.0,"total":0.0}],)"
        R"("summary":{"total_price":100.0,"discount":0.0,"taxable":100.0,"tax":0.0,"packaging_cost":0.0,)"
        R"("delivery_charges":0.0,"round_off":0.0,"total_payable":100.0,"net_payable":100.0,"wallet_used":0.0,)"
        R"("cc_credit":0.0,"paid_now":100.0},)"
        R"("created_at":"2026-03-07T14:05:09.123"})";
    EXPECT_EQ(p.dump(), expected);
}

// Turns on every optional part at once to fix where each key stands, then sets the ids to 0 and
// drops the buyer store to show that the keys disappear altogether and are not sent as null.
TEST(PosSalePayload, ConditionalKeysComeInTheirPlaces) {
    RetailBill b;
    b.fields.saleChannel = "wholesale";
    b.fields.cashierShiftId = 11;
    b.fields.handshakeId = 41;
    b.fields.buyerGstin = " 23ABCDE1234F1Z5 ";
    // The id is text and there is no name. The id must pass through without conversion, and the
    // missing name is sent as null because the buyer store itself is present.
    Json noName = Json::object();
    noName["id"] = "55";
    b.fields.buyerStore = noName;
    const Json p = pos_sale_payload::buildPosCreate(b.bill, b.fields);
    EXPECT_EQ(keysOf(p), (std::vector<std::string>{
                             "client_uuid", "pos_bill_id", "invoice_origin", "cashier_shift_id", "sale_type",
                             "delivery_type", "checkout_channel", "sale_channel", "handshake_id", "buyer_store_id",
                             "buyer_store_name", "buyer_gstin", "auto_import", "billing_address", "customer_address",
                             "delivery_address", "same_as_billing", "mark_as_delivered", "customer", "payment",
                             "Wallet", "payments", "advance", "full_advance", "order_note", "items", "summary",
                             "created_at"}));
    EXPECT_EQ(p["cashier_shift_id"], 11);
    // The handshake id is sent twice, here and as the last key of "payment". Both depend on the
    // same condition, so they appear and vanish together.
    EXPECT_EQ(p["handshake_id"], 41);
    EXPECT_EQ(p["buyer_store_id"], "55");  // as the buyer store holds it
    EXPECT_TRUE(p["buyer_store_name"].is_null());
    EXPECT_EQ(p["buyer_gstin"], "23ABCDE1234F1Z5");
    EXPECT_EQ(keysOf(p["payment"]), (std::vector<std::string>{"method", "splits", "advance_amount", "wallet_amount",
                                                              "cc_amount", "cod_amount", "handshake_id"}));

    // A shift or handshake id of 0, and a wholesale sale without a buyer store.
    b.fields.cashierShiftId = 0;
    b.fields.handshakeId = 0;
    b.fields.buyerStore.reset();
    const Json q = pos_sale_payload::buildPosCreate(b.bill, b.fields);
    for (const char *key : {"cashier_shift_id", "handshake_id", "buyer_store_id", "buyer_store_name"})
        EXPECT_FALSE(q.contains(key)) << key;
    EXPECT_FALSE(q["payment"].contains("handshake_id"));
}

TEST(PosSalePayload, AddressMaps) {
    RetailBill b;
    b.fields.customerName = " Asha ";
    b.fields.phone = " 9800000010 ";
    // A state alone does not make an address count as filled in. The billing address still gets
    // the reduced map, now with the state from the bill.
    b.bill.billingAddress.state = "Goa";
    b.bill.billingAddress.stateCode = "GA";
    // Empty billing, same as billing: the reduced map everywhere, with the phone.
    Json p = pos_sale_payload::buildPosCreate(b.bill, b.fields);
    EXPECT_EQ(p["billing_address"].dump(),
              R"({"name":"Asha","phone":"9800000010","country":"India","country_code":"IN","dialing_code":"91","state":"Goa","state_code":"GA"})");
    EXPECT_EQ(p["delivery_address"], p["billing_address"]);
    EXPECT_EQ(p["customer"].dump(), R"({"id":null,"name":"Asha","phone":"9800000010"})");

    // A delivery address of its own, not same as billing.
    b.fields.sameAsBilling = false;
    b.bill.deliveryAddress.name = "Ravi";
    b.bill.deliveryAddress.lineOne = "12 MG Road";
    b.bill.deliveryAddress.city = "Indore";
    b.bill.deliveryAddress.pincode = "452001";
    p = pos_sale_payload::buildPosCreate(b.bill, b.fields);
    EXPECT_EQ(p["delivery_address"], b.bill.deliveryAddress.toMap());
    // The customer address follows billing even when the goods go elsewhere.
    EXPECT_EQ(p["customer_address"], p["billing_address"]);

    // An empty delivery address falls back to the billing map; same as billing ignores it.
    b.bill.billingAddress.name = "Asha K";
    b.bill.billingAddress.city = "Panaji";
    b.bill.deliveryAddress = PosAddressModel{};
    p = pos_sale_payload::buildPosCreate(b.bill, b.fields);
    EXPECT_EQ(p["billing_address"], b.bill.billingAddress.toMap());
    EXPECT_EQ(p["delivery_address"], p["billing_address"]);
    b.fields.sameAsBilling = true;
    // Filled in on purpose: the same-as-billing flag must win over a usable delivery address.
    b.bill.deliveryAddress.name = "Not sent";
    b.bill.deliveryAddress.city = "Elsewhere";
    p = pos_sale_payload::buildPosCreate(b.bill, b.fields);
    EXPECT_EQ(p["delivery_address"], b.bill.billingAddress.toMap());

    // A customer matched offline has no id; a registered one sends its id.
    PosCustomerData customer;
    customer.name = "Asha";
    b.bill.customer = customer;
    EXPECT_TRUE(pos_sale_payload::buildPosCreate(b.bill, b.fields)["customer"]["id"].is_null());
    customer.id = 5;
    b.bill.customer = customer;
    EXPECT_EQ(pos_sale_payload::buildPosCreate(b.bill, b.fields)["customer"]["id"], 5);
}

// The typed name replaces the method only for "Custom", and only if something was typed. Amounts
// are kept when they are above 0.005: exactly 0.005 is dropped, while 0.006 is sent as it is,
// without rounding.
TEST(PosSalePayload, PaymentMethodsAndSplits) {
    EXPECT_EQ(pos_sale_payload::sentMethod({"Custom", 5, "Paytm"}), "Paytm");
    EXPECT_EQ(pos_sale_payload::sentMethod({"Custom", 5, ""}), "Custom");
    EXPECT_EQ(pos_sale_payload::sentMethod({"UPI", 5, "ignored"}), "UPI");
    // Half a paisa is not a payment.
    EXPECT_EQ(pos_sale_payload::sentSplits({{"CASH", 0.005, ""}, {"CARD", 0.006, ""}}).dump(),
              R"([{"method":"CARD","amount":0.006}])");

    RetailBill b;
    // Without any split the method falls back to "CASH", and both lists are sent empty instead of
    // being left out.
    b.bill.paymentSplits.clear();
    const Json p = pos_sale_payload::buildPosCreate(b.bill, b.fields);
    EXPECT_EQ(p["payment"]["method"], "CASH");
    EXPECT_EQ(p["payment"]["splits"], Json::array());
    EXPECT_EQ(p["payments"], Json::array());
}

// A line's own rate and mode each override the product's, independently of one another. In the
// last case the rate of 12 comes from the line and the mode 0 from the product, so the tax type is
// "none" although a rate is present.
TEST(PosSalePayload, ItemTaxAndEffectivePrice) {
    struct Case {
        std::optional<double> lineRate;
        std::optional<int> lineMode;
        std::optional<double> productRate;
        int productMode;
        double rate;
        int mode;
        const char *type;
    };
    // Mode 1 gives "included" only with a rate above zero, mode 2 gives "excluded" even at 0, and
    // mode 0 gives "none". A rate missing from both the line and the product is sent as 0.0.
    const std::vector<Case> cases = {
        {std::nullopt, std::nullopt, 5.0, 1, 5.0, 1, "included"},
        {std::nullopt, std::nullopt, 0.0, 1, 0.0, 1, "none"},       // inclusive without a rate
        {18.0, 2, std::nullopt, 0, 18.0, 2, "excluded"},
        {std::nullopt, 2, std::nullopt, 0, 0.0, 2, "excluded"},     // exclusive even at 0
        {12.0, std::nullopt, 5.0, 0, 12.0, 0, "none"},
    };
    for (const Case &t : cases) {
        CartLine l = line(3, "Oil", 200, 2);
        l.taxRate = t.lineRate;
        l.taxModeOverride = t.lineMode;
        l.product.taxRate = t.productRate;
        l.product.taxMode = t.productMode;
        l.taxId = 9;
        // The discount is for the whole line, so it is taken off before dividing by the quantity.
        // The effective price does not depend on the tax mode, and all cases expect the same 185.
        l.discountAmount = 30;
        const Json item = pos_sale_payload::itemOf(l);
        SCOPED_TRACE(item.dump());
        EXPECT_EQ(item["tax_id"], 9);
        // A rate of 0 must still be a real number in the JSON, which a plain comparison of values
        // would not notice.
        EXPECT_TRUE(item["tax_rate"].is_number_float());
        EXPECT_DOUBLE_EQ(item["tax_rate"].get<double>(), t.rate);
        EXPECT_EQ(item["tax_mode"], t.mode);
        EXPECT_EQ(item["tax_type"], t.type);
        EXPECT_DOUBLE_EQ(item["effective_price"].get<double>(), 185.0);  // (400 - 30) / 2
        EXPECT_DOUBLE_EQ(item["discount"].get<double>(), 30.0);
        EXPECT_DOUBLE_EQ(item["total"].get<double>(), l.total());
        // An item has the same 15 keys in every case; a tax that does not apply changes values,
        // not the set of keys.
        EXPECT_EQ(item.size(), 15u);
    }
}

} // namespace

} // namespace pos_sale_payload_test
