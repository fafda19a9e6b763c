// The orders page without a screen: search texts of an order, the search rule, the
// status cards with the server's counts, the sort key and the page-number rules.
#include "features/store/orders/orders_query.h"
#include "features/store/orders/store_orders_state.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace orders_query_test {

using namespace orders_query;
namespace op = table_maker::op;

namespace {

// Json::parse throws on malformed text, so a typing mistake in a literal ends the test with an
// exception instead of giving an empty order.
Json order(const char *json) { return Json::parse(json); }

// Passing std::nullopt builds a reply that succeeded but carries no body, which is a different
// case from a body without the expected keys.
ApiResponse reply(bool ok, std::optional<Json> data) {
    ApiResponse r;
    r.ok = ok;
    r.data = std::move(data);
    return r;
}

// Gives ids as text whether they were stored as numbers or strings. The rows are const, and
// operator[] on a const Json must not be asked for a missing key, so each record listed here needs
// an "id".
QStringList idsOf(const std::vector<const Json *> &rows) {
    QStringList out;
    for (const Json *r : rows) out << QString::fromStdString(json_util::asText((*r)["id"]).value_or(""));
    return out;
}

} // namespace

TEST(OrdersQuery, CardsInStripOrderWithTheirWidths) {
    QStringList keys;
    for (const auto &c : cardDefinitions()) keys << c.key;
    // Later tests pick cards by position, so this order is a contract for them: created is 3,
    // placed is 5 and delivered is 10. A card inserted in front of those shifts their indexes too.
    EXPECT_EQ(keys.join(','), "all,pos,online,created,hold,placed,cancelled,accepted,packed,shipped,delivered,"
                              "returned,replaced,return_requested,replacement_requested");
    // The card with the key "created" is labelled "Failed", which is why a status search for
    // "failed" has to find created orders.
    EXPECT_EQ(cardDefinitions()[3].label, "Failed");
    EXPECT_EQ(cardWidth("All"), 88);
    EXPECT_EQ(cardWidth("Cancelled"), 88);
    EXPECT_EQ(cardWidth("Return requested"), 118);
}

TEST(OrdersQuery, CountsPreferTheServerAndFallBackToLocal) {
    const std::vector<Json> records = {
        order(R"({"id":1,"status":"delivered","checkout_type":"POS"})"),
        order(R"({"id":2,"status":"Delivered","chackout_type_1":"online"})"),
        order(R"({"id":3,"order_status":"delivered","checkout_type":"Online"})"),
        order(R"({"id":4,"status":"CREATED"})"),
        order(R"({"id":5,"status":"created","checkout_type":null})"),
    };
    // The server knows one key and gives it a zero. That zero is an answer and wins over the three
    // delivered orders counted locally; a key missing from the map falls back to the records.
    const Counts server = {{"delivered", 0}};
    EXPECT_EQ(statCount("delivered", server, records), 0);
    EXPECT_EQ(statCount("delivered", {}, records), 3);
    EXPECT_EQ(statCount("all", server, records), 5);
    EXPECT_EQ(statCount("created", server, records), 2);  // the "Failed" card, any letter case
    // By channel only; the two orders without one are in neither.
    EXPECT_EQ(statCount("pos", {}, records), 1);
    // The channel is read from either field name and in any letter case: record 2 has it in
    // chackout_type_1, record 3 as "Online" in checkout_type.
    EXPECT_EQ(statCount("online", {}, records), 2);
    // Index 10 is the delivered card, so the server's zero must also come through when the whole
    // strip is built.
    EXPECT_EQ(statusCards(server, records)[10].count, 0);
    EXPECT_TRUE(passesStatusFilter(records[3], "created"));
    EXPECT_FALSE(passesStatusFilter(records[3], "pos"));
    EXPECT_FALSE(passesStatusFilter(records[3], "online"));
    EXPECT_TRUE(passesStatusFilter(records[3], "all"));
}

TEST(OrdersQuery, ServerStatsAreReadAsIntegersOrKept) {
    const Counts current = {{"all", 9}};
    const Counts got = parseServerStats(
        reply(true, Json::parse(R"({"orders":{"a":3.9,"b":"7","c":"x","d":null,"e":true,"f":-2.5,"g":[1]}})")),
        current);
    // Fractions are cut toward zero, so 3.9 gives 3 and -2.5 gives -2, not -3. Text that is a
    // number is read as one. Values that are no number keep their key with a 0, so they still hide
    // the local count.
    const Counts want = {{"a", 3}, {"b", 7}, {"c", 0}, {"d", 0}, {"e", 0}, {"f", -2}, {"g", 0}};
    EXPECT_EQ(got, want);
    // Every reply that is no map of counts keeps what the page has.
    EXPECT_EQ(parseServerStats(reply(false, Json::parse(R"({"orders":{"a":1}})")), current), current);
    EXPECT_EQ(parseServerStats(reply(true, std::nullopt), current), current);
    // An "orders" value of the wrong shape is treated like a missing one: the counts already held
    // come back unchanged.
    EXPECT_EQ(parseServerStats(reply(true, Json::parse(R"({"orders":[1,2]})")), current), current);
    EXPECT_EQ(parseServerStats(reply(true, Json::parse(R"({"total":4})")), current), current);
    // An empty map is a real answer: no server count, the local ones show.
    EXPECT_EQ(parseServerStats(reply(true, Json::parse(R"({"orders":{}})")), current), Counts{});
}

TEST(OrdersQuery, FieldValuesAndShippingLabel) {
    struct Case {
        const char *order;
        QString column;
        QString want;
    };
    // Several columns have a chain of sources, and the first usable one wins. The subtotal takes
    // summary.taxable, then summary.subtotal, then the top-level field: 80 beats 90. A null counts
    // as absent, so the creator falls through to "Ravi". A missing delivery charge or refund reads
    // "0" but a missing paid amount reads "", which matters to the search and the sort.
    const std::vector<Case> cases = {
        {R"({"payments":[{"method":"CASH"},"UPI"]})", key::paymentMethod, "CASH+UPI"},
        {R"({"payments":[],"payment_method":"COD"})", key::paymentMethod, "COD"},
        {R"({"payment_status":"paid"})", key::paymentMethod, "paid"},
        {R"({})", key::deliveryCharges, "0"},
        {R"({"summary":{"delivery_charges":40},"delivery_charges":10})", key::deliveryCharges, "40"},
        {R"({"summary":{"subtotal":90.5},"subtotal":1})", key::subtotal, "90.5"},
        {R"({"summary":{"taxable":80,"subtotal":90}})", key::subtotal, "80"},
        {R"({"items":[1,2,3],"product_count":9})", key::itemCount, "3"},
        {R"({"product_count":9})", key::itemCount, "9"},
        {R"({"amount_paid":100.0})", key::amountPaid, "100.0"},
        {R"({})", key::amountPaid, ""},
        {R"({})", key::amountRefunded, "0"},
        {R"({"customer_name":"Asha"})", key::buyer, "Asha"},
        {R"({"id":7,"pos_bill_id":"3-12"})", key::orderId, "7 3-12 7"},
        {R"({"id":-5,"client_uuid":"u-1"})", key::orderId, "u-1 -5"},
        {R"({"total":12})", key::total, "12"},
        {R"({"delivery_method":"Store Pick Up"})", key::deliveryMethod, "Self Pickup"},
        {R"({"delivery_type":2})", key::shippingType, "Home Delivery"},
        {R"({"delivery_type":"2","checkout_type":"pos"})", key::deliveryMethod, "Home Delivery"},
        {R"({"checkout_type":"online"})", key::deliveryMethod, "Home Delivery"},
        {R"({})", key::deliveryMethod, "Self Pickup"},
        {R"({"created_by_label":null,"creator_name":"Ravi"})", key::creator, "Ravi"},
        {R"({"x":1})", "No_Such_Column", ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(fieldValue(order(c.order), c.column), c.want) << c.order << " " << c.column.toStdString();
}

TEST(OrdersQuery, SearchRule) {
    struct Case {
        QString field;
        QString search;
        QString column;
        QString op;
        bool keeps;
    };
    // Status, type and delivery searches are looser than their operator: "equals" with "home"
    // still keeps Home Delivery, and "POS terminal" keeps pos. Amount ordering drops signs and
    // separators first, so "₹1,200" is 1200 and above 1000. When either side has no number, an
    // ordering operator keeps nothing; an empty amount is not taken as 0. A search of blanks keeps
    // the row under the operator tried here.
    const std::vector<Case> cases = {
        {"created", "failed x", key::orderStatus, op::like, true},
        {"CREATED", "FAILED", key::orderStatus, op::equals, true},
        {"online", "Online", key::type, op::equals, true},
        {"pos", "POS terminal", key::type, op::equals, true},
        {"Home Delivery", "home", key::deliveryMethod, op::equals, true},
        {"Self Pickup", "pick", key::deliveryMethod, op::equals, true},
        {"Self Pickup", "home", key::deliveryMethod, op::like, false},
        // Created At: calendar days as written, each in its own offset.
        {"2024-01-15T23:59:00", "2024-01-15", key::createdAt, op::equals, true},
        {"2024-01-15T23:30:00-05:00", "2024-01-15", key::createdAt, op::equals, true},
        {"2024-01-16T00:30:00+05:30", "2024-01-15", key::createdAt, op::equals, false},
        {"2024-01-16T00:01:00", "2024-01-15", key::createdAt, op::greaterThan, true},
        {"2024-01-15T23:59:00", "2024-01-15", key::createdAt, op::greaterThan, false},
        {"2024-01-15T08:00:00", "2024-01-15", key::createdAt, op::greaterThanOrEqualTo, true},
        {"2024-01-14T08:00:00", "2024-01-15", key::createdAt, op::lessThan, true},
        {"2024-01-15T08:00:00", "2024-01-15", key::createdAt, op::notEquals, false},
        {"2024-01-15T08:00:00", "01-15", key::createdAt, op::like, true},
        {"2024-01-15T08:00:00", "2024-01", key::createdAt, op::like, true},
        {"2024-02-15T08:00:00", "2024-01-15", key::createdAt, op::like, false},
        // Amounts: equality compares texts, ordering compares stripped numbers.
        {"100.5", "100", key::amountPaid, op::equals, false},
        {"100.0", "100", key::amountPaid, op::equals, false},
        {"100", " 100 ", key::amountPaid, op::equals, true},
        {"100.5", "99", key::amountPaid, op::greaterThan, true},
        {"100.0", "99", key::amountPaid, op::greaterThan, true},
        {"100.0", "abc", key::amountPaid, op::greaterThan, false},
        {"", "99", key::amountPaid, op::lessThan, false},
        {"₹1,200", "1000", key::total, op::greaterThan, true},
        {"abc", "b", key::buyer, op::greaterThan, false},
        {"abc", "b", key::buyer, op::like, true},
        {"anything", "   ", key::buyer, op::equals, true},
    };
    // Each failure prints its field, operator and search text, because the table's rows carry no
    // names of their own.
    for (const Case &c : cases)
        EXPECT_EQ(matchOperator(c.field, c.search, c.column, c.op), c.keeps)
            << c.field.toStdString() << " " << c.op.toStdString() << " " << c.search.toStdString();
}

TEST(OrdersQuery, SortKeyIsATotalOrder) {
    // "" first, then numbers by value ("1a" strips to 1), whatever order they came in.
    std::vector<QString> texts = {"2", "10", "1a", ""};
    // next_permutation stops after the last arrangement in sorted order, so the walk has to begin
    // at the first one. Started from the list as written, it would skip some of the 24.
    std::sort(texts.begin(), texts.end());
    std::optional<QStringList> first;
    int runs = 0;
    do {
        std::vector<Json> records;
        int id = 0;
        for (const QString &t : texts) {
            Json o = Json::object();
            // Ids follow the order of arrival, so one text gets a different id in each round. The
            // comparison below therefore uses the shown amounts, not the ids.
            o["id"] = ++id;
            // The empty text is modelled as an order without the field, which fieldValue reads as
            // "".
            if (!t.isEmpty()) o["amount_paid"] = t.toStdString();
            records.push_back(o);
        }
        Query qy;
        qy.sortColumn = key::amountPaid;
        qy.sortDirection = "A";
        QStringList shown;
        for (const Json *r : filteredOrders(records, qy)) shown << fieldValue(*r, key::amountPaid);
        if (!first) first = shown;
        EXPECT_EQ(shown, *first);
        ++runs;
    } while (std::next_permutation(texts.begin(), texts.end()));
    // Four distinct texts have 4! = 24 arrangements; this catches a loop that ended early and
    // compared too little.
    EXPECT_EQ(runs, 24);
    EXPECT_EQ(first->join('|'), "|1a|2|10");
}

TEST(OrdersQuery, SortByColumnAndDefaultOrder) {
    const std::vector<Json> records = {
        order(R"({"id":1,"amount_paid":100,"created_at":"2024-01-10T10:00:00Z"})"),
        order(R"({"id":2,"amount_paid":9,"created_at":"not a date"})"),
        order(R"({"id":3,"created_at":"2024-03-01T10:00:00Z"})"),
        order(R"({"id":4,"amount_paid":10,"created_at":"2024-02-01T10:00:00+05:30"})"),
        order(R"({"id":5,"amount_paid":"x","status":"Placed"})"),
    };
    Query qy;
    // Without a sort column the newest order comes first: March, February, January. Order 2 has an
    // unreadable date and order 5 has none, so both go to the end.
    EXPECT_EQ(idsOf(filteredOrders(records, qy)).join(','), "3,4,1,2,5");
    qy.sortColumn = key::amountPaid;
    qy.sortDirection = "A";
    // Ascending, the order without an amount comes first, then 9, 10 and 100 by value, then the
    // text "x". Sorting as text would have put 100 before 9.
    EXPECT_EQ(idsOf(filteredOrders(records, qy)).join(','), "3,2,4,1,5");
    qy.sortDirection = "D";
    // Descending is the exact reverse here, so the missing amount moves to the end and the text to
    // the front.
    EXPECT_EQ(idsOf(filteredOrders(records, qy)).join(','), "5,1,4,2,3");

    // Order Id: the joined texts' digits as one number when they read as one ("5 ab 5"
    // is 55), else the website id or id as a number, else the text.
    const std::vector<Json> ids = {
        order(R"({"id":"abc"})"),
        order(R"({"id":-3,"client_uuid":"q-r"})"),
        order(R"({"id":40})"),
        order(R"({"id":-7,"client_uuid":"x-y"})"),
        order(R"({"id":5,"pos_bill_id":"ab"})"),
    };
    qy.sortColumn = key::orderId;
    qy.sortDirection = "A";
    // The fallback groups follow the joined numbers instead of mixing with them: -7 and -3 come
    // after 5 and 40 although they are smaller, ordered by value between themselves. An id that is
    // plain text comes last.
    EXPECT_EQ(idsOf(filteredOrders(ids, qy)).join(','), "5,40,-7,-3,abc");
}

TEST(StoreOrdersStateRules, PageNumberRules) {
    StoreOrdersState s;
    std::vector<Json> records;
    for (int i = 1; i <= 45; ++i) {
        Json o = Json::object();
        o["id"] = i;
        // Odd numbers are placed and even ones delivered, which gives 23 and 22 orders.
        o["status"] = i % 2 ? "placed" : "delivered";
        o["amount_paid"] = i;
        records.push_back(o);
    }
    s.setRecords(records);
    EXPECT_FALSE(s.loading());
    // Works from page 1 only, since it steps forward twice and does not jump. The ASSERT inside
    // leaves just this lambda when it fails, so the test would go on from the wrong page.
    const auto toPage3 = [&] {
        s.nextPage();
        s.nextPage();
        ASSERT_EQ(s.page(), 3);
    };
    toPage3();
    s.toggleSort(key::amountPaid);
    EXPECT_EQ(s.page(), 1);
    EXPECT_EQ(s.sortDirection(), "A");
    toPage3();
    // A refused sort must leave the page alone as well, or a click on such a header would throw
    // the user back to the start.
    s.toggleSort("Payment_Status");  // not orderable: nothing changes
    EXPECT_EQ(s.page(), 3);
    s.selectStatus("placed");
    EXPECT_EQ(s.page(), 1);
    EXPECT_EQ(s.filteredCount(), 23);
    s.selectStatus("all");
    toPage3();
    // The operator by itself does not run a search, so the rows stay as they are and so does the
    // page.
    s.setOperator(op::equals);
    EXPECT_EQ(s.page(), 3);
    s.setFieldText("placed");
    s.runSearch();
    EXPECT_EQ(s.page(), 1);
    toPage3();
    // One call sets the search column, the field text and the applied search together; no
    // runSearch() follows it.
    s.applyPickedDate("2024-01-15");
    EXPECT_EQ(s.page(), 1);
    EXPECT_EQ(s.searchColumn(), key::createdAt);
    EXPECT_EQ(s.appliedSearch(), "2024-01-15");
    EXPECT_EQ(s.fieldText(), "2024-01-15");
    EXPECT_EQ(s.searchHint(), "yyyy-mm-dd");
    // A background read keeps the page; a completed load goes back to 1.
    s.applyPickedDate("");
    // The empty date has lifted the day search. None of these records has a created_at, so with
    // the day still applied there would be no third page to reach.
    toPage3();
    s.replaceRecords(records, {{"all", 45}});
    EXPECT_EQ(s.page(), 3);
    s.setRecords(records);
    EXPECT_EQ(s.page(), 1);
}

TEST(StoreOrdersStateRules, FailedReadStopsTheSpinner) {
    StoreOrdersState s;
    // A new state counts as loading before any read has begun. refresh() comes before each look at
    // shownBody() in this test, as the shown values are worked out there.
    s.refresh();
    EXPECT_EQ(s.shownBody(), StoreOrdersState::Body::spinner);
    s.failRead("disk I/O error");
    s.refresh();
    EXPECT_FALSE(s.loading());
    EXPECT_EQ(s.shownBody(), StoreOrdersState::Body::error);
    // Orders read before stay shown after a later failure.
    s.setRecords({order(R"({"id":1,"status":"placed"})")});
    // Records are already held when this load starts and fails, so the body stays the table while
    // the error text is kept beside it.
    s.beginLoad();
    s.failRead("disk I/O error");
    s.refresh();
    EXPECT_EQ(s.shownBody(), StoreOrdersState::Body::table);
    EXPECT_EQ(s.errorText().value_or(""), "disk I/O error");
}

// The page keeps what the cards, the search and the sort read of each order between
// rebuilds: after every step its rows and cards are what the query gives on the records
// as they stand, and a background read forgets what the old records gave.
TEST(StoreOrdersStateRules, AfterEveryStepTheRowsAndCardsAreTheQuerysOnTheRecords) {
    const char *states[] = {"placed", "Delivered", "created", "hold", "cancelled"};
    std::vector<Json> records;
    for (int i = 1; i <= 40; ++i) {
        Json o = Json::object();
        o["id"] = i;
        o["status"] = states[i % 5];
        o["checkout_type"] = i % 3 ? "POS" : "online";
        // Multiples of 7 have no amount, which gives the sort and the number search empty values
        // to place. The other amounts are all different, since 37 and 100 share no factor.
        if (i % 7) o["amount_paid"] = (i * 37) % 100;
        // Months run from 01 to 09 and days from 10 to 19, so each text is a valid date: order 1
        // gets 2024-02-11. No two of the 40 orders share a day.
        o["created_at"] = "2024-0" + std::to_string(1 + i % 9) + "-1" + std::to_string(i % 10) + "T10:00:00Z";
        records.push_back(o);
    }
    StoreOrdersState s;
    s.setRecords(records);
    // Compares what the state kept with a fresh run of the query functions on the same records and
    // settings. A step that forgets to drop a kept value shows up here under the name of that
    // step.
    const auto same = [&](const char *what) {
        s.refresh();
        EXPECT_EQ(idsOf(s.filtered()), idsOf(filteredOrders(s.records(), s.query()))) << what;
        std::vector<const Json *> all = filteredOrders(s.records(), s.query());
        // The slice is a half-open range into the full list, so start and end can be used directly
        // as iterator offsets.
        const auto [start, end] = table_maker::pageSlice(s.page(), s.pageSize(), int(all.size()));
        EXPECT_EQ(idsOf(s.pageRows()), idsOf(std::vector<const Json *>(all.begin() + start, all.begin() + end))) << what;
        EXPECT_EQ(s.shownFooter().total, int(all.size())) << what;
        const auto cards = s.statusCards();
        const auto expected = statusCards(s.serverCounts(), s.records());
        // The loop below indexes both lists with one counter, so their lengths have to agree
        // first.
        ASSERT_EQ(cards.size(), expected.size());
        for (size_t i = 0; i < cards.size(); ++i) EXPECT_EQ(cards[i].count, expected[i].count) << what << " " << i;
    };
    const auto search = [&](const QString &column, const QString &oper, const QString &text) {
        s.setSearchColumn(column);
        s.setOperator(oper);
        s.setFieldText(text);
        s.runSearch();
    };
    same("loaded");
    search(key::orderStatus, op::like, "pla");
    same("a search");
    s.toggleSort(key::amountPaid);
    same("a sort");
    s.toggleSort(key::amountPaid);
    same("the other way");
    // The search for "pla" is still applied, so rows now have to pass the card and the search
    // together.
    s.selectStatus("pos");
    same("a card");
    search(key::createdAt, op::greaterThan, "2024-04-12");
    same("a day");
    search(key::amountPaid, op::lessThan, "50");
    same("a number");
    s.nextPage();
    same("a page on");
    s.selectStatus("delivered");
    same("another card");
    search(key::orderStatus, op::like, "failed");
    // Needed for the check to mean anything: under the delivered card no created order could show.
    s.selectStatus("all");
    same("failed reads as created");
    // A background read: new records, the same settings.
    std::vector<Json> more = records;
    // Orders 2 and 7 were created already, so eight orders change and the created ones go from 8
    // to 16. The search for "failed" is still on, so results kept from the old records would lack
    // those eight.
    for (int i = 0; i < 10; ++i) more[size_t(i)]["status"] = "created";
    s.replaceRecords(more, {{"placed", 99}});
    same("a background read");
    // Six placed orders remain in the records, so 99 can come only from the server's map.
    EXPECT_EQ(s.statusCards()[5].count, 99);
}

} // namespace orders_query_test
