// The end-of-shift report from the fake marketplace to the printer: open a shift, sell
// for cash, close it and print; the preview and the printed bytes carry the server's
// summary.
#include "core/utils/selected_store.h"
#include "data/api/api_client.h"
#include "data/api/desktop_store_api.h"
#include "data/sync/catalog_sync_service.h"
#include "features/store/pos/print/pos_ticket_preview_dialog.h"
#include "features/store/pos/shift/cashier_shift_controller.h"
#include "features/store/pos/shift/cashier_shift_fakes.h"
#include "receipt_print_fixture.h"
#include "support/fake_marketplace/fake_marketplace.h"

#include <QPushButton>
#include <gtest/gtest.h>

namespace ticket_print_flow_test {

using namespace receipt_print_fixture;
using namespace shift_testing;
using testing_support::awaitOrFail;
using testing_support::pollUntil;
using ticket_preview::TicketPreviewModal;

namespace {

constexpr int64_t kStore = 7;

// The bill number serves as both client_uuid and pos_bill_id, and the one cash split appears under
// payment and again under payments. The shift id ties the sale to the open shift, so the server
// can count it in that shift's summary.
Json cashSale(const std::string &bill, int64_t shiftId, double amount) {
    const Json split = {{"method", "CASH"}, {"amount", amount}};
    return {{"client_uuid", bill},
            {"pos_bill_id", bill},
            {"cashier_shift_id", shiftId},
            {"payment", {{"method", "CASH"}, {"splits", Json::array({split})}, {"wallet_amount", 0.0}, {"cc_amount", 0.0}}},
            {"payments", Json::array({split})},
            {"summary", {{"net_payable", amount}}},
            {"items", Json::array()}};
}

class ZReportFlowTest : public ::testing::Test, public PrintFixture {
protected:
    void SetUp() override {
        // GTEST_SKIP returns from SetUp, so without the tool neither the rest of the setup nor the
        // test body runs. TearDown still does.
        for (const char *tool : {"pdftotext"})
            if (!receipt_fixtures::haveTool(tool)) GTEST_SKIP() << tool << " is not installed";
        env.openDatabase();
        client.token = server.issueToken();
        selected_store::set(kStore);
        service->printers = {{"Counter Thermal", "counter_thermal", true}};
    }
    // The selected store is global state and would otherwise carry over into later tests.
    void TearDown() override { selected_store::set(std::nullopt); }

    QString textOf(const QByteArray &pdf) {
        // The counter gives each call its own file, z1.pdf for the preview and z2.pdf for the
        // printed job, so one never overwrites the other.
        const QString path = receipt_fixtures::writeFile(dir, QStringLiteral("z%1.pdf").arg(++files), pdf);
        // The final "-" sends the text to standard output. A failed run gives an empty string,
        // which then fails the text checks.
        return receipt_fixtures::runTool("pdftotext", {"-layout", path, "-"}).value_or("");
    }

    // The order of these members matters: the client needs the server's address, and the sync
    // service and the controller are built on the client.
    FakeMarketplace server;
    ApiClient client{server.origin()};
    CatalogSyncService sync{DesktopStoreApi(client)};
    std::shared_ptr<ScriptedPrompts> prompts = std::make_shared<ScriptedPrompts>();
    // No Z-report printer given: the application's own, the report's preview dialog.
    CashierShiftController controller{std::make_shared<ClientSignIn>(client),
                                      std::make_shared<PublishedStoreSelection>(), prompts, nullptr};
    QTemporaryDir dir;
    int files = 0;
};

} // namespace

TEST_F(ZReportFlowTest, ClosedShiftPrintsTheServersSummary) {
    // Prompt answers are queued before the call that asks for them.
    prompts->openingCash = {QStringLiteral("500")};
    ASSERT_TRUE(awaitOrFail(controller.ensureOpenShift(&window)));
    const auto shiftId = controller.shiftId();
    ASSERT_TRUE(shiftId);
    awaitOrFail(sync.enqueue("pos.create", cashSale("7-1", *shiftId, 100.0), kStore));
    // The sale must reach the server before the shift closes, because the report prints the
    // server's figures: 500 opening plus 100 cash makes 600 expected, and a count of 600 leaves a
    // difference of 0.
    awaitOrFail(sync.pushPending(kStore));
    controller.noteLocalCashSale(100);

    prompts->closeAnswers = {CloseShiftAnswer{QStringLiteral("600"), QString()}};
    prompts->printAnswers = {true};
    // Not awaited yet: closing goes on until the preview is dismissed, and the test still has to
    // read it and press Print.
    QCoro::Task<void> closing = controller.promptCloseShift(&window, QStringLiteral("Demo Kirana Store"));

    TicketPreviewModal *d = nullptr;
    ASSERT_TRUE(pollUntil([&] {
        // The cast overwrites d for every widget, so the else branch clears it again; a hidden
        // preview at the end of the list would otherwise pass for the open one.
        for (QWidget *w : QApplication::topLevelWidgets())
            if ((d = qobject_cast<TicketPreviewModal *>(w)) && d->isVisible()) break;
            else d = nullptr;
        return d && !d->isLoading() && !d->preview()->isBuilding();
    }));
    // The shift is already closed while its report is still on screen, so printing is not a
    // condition for closing.
    EXPECT_FALSE(controller.hasOpenShift());
    // The server's summary names no shift.
    EXPECT_EQ(d->document().jobName, "Z-Report-shift");
    const QString shown = textOf(d->preview()->bytes());
    for (const char *want : {"Z-REPORT", "Demo Kirana Store", "Cashier: Demo Seller", "Opening cash: 500.00",
                             "Cash sales: 100.00", "Orders: 1", "Expected cash: 600.00", "Counted cash: 600.00",
                             "Difference: 0.00"})
        EXPECT_TRUE(shown.contains(want)) << want << "\n" << shown.toStdString();

    d->findChild<QPushButton *>(QStringLiteral("ticketPrintButton"))->click();
    awaitOrFail(std::move(closing));
    ASSERT_EQ(service->jobs.size(), 1u);
    EXPECT_EQ(service->jobs[0].printer->url, "counter_thermal");
    EXPECT_EQ(service->jobs[0].jobName, "Z-Report-shift");
    // Reads the job's own bytes, since the checks above covered only the preview.
    EXPECT_TRUE(textOf(service->jobs[0].pdf).contains("Cash sales: 100.00"));
}

} // namespace ticket_print_flow_test
