// The hold companion on a sale-screen controller without a window: scripted ports for
// the controller, the real local database and held-order sync against the fake
// marketplace, and the questions answered by title.
#include "data/api/api_client.h"
#include "data/local/app_database.h"
#include "features/store/pos/floor/pos_floor_sync.h"
#include "features/store/pos/held/hooks/pos_hold_hooks.h"
#include "features/store/pos/held/pos_cart_document.h"
#include "features/store/pos/held/pos_hold_dialogs.h"
#include "features/store/pos/held/pos_held_sync.h"
#include "features/store/pos/sale/pos_sale_controller.h"
#include "platform/platform_services.h"
#include "support/await.h"
#include "support/fake_marketplace/fake_marketplace.h"
#include "support/pos_sale_fakes.h"
#include "support/test_env.h"

#include <QDialog>
#include <QLabel>
#include <QRegularExpression>
#include <gtest/gtest.h>
#include <map>

namespace pos_hold_hooks_test {

using testing_support::awaitOrFail;
using testing_support::pollUntil;

namespace {

// The number is also written out in the "hold-7-" references further down, so a change here has to
// be made there too.
constexpr int64_t kStore = 7;

// The tail is appended as it stands and needs its own leading slash: "/12/delete" gives the delete
// path of held order 12.
std::string heldPath(const std::string &tail = "") {
    return DesktopStoreApi::storePath(kStore, "/pos/held-orders" + tail);
}

// The mode stays 0 for the products of this fixture, which the tax test relies on. A stock of 50
// is well above what a test puts in the cart.
LocalProduct product(int64_t id, std::string name, double price, int64_t mode = 0) {
    LocalProduct p;
    p.id = id;
    p.storeId = kStore;
    p.name = std::move(name);
    p.price = price;
    p.taxMode = mode;
    p.stock = 50;
    p.published = true;
    return p;
}

// The held count as the application reads it: from the local table.
struct TableStoreRecords : testing_support::FakeStoreRecords {
    // COUNT gives a row even for an empty table, so no held orders reads as 0. Because the number
    // comes from the same table the companion writes, heldCount() in the tests follows real
    // inserts and deletes.
    QCoro::Task<std::optional<int64_t>> heldOrderCount(int64_t storeId) override {
        const Json row = co_await AppDatabase::instance().queryFirst(
            "SELECT COUNT(*) AS n FROM held_orders WHERE store_id = ?", sqldb::args(storeId));
        co_return json_util::asInt(json_util::get(row, "n"));
    }
};

// One call to the scripted kitchen printer, with the arguments as they arrived.
struct KotCall {
    QString customer;
    std::vector<Json> lines;
    QString label, store;
};

// Most tests drive the companion directly and read the outcome from four places: the local table,
// the fake server, the recorded dialogs and the snack bars. The controller has its own hooks
// installed from the same ports, which the sale test uses.
class PosHoldHooksTest : public ::testing::Test {
protected:
    // The order matters: the database is opened and the session, records and catalog are filled
    // before fakes.ports() is called, and the hooks are set before the first load.
    void SetUp() override {
        env.openDatabase();
        client.token = server.issueToken();
        platform::Registry::setSteadyClock(steady);
        SellerStore store;
        store.id = kStore;
        store.name = "Demo Kirana Store";
        fakes.session->storeList = {store};
        fakes.records = std::make_shared<TableStoreRecords>();
        fakes.catalog->productList = {product(1, "Masala Dosa", 500), product(2, "Filter Coffee", 125),
                                      product(3, "Cake", 100)};
        // Stands in for the cashier. Each dialog is noted by its title, what it offers is copied
        // out, and the scripted answer for that title is returned. A title without an entry gives
        // no answer, which the hold question treats like Cancel.
        fakes.messages->answer = [this](QDialog *d) -> std::optional<int> {
            asked.push_back(d->windowTitle());
            if (auto *kot = qobject_cast<PosPrintKotDialog *>(d))
                questions.push_back(kot->findChild<QLabel *>(QStringLiteral("printKotQuestion"))->text());
            if (auto *seats = qobject_cast<PosAssignSeatDialog *>(d)) offered = seats->entries();
            const auto it = answers.find(d->windowTitle());
            return it == answers.end() ? std::nullopt : it->second;
        };
        // The application's ports are built on the fakes first; then the two that would open a
        // printer or a list window are replaced by recorders.
        ports = pos_hold_hooks::appPorts(fakes.ports());
        // The call is recorded before the failure is thrown, so a jammed printer still shows up in
        // kots.
        ports.printKot = [this](QPointer<QWidget>, QString customer, std::vector<Json> lines, QString label,
                                QString store) -> QCoro::Task<void> {
            kots.push_back({customer, lines, label, store});
            if (kotFails) throw std::runtime_error("printer jammed");
            co_return;
        };
        ports.showHeldList = [this](QPointer<QWidget>, std::vector<Json> rows, pos_hold_hooks::RowHandler onResume,
                                    pos_hold_hooks::RowHandler onDelete) -> QCoro::Task<void> {
            lists.push_back(rows);
            // The action is taken out before it runs, because deleting from the list opens a fresh
            // list from inside this call. Left in place, it would run again there and delete the
            // next row too.
            auto act = std::move(onList);
            onList = nullptr;
            if (act) co_await act(rows, onResume, onDelete);
        };
        companion = std::make_shared<pos_hold_hooks::PosHoldCompanion>(ports);
        controller = std::make_unique<PosSaleController>(kStore, fakes.ports());
        PosCompanionHooks hooks;
        // The controller's hooks are installed separately from the companion above, but with the
        // same ports, so dialogs and tickets from either end in the same records.
        pos_hold_hooks::install(hooks, ports);
        controller->setCompanionHooks(hooks);
        awaitOrFail(controller->loadData());
    }
    // The controller goes while the fake clock is still registered; then the process-wide clock is
    // reset so that it does not leak into the next test.
    void TearDown() override {
        controller.reset();
        platform::Registry::setSteadyClock(nullptr);
    }

    PosSaleController &c() { return *controller; }
    // Goes through the loaded product list, as a tap on a tile would. An unknown id adds nothing
    // and raises no error. Repeated adds of one product raise the quantity of its line instead of
    // adding lines.
    void add(int64_t productId, int times = 1) {
        for (const LocalProduct &p : c().products())
            if (p.id == productId)
                for (int i = 0; i < times; ++i) c().addProductToCart(p);
    }
    // 2 x 500 + 2 x 125: two lines, 1,250.00.
    void twoLineBill() {
        add(1, 2);
        add(2, 2);
    }
    // True means that the bill was held; false covers an empty cart, a cancelled question, no free
    // seat, a taken seat and a hold already running.
    bool hold(bool askKot = true) { return awaitOrFail(companion->holdOrder(controller.get(), askKot)); }
    void resume(const Json &row) { awaitOrFail(companion->resumeHeldOrder(controller.get(), row)); }
    sqldb::Rows heldRows() {
        return awaitOrFail(AppDatabase::instance().query("SELECT * FROM held_orders ORDER BY id"));
    }
    Json heldRow(int64_t id) {
        return awaitOrFail(AppDatabase::instance().queryFirst("SELECT * FROM held_orders WHERE id = ?", sqldb::args(id)));
    }
    // Writes a held bill straight into the local table, past the companion, and returns its id.
    // Given values replace the defaults key by key, and a null replaces one too, which is how a
    // bill without a customer name is made. Without a server_id the row stands for a bill the
    // server has not numbered.
    int64_t insertHeld(Json values) {
        Json r = Json{{"store_id", kStore},
                      {"cart_json", "[]"},
                      {"customer_name", "Asha"},
                      {"customer_phone", ""},
                      {"note", "note"},
                      {"created_at", "2026-03-01T09:00:00.000"},
                      {"client_ref", "hold-7-1"},
                      {"net_payable", 100.0},
                      {"item_count", 1}};
        r.update(values);
        return awaitOrFail(AppDatabase::instance().insert("held_orders", r));
    }
    std::vector<PosSnackBar> &bars() { return fakes.messages->bars; }
    size_t requests(const std::string &method, const std::string &path) {
        return server.requestsTo(method, path).size();
    }
    // A table of the store on the server and in the local mirror.
    Json floorTable(const std::string &name, int seats) {
        // The table has to exist on the server before the pull, which copies it into the local
        // mirror. The returned JSON is the server's, so the tests compare its table and seat ids
        // with what the hold and the chip carry.
        Json table = server.addFloorTable(kStore, name, "Indoor", seats);
        awaitOrFail(PosFloorSync::pullFromServer(DesktopStoreApi(client), kStore));
        return table;
    }
    void floorWorkspace() {
        // Changes the setting on the open bill; tests that don't call this run in the list
        // workspace.
        c().editBill([](PosSaleModel &b) { b.settings.holdWorkspace = "floor"; });
    }

    // Declaration order is construction order here: the client needs the server's address and the
    // fakes need the client. Keep these members in this sequence.
    testing_support::TestEnv env;
    FakeMarketplace server;
    ApiClient client{server.origin()};
    testing_support::PosSaleFakes fakes{client};
    std::shared_ptr<testing_support::FakeSteadyClock> steady = std::make_shared<testing_support::FakeSteadyClock>();
    pos_hold_hooks::Ports ports;
    std::shared_ptr<pos_hold_hooks::PosHoldCompanion> companion;
    std::unique_ptr<PosSaleController> controller;

    // Keyed by window title. An entry may itself be empty, which answers like a missing one.
    std::map<QString, std::optional<int>> answers;
    // asked holds the titles of the dialogs shown, in order; questions holds just the texts of the
    // kitchen ticket question.
    std::vector<QString> asked, questions;
    // Written when the seat dialog opens and not cleared otherwise, so a test that expects no
    // dialog has to empty it first.
    std::vector<pos_hold_rules::SeatChoice> offered;
    std::vector<KotCall> kots;
    bool kotFails = false;
    std::vector<std::vector<Json>> lists;
    // Runs for the next list shown and is then gone; set it again before each list that should do
    // something.
    std::function<QCoro::Task<void>(std::vector<Json>, pos_hold_hooks::RowHandler, pos_hold_hooks::RowHandler)> onList;
};

// These must match the dialogs' window titles exactly, or the scripted answer is not found and the
// question counts as unanswered.
const QString kKot = QStringLiteral("Print KOT?");
const QString kHoldOrder = QStringLiteral("Hold order");
const QString kAssign = QStringLiteral("Assign & hold");

} // namespace

TEST_F(PosHoldHooksTest, AParcelInTheListWorkspaceIsHeldPushedTicketedAndTheScreenReset) {
    EXPECT_FALSE(hold());
    ASSERT_EQ(bars().size(), 1u);
    EXPECT_EQ(bars().back().text, "Cart is empty to put on hold.");
    EXPECT_TRUE(heldRows().empty());

    twoLineBill();
    // Typed with blanks around it; the row below must hold the trimmed "98110".
    c().setPhoneController(" 98110 ");
    c().setAdvanceController("100");
    // Copied before the hold, because a successful hold empties the cart and the stored document
    // is compared with these lines.
    const std::vector<CartLine> cart = c().bill().cart;
    const int countBefore = c().heldCount();
    answers[kKot] = PosPrintKotDialog::kYes;
    ASSERT_TRUE(hold());

    // No seat was asked for; the kitchen was.
    EXPECT_EQ(asked, (std::vector<QString>{kKot}));
    EXPECT_EQ(questions, (std::vector<QString>{"Send kitchen ticket for Parcel (counter)?"}));
    const sqldb::Rows rows = heldRows();
    ASSERT_EQ(rows.size(), 1u);
    const Json &row = rows[0];
    EXPECT_EQ(row["store_id"], kStore);
    EXPECT_TRUE(row["floor_seat_id"].is_null());
    EXPECT_EQ(row["covers_entire_table"], 0);
    // Two dosas at 500 and two coffees at 125 make 1,250.00. The item count is the number of
    // lines, so four pieces still read as 2 items.
    EXPECT_EQ(row["note"], "₹1,250.00 (2 items) · Parcel");
    EXPECT_EQ(row["customer_name"], "Walk-in Customer - Parcel");
    EXPECT_EQ(row["customer_phone"], "98110");
    EXPECT_EQ(row["item_count"], 2);
    // The advance of 100 is not taken off the stored net.
    EXPECT_EQ(row["net_payable"], 1250.0);
    EXPECT_EQ(row["cart_json"], pos_cart_document::document(cart).dump());
    const QString ref = QString::fromStdString(row["client_ref"].get<std::string>());
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^hold-7-\\d+$")).match(ref).hasMatch()) << ref.toStdString();
    // Pushed at once: the server has it under the same reference.
    EXPECT_GT(json_util::asInt(row["server_id"]).value_or(0), 0);
    ASSERT_EQ(server.store(kStore).heldOrders.size(), 1u);
    EXPECT_EQ(server.store(kStore).heldOrders[0]["client_ref"], row["client_ref"]);
    // The count runs from set-up on: one floor pull in total, although no seat was involved.
    EXPECT_EQ(requests("GET", DesktopStoreApi::storePath(kStore, "/pos/floor")), 1u);

    ASSERT_EQ(kots.size(), 1u);
    EXPECT_EQ(kots[0].customer, "Walk-in Customer - Parcel");
    EXPECT_EQ(kots[0].label, "Parcel");
    EXPECT_EQ(kots[0].store, "Demo Kirana Store");
    ASSERT_EQ(kots[0].lines.size(), 2u);
    // The kitchen line carries name, quantity and unit, and no price.
    EXPECT_EQ(kots[0].lines[0].dump(), R"({"name":"Masala Dosa","qty":2.0,"unit":"Pcs"})");

    // The first of the two is the refusal of the empty cart above.
    ASSERT_EQ(bars().size(), 2u);
    EXPECT_EQ(bars().back().text, "Parcel held. Resume from Held list anytime. KOT available on Hold.");
    EXPECT_EQ(bars().back().tone, PosSnackTone::darkBlue);
    EXPECT_EQ(bars().back().duration, std::chrono::milliseconds(4000));

    EXPECT_EQ(c().heldCount(), countBefore + 1);
    EXPECT_TRUE(c().bill().cart.empty());
    // From here on the screen must be as for a new sale: no seat, the default parcel customer, no
    // phone or advance, and a single cash split of 0.
    EXPECT_EQ(c().floorChip(), PosFloorChip{});
    EXPECT_EQ(c().customerNameController(), "Walk-in Customer - Parcel");
    EXPECT_TRUE(c().phoneController().isEmpty());
    EXPECT_TRUE(c().bill().advanceController.isEmpty());
    EXPECT_EQ(c().bill().paymentSplits, (std::vector<PaymentSplit>{PaymentSplit{"CASH", 0, QString()}}));
}

// Three holds in a row: the ticket declined, the ticket failing, and the question not put at all.
// Each must still write its row.
TEST_F(PosHoldHooksTest, NoOrAFailedTicketStillHoldsAndNoQuestionWithoutAsking) {
    answers[kKot] = PosPrintKotDialog::kNo;
    add(1);
    ASSERT_TRUE(hold());
    EXPECT_TRUE(kots.empty());
    EXPECT_EQ(bars().back().text, "Parcel held. Resume from Held list anytime. KOT available on Hold.");

    steady->advanceMillis(5);
    // The clock is moved between holds so that two bills are not held at the same instant.
    env.clock()->advanceMillis(5);
    answers[kKot] = PosPrintKotDialog::kYes;
    kotFails = true;
    add(2);
    ASSERT_TRUE(hold());
    // This one call is the failed one; the declined ticket before it left none.
    EXPECT_EQ(kots.size(), 1u);
    // The cashier gets the ordinary message: a printer error does not turn a written hold into a
    // failed one.
    EXPECT_EQ(bars().back().text, "Parcel held. Resume from Held list anytime. KOT available on Hold.");

    env.clock()->advanceMillis(5);
    asked.clear();
    add(3);
    // The answer for the ticket question is still Yes, so the empty list of titles shows that it
    // was not put, rather than declined.
    ASSERT_TRUE(hold(false));
    EXPECT_TRUE(asked.empty());
    EXPECT_EQ(heldRows().size(), 3u);
    EXPECT_EQ(c().heldCount(), 3);
}

TEST_F(PosHoldHooksTest, TwoQuickHoldsWriteOneRow) {
    add(1);
    answers[kKot] = PosPrintKotDialog::kNo;
    // A QCoro task starts running when it is called, up to its first suspension. The first hold is
    // therefore already under way, and busy, before anything awaits it.
    QCoro::Task<bool> first = companion->holdOrder(controller.get(), true);
    EXPECT_TRUE(companion->busy());
    // The second call is refused while the first is pending; it is not queued, or it would hold
    // again once the first is done.
    EXPECT_FALSE(awaitOrFail(companion->holdOrder(controller.get(), true)));
    EXPECT_TRUE(awaitOrFail(std::move(first)));
    EXPECT_FALSE(companion->busy());
    EXPECT_EQ(heldRows().size(), 1u);
}

// One bill after another goes through the floor workspace: cancelled, held as parcel, refused for
// want of a floor, held on a whole table, and refused again once that table is taken.
TEST_F(PosHoldHooksTest, TheFloorWorkspaceAsksWhereAndHoldsOnAWholeTable) {
    floorWorkspace();
    add(1);
    // Cancel: nothing written, the cart stays.
    EXPECT_FALSE(hold());
    EXPECT_EQ(asked, (std::vector<QString>{kHoldOrder}));
    EXPECT_TRUE(heldRows().empty());
    EXPECT_EQ(c().bill().cart.size(), 1u);

    // Hold as Parcel names the walk-in.
    c().setCustomerNameController("Walk-in Customer");
    // The plain "Walk-in Customer" set above must come out with the parcel suffix in the stored
    // row.
    answers[kHoldOrder] = PosHoldOrderDialog::kParcel;
    answers[kKot] = PosPrintKotDialog::kNo;
    ASSERT_TRUE(hold());
    ASSERT_EQ(heldRows().size(), 1u);
    EXPECT_EQ(heldRows()[0]["customer_name"], "Walk-in Customer - Parcel");
    EXPECT_TRUE(heldRows()[0]["floor_seat_id"].is_null());

    // No floor at all: the floor is pulled once more, then the cashier is told.
    add(2);
    answers[kHoldOrder] = PosHoldOrderDialog::kPickSeat;
    const std::string floorPath = DesktopStoreApi::storePath(kStore, "/pos/floor");
    // Counted beforehand, since earlier holds in this test may have pulled the floor already.
    const size_t pulls = requests("GET", floorPath);
    EXPECT_FALSE(hold());
    EXPECT_EQ(requests("GET", floorPath), pulls + 1);
    EXPECT_EQ(bars().back().text, "No empty table or seat. Free one on Floor, then Hold.");
    EXPECT_EQ(bars().back().tone, PosSnackTone::orange);
    EXPECT_EQ(heldRows().size(), 1u);
    // The refused bill stays on the screen; it is the one coffee that is held on the table further
    // down.
    EXPECT_EQ(c().bill().cart.size(), 1u);

    // A free table is offered whole and seat by seat; the whole table is chosen.
    const Json table = floorTable("T1", 2);
    // A hold on a whole table is stored under the table's first seat, with covers_entire_table set
    // to 1 to tell it from a hold on that seat alone.
    const int64_t firstSeat = table["seats"][0]["id"].get<int64_t>();
    answers[kAssign] = PosAssignSeatDialog::kFirstEntry;
    answers[kKot] = PosPrintKotDialog::kYes;
    questions.clear();
    env.clock()->advanceMillis(5);
    ASSERT_TRUE(hold());
    // One entry for the table and one for each of its two seats, with the table first, so
    // kFirstEntry picks the whole table.
    ASSERT_EQ(offered.size(), 3u);
    EXPECT_TRUE(offered[0].isTable);
    EXPECT_EQ(offered[0].label, "T1");
    EXPECT_EQ(offered[1].label, "T1 · T1-1");
    EXPECT_EQ(offered[2].label, "T1 · T1-2");
    const Json row = heldRows().back();
    EXPECT_EQ(row["floor_seat_id"], firstSeat);
    EXPECT_EQ(row["covers_entire_table"], 1);
    // The coffee left from the refused hold: one line at 125.
    EXPECT_EQ(row["note"], "₹125.00 (1 items) · Table T1");
    // On a table the walk-in keeps the plain name; the suffix belongs to parcels.
    EXPECT_EQ(row["customer_name"], "Walk-in Customer");
    EXPECT_EQ(questions, (std::vector<QString>{"Send kitchen ticket for T1?"}));
    ASSERT_EQ(kots.size(), 1u);
    EXPECT_EQ(kots[0].label, "T1");
    EXPECT_EQ(bars().back().text, "Held on seat Table T1. Open Floor to resume.");
    EXPECT_EQ(bars().back().tone, PosSnackTone::darkBlue);
    EXPECT_EQ(c().floorChip(), PosFloorChip{});
    // The server knows the table's bill; the floor pulled after the push shows it held.
    EXPECT_EQ(server.store(kStore).heldOrders.back()["floor_seat_id"], firstSeat);

    // The table carries a bill now: none of its seats is offered.
    add(3);
    // Emptied first, because it would otherwise still show the three entries of the previous
    // dialog. Staying empty proves that the seat dialog did not open.
    offered.clear();
    answers[kAssign] = std::nullopt;
    EXPECT_FALSE(hold());
    EXPECT_TRUE(offered.empty());
    EXPECT_EQ(bars().back().text, "No empty table or seat. Free one on Floor, then Hold.");
    EXPECT_EQ(c().bill().cart.size(), 1u);
}

// The seat comes from the chip here, so the hold has a target from the start. A second bill on it
// would leave one seat with two held bills; the refusal must leave row, cart and chip as they
// were.
TEST_F(PosHoldHooksTest, ASeatWithAnotherHeldBillRefusesTheHold) {
    const Json table = floorTable("T1", 2);
    const int64_t seat = table["seats"][0]["id"].get<int64_t>();
    // This bill exists just in the local table, which is enough for the seat to count as taken.
    insertHeld(Json{{"floor_seat_id", seat}});
    add(1);
    PosFloorChip chip;
    chip.floorSeatId = seat;
    chip.floorSeatLabel = QStringLiteral("T1 · A");
    c().setFloorChip(chip);
    EXPECT_FALSE(hold());
    EXPECT_EQ(bars().back().text, "Seat T1 · A already has a held bill. Resume it first.");
    EXPECT_EQ(bars().back().tone, PosSnackTone::red);
    EXPECT_EQ(heldRows().size(), 1u);
    EXPECT_EQ(c().bill().cart.size(), 1u);
    EXPECT_EQ(c().floorChip(), chip);
    // Without a label the seat is named by its id.
    chip.floorSeatLabel.reset();
    c().setFloorChip(chip);
    EXPECT_FALSE(hold());
    EXPECT_EQ(bars().back().text, "Seat " + QString::number(seat) + " already has a held bill. Resume it first.");
}

TEST_F(PosHoldHooksTest, AResumedBillKeepsItsTaxAndReHoldingReplacesItsRow) {
    answers[kKot] = PosPrintKotDialog::kNo;
    // 100.00 with an 18 % slab on a product without a tax mode.
    add(3);
    // 18 % of 100.00 is 18.00, set on the line itself. The product has no tax mode to derive it
    // from, so a resume that rebuilt the line from the catalog alone would lose it.
    c().editBill([](PosSaleModel &b) { b.cart[0].applyTaxSlab(4, 18); });
    // Asserted before the hold, because the same figure after the resume means something only if
    // it was there to begin with.
    ASSERT_NEAR(c().bill().totalTaxes(), 18.0, 1e-9);
    c().setCustomerNameController("Ravi");
    ASSERT_TRUE(hold());
    const Json first = heldRows().at(0);
    const int64_t firstServerId = first["server_id"].get<int64_t>();
    EXPECT_EQ(c().heldCount(), 1);

    resume(first);
    ASSERT_EQ(c().bill().cart.size(), 1u);
    EXPECT_NEAR(c().bill().totalTaxes(), 18.0, 1e-9);
    // 100.00 plus 18.00 tax.
    EXPECT_NEAR(c().bill().netPayable(), 118.0, 1e-9);
    EXPECT_EQ(c().customerNameController(), "Ravi");
    // The chip remembers which row the bill came from, locally and on the server. The next hold
    // needs both ids to replace that row instead of adding a second one.
    EXPECT_EQ(c().floorChip().floorHeldLocalId, first["id"].get<int64_t>());
    EXPECT_EQ(c().floorChip().floorHeldServerId, firstServerId);
    // The lone split follows the resumed bill.
    ASSERT_EQ(c().bill().paymentSplits.size(), 1u);
    // With a single payment split, its amount is what is payable now, so it must not stay at the 0
    // left by the reset.
    EXPECT_NEAR(c().bill().paymentSplits[0].amount, c().bill().payableNow(), 0.005);
    // Resuming leaves the row where it is.
    EXPECT_EQ(heldRows().size(), 1u);

    env.clock()->advanceMillis(3);
    ASSERT_TRUE(hold());
    const sqldb::Rows rows = heldRows();
    ASSERT_EQ(rows.size(), 1u);
    // The old row is not updated: a new one with its own id and reference takes its place, so the
    // held count stays at 1.
    EXPECT_NE(rows[0]["id"], first["id"]);
    EXPECT_NE(rows[0]["client_ref"], first["client_ref"]);
    EXPECT_EQ(c().heldCount(), 1);
    // The server is told to drop the old bill by its server id, or both versions would remain
    // there.
    EXPECT_EQ(requests("POST", heldPath("/" + std::to_string(firstServerId) + "/delete")), 1u);
    ASSERT_EQ(server.store(kStore).heldOrders.size(), 1u);
    EXPECT_EQ(server.store(kStore).heldOrders[0]["client_ref"], rows[0]["client_ref"]);
}

TEST_F(PosHoldHooksTest, ResumeRebuildsLinesChipAndCustomer) {
    const Json table = floorTable("T1", 2);
    const int64_t seat = table["seats"][0]["id"].get<int64_t>();
    // A product gone from the catalog, and one still in it at a held price.
    const int64_t tableBill = insertHeld(Json{
        {"cart_json", R"([{"product_id":77,"unit_price":35.5,"qty":2.0},{"product_id":1,"unit_price":450.0}])"},
        {"customer_name", nullptr},
        {"customer_phone", "+91 98765-43210"},
        {"floor_seat_id", seat},
        {"covers_entire_table", 1},
        {"server_id", 55}});
    const std::string lookup = DesktopStoreApi::storePath(kStore, "/pos/customer-lookup");
    // The row is read back from the table, so the resume gets it with the column types the
    // database returns.
    resume(heldRow(tableBill));
    ASSERT_EQ(c().bill().cart.size(), 2u);
    EXPECT_EQ(c().bill().cart[0].product.name, "Product #77");
    EXPECT_EQ(c().bill().cart[0].unitPrice, 35.5);
    EXPECT_EQ(c().bill().cart[1].product.name, "Masala Dosa");
    EXPECT_EQ(c().bill().cart[1].unitPrice, 450);
    EXPECT_EQ(c().phoneController(), "+91 98765-43210");
    // Eight digits and more look the customer up.
    EXPECT_EQ(requests("GET", lookup), 1u);
    const PosFloorChip chip = c().floorChip();
    EXPECT_EQ(chip.floorSeatId, seat);
    EXPECT_TRUE(chip.floorTableBill);
    EXPECT_EQ(chip.floorTableName, "T1");
    // For a whole table the label is the table's name, not the name of the seat the row is stored
    // under.
    EXPECT_EQ(chip.floorSeatLabel, "T1");
    EXPECT_EQ(chip.floorTableId, table["id"].get<int64_t>());
    EXPECT_EQ(chip.floorHeldLocalId, tableBill);
    EXPECT_EQ(chip.floorHeldServerId, 55);

    // Without a stored name the walk-in comes back; a short phone looks nobody up.
    c().clearCart();
    c().clearFloorChipState();
    const int64_t walkIn = insertHeld(Json{{"cart_json", R"([{"product_id":2}])"}, {"customer_name", nullptr},
                                           {"customer_phone", "1234"}});
    resume(heldRow(walkIn));
    EXPECT_EQ(c().customerNameController(), "Walk-in Customer");
    EXPECT_EQ(c().phoneController(), "1234");
    // Still the one lookup from the first bill.
    EXPECT_EQ(requests("GET", lookup), 1u);
    EXPECT_FALSE(c().floorChip().floorSeatId.has_value());

    // A document that is no list changes nothing.
    c().clearCart();
    c().clearFloorChipState();
    // Valid JSON, but an object where a list of lines is expected.
    const int64_t broken = insertHeld(Json{{"cart_json", "{}"}, {"customer_phone", "12"}});
    resume(heldRow(broken));
    EXPECT_TRUE(c().bill().cart.empty());
    EXPECT_EQ(c().floorChip(), PosFloorChip{});
    // Giving up early must release the busy flag too, or later holds would be refused.
    EXPECT_FALSE(companion->busy());
}

// A negative price would count in the item value and not in the net: such a bill stays
// held and the screen stays as it was.
TEST_F(PosHoldHooksTest, AHeldBillWithANegativePriceIsNotResumed) {
    // The first line is fine and the second is at -50. One such line stops the whole bill;
    // resuming the good line alone would change what the customer owes.
    const int64_t held = insertHeld(
        Json{{"cart_json", R"([{"product_id":1,"unit_price":450.0},{"product_id":2,"unit_price":-50.0}])"}});
    resume(heldRow(held));
    EXPECT_TRUE(c().bill().cart.empty());
    EXPECT_EQ(c().floorChip(), PosFloorChip{});
    ASSERT_FALSE(bars().empty());
    EXPECT_EQ(bars().back(), (PosSnackBar{"Price cannot be negative.", PosSnackTone::red}));
    // The row is still there, so refusing loses nothing.
    EXPECT_FALSE(heldRow(held).is_null());
}

TEST_F(PosHoldHooksTest, ItemsOnTheScreenAreHeldBeforeAResume) {
    // Another customer's bill waits in the table while a dosa is on the screen, so resuming one
    // means holding the other.
    const int64_t other = insertHeld(Json{{"cart_json", R"([{"product_id":2,"qty":1.0}])"}, {"customer_name", "Asha"}});
    floorWorkspace();
    add(1);
    // Cancelling that hold leaves the screen as it was.
    resume(heldRow(other));
    // The question comes from the hold that the resume starts. Unanswered, it stops the resume as
    // well, before the cart is touched.
    EXPECT_EQ(asked, (std::vector<QString>{kHoldOrder}));
    ASSERT_EQ(c().bill().cart.size(), 1u);
    EXPECT_EQ(c().bill().cart[0].product.id, 1);
    EXPECT_EQ(heldRows().size(), 1u);

    answers[kHoldOrder] = PosHoldOrderDialog::kParcel;
    answers[kKot] = PosPrintKotDialog::kNo;
    resume(heldRow(other));
    // The dosa is the new second row; the resumed bill keeps its own row, as a resume does not
    // delete it.
    EXPECT_EQ(heldRows().size(), 2u);
    ASSERT_EQ(c().bill().cart.size(), 1u);
    EXPECT_EQ(c().bill().cart[0].product.id, 2);
    // Name and cart now both come from the resumed bill, with nothing left from the one just held.
    EXPECT_EQ(c().customerNameController(), "Asha");
}

TEST_F(PosHoldHooksTest, TheHeldListResumesAndDeletes) {
    awaitOrFail(companion->showHeldOrdersDialog(controller.get()));
    // With no rows the list window is not opened at all; a message takes its place.
    EXPECT_TRUE(lists.empty());
    EXPECT_EQ(bars().back().text, "No held orders found.");

    answers[kKot] = PosPrintKotDialog::kNo;
    add(1);
    ASSERT_TRUE(hold());
    env.clock()->advanceMillis(3);
    add(2);
    ASSERT_TRUE(hold());
    const sqldb::Rows rows = heldRows();
    ASSERT_EQ(rows.size(), 2u);
    // heldRows() sorts by id, so index 1 is the later bill.
    const int64_t serverId = rows[1]["server_id"].get<int64_t>();

    // Delete the newest: the server is told, the row goes, the screen reloads and a fresh
    // list opens.
    const size_t loads = fakes.catalog->reads.size();
    onList = [](std::vector<Json> shown, pos_hold_hooks::RowHandler, pos_hold_hooks::RowHandler onDelete)
        -> QCoro::Task<void> { co_await onDelete(shown.front()); };
    awaitOrFail(companion->showHeldOrdersDialog(controller.get()));
    // The list first opened, and the fresh one after the delete. The second does nothing, since
    // the action was used up by the first.
    ASSERT_EQ(lists.size(), 2u);
    EXPECT_EQ(lists[0].size(), 2u);
    EXPECT_EQ(lists[0][0]["id"], rows[1]["id"]);  // newest first
    ASSERT_EQ(lists[1].size(), 1u);
    EXPECT_EQ(lists[1][0]["id"], rows[0]["id"]);
    EXPECT_EQ(requests("POST", heldPath("/" + std::to_string(serverId) + "/delete")), 1u);
    EXPECT_EQ(heldRows().size(), 1u);
    EXPECT_GT(fakes.catalog->reads.size(), loads);
    EXPECT_EQ(server.store(kStore).heldOrders.size(), 1u);

    // Resume from the list.
    onList = [](std::vector<Json> shown, pos_hold_hooks::RowHandler onResume, pos_hold_hooks::RowHandler)
        -> QCoro::Task<void> { co_await onResume(shown.front()); };
    awaitOrFail(companion->showHeldOrdersDialog(controller.get()));
    // The dosa is the one bill left after the delete, so it is the front row.
    ASSERT_EQ(c().bill().cart.size(), 1u);
    EXPECT_EQ(c().bill().cart[0].product.id, 1);

    // The floor workspace lists its bills on the floor, not here.
    floorWorkspace();
    // The count must not move: in the floor workspace the call returns without opening a list,
    // even though a held row exists.
    const size_t shown = lists.size();
    awaitOrFail(companion->showHeldOrdersDialog(controller.get()));
    EXPECT_EQ(lists.size(), shown);
}

TEST_F(PosHoldHooksTest, ADeleteMadeOfflineIsNotUndoneByTheNextSync) {
    answers[kKot] = PosPrintKotDialog::kNo;
    add(1);
    ASSERT_TRUE(hold());
    const Json row = heldRows().at(0);
    const int64_t serverId = row["server_id"].get<int64_t>();
    const std::string deletePath = heldPath("/" + std::to_string(serverId) + "/delete");

    // The script cuts the connection on the delete call alone; other requests still reach the fake
    // server.
    FakeMarketplace::Script dropped;
    dropped.dropConnection = true;
    server.script("POST", deletePath, dropped);
    // The local row goes even though the server could not be told, and the delete is remembered
    // for later.
    awaitOrFail(companion->deleteHeldOrder(controller.get(), row));
    EXPECT_TRUE(heldRows().empty());
    ASSERT_EQ(server.store(kStore).heldOrders.size(), 1u);  // the server still has it

    // Without lifting the script, the sync's delete would be dropped as well.
    server.script("POST", deletePath, FakeMarketplace::passThrough());
    // A sync that merely took over the server's list would bring the bill back. The remembered
    // delete has to reach the server instead, and is forgotten once it has.
    awaitOrFail(PosHeldSync::syncWithServer(DesktopStoreApi(client), kStore));
    EXPECT_TRUE(heldRows().empty());
    EXPECT_TRUE(server.store(kStore).heldOrders.empty());
    EXPECT_TRUE(awaitOrFail(PosHeldSync::pendingDeletes(kStore)).empty());
}

TEST_F(PosHoldHooksTest, APlacedSaleOfAResumedParcelBillLeavesTheHeldList) {
    answers[kKot] = PosPrintKotDialog::kNo;
    add(1);
    // Held through the controller's installed hooks instead of the fixture's companion, so the
    // wiring between the two is covered as well.
    ASSERT_TRUE(awaitOrFail(c().companionHooks().holdOrder(controller.get(), true)));
    const Json row = heldRows().at(0);
    const int64_t serverId = row["server_id"].get<int64_t>();
    resume(row);
    // Resuming has not removed the bill; the sale has to do that.
    ASSERT_EQ(c().heldCount(), 1);

    awaitOrFail(c().placeOrder());
    ASSERT_EQ(fakes.mutations->calls.size(), 1u);
    // Clearing the held bill may still be running when placeOrder returns, so the local row, the
    // server call and the count are each waited for instead of checked at once.
    ASSERT_TRUE(pollUntil([&] { return heldRows().empty(); }));
    ASSERT_TRUE(pollUntil([&] { return requests("POST", heldPath("/" + std::to_string(serverId) + "/delete")) == 1; }));
    EXPECT_TRUE(server.store(kStore).heldOrders.empty());
    EXPECT_TRUE(pollUntil([&] { return c().heldCount() == 0; }));
    EXPECT_EQ(c().heldCount(), 0);

    // A bill never held leaves the list alone.
    env.clock()->advanceMillis(3);
    add(2);
    // This coffee stays held while an unrelated dosa is sold. The new cart did not come from a
    // held row, so the sale has nothing to remove.
    ASSERT_TRUE(hold());
    add(1);
    awaitOrFail(c().placeOrder());
    EXPECT_EQ(heldRows().size(), 1u);
}

} // namespace pos_hold_hooks_test
