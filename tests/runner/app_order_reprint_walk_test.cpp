// An online order's invoice reprinted on the demo, through the real widgets: the demo
// login, the first store, the sidebar's "Orders"; the row's "Print Invoice" pressed from
// the keyboard opens the invoice preview with the lines the server's invoice detail
// added; Esc closes it; the row's "Action" opens the order on the store dashboard.
#include "app_fixture.h"
#include "app_pos_walk.h"
#include "core/utils/money_format.h"
#include "features/store/orders/order_row_values.h"
#include "features/store/pos/screen/pos_product_search_bar.h"
#include "../core/widgets/render_util.h"
#include "../features/store/pos/print/receipt_fixtures.h"
#include "core/widgets/table/table_maker_frame.h"
#include "features/store/orders/orders_query.h"
#include "features/store/orders/store_orders_page.h"
#include "features/store/orders/store_orders_state.h"
#include "features/store/pos/print/pos_print_preview_pane.h"
#include "features/store/pos/print/pos_receipt_preview.h"
#include "support/fake_marketplace/fake_marketplace_invoice.h"
#include "support/fake_print_service.h"
#include "support/shown_dialogs.h"

#include <QApplication>
#include <algorithm>
#include <QFile>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

namespace app_order_reprint_walk_test {

using namespace app_test;
using receipt_preview::ReceiptPreviewModal;
using receipt_fixtures::haveTool;
using receipt_fixtures::runTool;

namespace {

// Base of both walks here: it seeds the marketplace, takes pictures at two window sizes and clears
// the print service. The counter sale's fixture replaces the seed and keeps the rest. Each test
// registers its own fake printer, since the fixture only removes it.
class AppOrderReprintWalk : public AppFixture {
protected:
    void seed() override {
        server.seedDemoCatalog(40);
        server.seedDemoOrders(40);
        server.seedDemoWebsite();
    }
    // The registry is static and outlives the fixture, so the fake printer is taken out before the
    // base teardown; left in place, it could be met by the next test in the same process.
    void TearDown() override {
        platform::Registry::setPrintService(nullptr);
        AppFixture::TearDown();
    }
    // The window at 1280x800 and at 1920x1080, for a person to look at.
    void renderBothSizes(const QList<QWidget *> &overlays, const QString &name) {
        render_util::saveComposite(view, overlays, name + QStringLiteral("-1280"));
        view->resize(1920, 1080);
        // Lets the layouts follow the new size before the picture is taken.
        QApplication::processEvents();
        render_util::saveComposite(view, overlays, name + QStringLiteral("-1920"));
        // The size goes back to 1280x800, so steps after the pictures run in the smaller window.
        view->resize(1280, 800);
        QApplication::processEvents();
    }
};

} // namespace

TEST_F(AppOrderReprintWalk, PrintInvoiceByKeyboardShowsTheServersItemsAndActionReachesTheBrowser) {
    auto printers = std::make_shared<testing_support::FakePrintService>();
    printers->printers = {{"Counter Printer", "counter_printer", true}};
    // Registered before the sign-in, so that the pages opened later find a print service with a
    // printer in it.
    platform::Registry::setPrintService(printers);

    StoreShell *shell = signInWithTheDemoLogin();
    ASSERT_NE(shell, nullptr);
    const int64_t storeId = openFirstListedStore(shell);
    ASSERT_NE(storeId, 0);
    ASSERT_TRUE(clickSidebarEntry(shell, QStringLiteral("Orders & Bargains"), QStringLiteral("Orders")));
    StoreOrdersPage *page = nullptr;
    ASSERT_TRUE(pollUntil(
        [&] {
            page = qobject_cast<StoreOrdersPage *>(shell->storeBody()->router()->page());
            return page && !page->state().loading() && page->state().shownRowCount() > 0;
        },
        std::chrono::seconds(20)));
    // The page's own orders sync, its reload and its counts rebuild the rows: walk once
    // the rebuilds have stopped.
    QSignalSpy rebuilds(page->frame(), &TableMakerFrame::rebuilt);
    ASSERT_TRUE(pollUntil(
        [&] {
            // A sync at rest is not enough: the page must itself have seen it succeed and have
            // finished loading, or its reload could still be to come.
            return root->sync()->state().status != SyncStatus::syncing &&
                   page->lastSeenSync() == SyncStatus::success && !page->state().loading();
        },
        std::chrono::seconds(20)));
    // Each wait returns true when a rebuild arrives within 400 ms, so the loop ends at the first
    // 400 ms without one. Walking earlier could leave the focus on a button that a rebuild then
    // deletes.
    while (rebuilds.wait(400)) {
    }

    // The first online order on the page that the marketplace took.
    const StoreOrdersState &s = page->state();
    int row = -1;
    // Stops at the first match. The index counts shown rows, which the Tab count and the cell
    // lookup below both rely on.
    for (int r = 0; r < s.shownRowCount() && row < 0; ++r) {
        const Json &o = *s.shownRecord(r);
        if (orders_query::channel(o) == "online" && orders_query::state(o) != "created") row = r;
    }
    ASSERT_GE(row, 0);
    // A copy, because a later read may replace the records the page holds while the order is still
    // needed at the end of the test.
    const Json order = *s.shownRecord(row);
    const int64_t orderId = order["id"].get<int64_t>();
    // The listed order carries no items, so the item names found in the printed text have to come
    // from the invoice detail.
    EXPECT_FALSE(order.contains("items"));
    Json detail;
    for (const Json &d : server.store(storeId).entities[fake_marketplace_invoice::kEntity])
        if (d.value("id", int64_t(0)) == orderId) detail = d;
    // Also catches an order with no detail at all, which leaves this value null. With no items,
    // the loop over the printed names would pass without checking anything.
    ASSERT_FALSE(detail["items"].empty());

    // From the table, Tab walks each row's Print Invoice and Action.
    QTableView *table = page->frame()->table();
    table->setFocus();
    // Each row has two Tab stops, and the first Tab enters row 0 at Print Invoice. Row 0 thus
    // needs 1 press and row 3 needs 7: six for the buttons of the rows above, and one more.
    for (int i = 0; i < 2 * row + 1; ++i) QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    auto *print = qobject_cast<QPushButton *>(QApplication::focusWidget());
    ASSERT_NE(print, nullptr);
    ASSERT_EQ(print->objectName(), "OrderPrintInvoice");
    QTest::keyClick(print, Qt::Key_Return);

    auto *preview = testing_support::waitForDialog<ReceiptPreviewModal>(std::chrono::seconds(20));
    ASSERT_NE(preview, nullptr);
    // Two stages have to end: the modal's loading of the invoice, then the building of its
    // preview. Only then are the page count and the bytes read.
    ASSERT_TRUE(pollUntil([&] { return !preview->isLoading() && !preview->preview()->isBuilding(); },
                          std::chrono::seconds(20)));
    EXPECT_GT(preview->preview()->pageCount(), 0);
    render_util::saveComposite(view, {preview}, QStringLiteral("orders-reprint-preview-1280"));
    // Without the tool the text checks are skipped, and the page count above is what remains of
    // the check.
    if (haveTool("pdftotext")) {
        QTemporaryDir dir;
        const QString pdf = dir.filePath("invoice.pdf");
        QFile f(pdf);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(preview->preview()->bytes());
        // Closed before the tool runs, since it reads the file from disk and bytes still buffered
        // would be absent.
        f.close();
        // The "-" sends the text to standard output. Folding line breaks and runs of blanks into
        // single spaces lets a phrase match however the receipt spaced it. A failed run gives an
        // empty text, which fails the checks below.
        const QString text = runTool("pdftotext", {pdf, "-"}).value_or("").simplified();
        for (const Json &item : detail["items"]) {
            // The printed name may be cut to the roll's width: its first word is enough.
            const QString name = QString::fromStdString(item["name"].get<std::string>()).simplified();
            EXPECT_TRUE(text.contains(name.section(' ', 0, 0))) << name.toStdString() << "\n" << text.toStdString();
        }
        EXPECT_TRUE(text.contains("MG Road")) << text.toStdString();
    }
    QTest::keyClick(preview, Qt::Key_Escape);
    ASSERT_TRUE(pollUntil([&] { return testing_support::shownDialog<ReceiptPreviewModal>() == nullptr; }));
    // The steps below go by the application's focus widget, which needs the main window active
    // again once the dialog has closed.
    ASSERT_TRUE(giveBackActivation());

    // On to the row's Action (the row's buttons found again: a late read rebuilds rows).
    print = nullptr;
    // Searches the row's cells by object name, so no column number is fixed here; columns without
    // a cell widget give null and are passed over.
    for (int c = 0; c < table->model()->columnCount() && !print; ++c)
        if (QWidget *cell = table->indexWidget(table->model()->index(row, c)))
            print = cell->findChild<QPushButton *>(QStringLiteral("OrderPrintInvoice"));
    ASSERT_NE(print, nullptr);
    print->setFocus();
    // One Tab is enough, as Action follows Print Invoice within the row.
    QTest::keyClick(print, Qt::Key_Tab);
    auto *action = qobject_cast<QPushButton *>(QApplication::focusWidget());
    ASSERT_NE(action, nullptr);
    ASSERT_EQ(action->objectName(), "OrderAction");
    QTest::keyClick(action, Qt::Key_Return);
    ASSERT_TRUE(pollUntil([&] { return !launcher->opened.empty(); }));
    // The address searches by the website's order id, not by the id that matched the invoice
    // detail. With 512 it carries both search=512 and action_order=512.
    const std::string web = std::to_string(order["website_order_id"].get<int64_t>());
    EXPECT_EQ(launcher->opened.back(), server.origin() + "/StoreDashboard/" + std::to_string(storeId) +
                                           "/Orders?page=1&take=10&operator=equals&search=" + web +
                                           "&col=Order_Id&action_order=" + web);
}

// The demo without online orders: the counter's sale is the page's only row.
class AppCounterSaleReprintWalk : public AppOrderReprintWalk {
protected:
    // Replaces the base seed without calling it: the 40 seeded orders could push the sale off the
    // rows shown, which are the only ones searched for it.
    void seed() override {
        server.seedDemoCatalog(40);
        server.seedDemoWebsite();
    }
};

// A sale made at this counter, after the sync brought the marketplace's copy back: the
// orders page shows its total, what was paid, "Delivered" and POS, and its reprint asks
// for what the bill asked.
TEST_F(AppCounterSaleReprintWalk, ACounterSaleShowsItsFiguresOnOrdersAndItsReprintAsksWhatTheBillAsked) {
    auto printers = std::make_shared<testing_support::FakePrintService>();
    printers->printers = {{"Counter Printer", "counter_printer", true}};
    platform::Registry::setPrintService(printers);

    StoreShell *shell = signInWithTheDemoLogin();
    ASSERT_NE(shell, nullptr);
    const int64_t storeId = openFirstListedStore(shell);
    ASSERT_NE(storeId, 0);
    PosPage *pos = openPosScreen(shell);
    ASSERT_NE(pos, nullptr);
    PosSaleController *ctl = pos->controller();
    const Json product = server.store(storeId).entities.at("products").front();
    QLineEdit *scan = pos->searchBar()->scanField();
    scan->setFocus();
    QTest::keyClicks(scan, QString::fromStdString(json_util::asText(json_util::get(product, "sku_custom")).value()));
    QTest::keyClick(scan, Qt::Key_Return);
    ASSERT_TRUE(pollUntil([&] { return ctl->bill().cart.size() == 1; }));
    // Taken while the cart still holds the product, as the figure that the orders page and the
    // reprint are both held to.
    const double net = ctl->bill().netPayable();
    // A zero total would let the comparisons below agree without proving anything.
    ASSERT_GT(net, 0);
    // Kept before the sale is made: this number is how the order is recognised among the page's
    // records.
    const std::string bill = ctl->nextBillIdPreview().toStdString();
    ASSERT_TRUE(sellThroughTheShiftPrompt(QApplication::focusWidget() ? QApplication::focusWidget() : scan));
    ASSERT_TRUE(giveBackActivation());
    ASSERT_TRUE(pollUntil([&] { return root->sync()->state().status != SyncStatus::syncing; }));
    // The sync already running is let finish first, then a full one is run and has to succeed, so
    // the marketplace's copy of the sale is in before the orders page opens.
    awaitOrFail(root->sync()->syncAll(), std::chrono::seconds(60));
    ASSERT_EQ(root->sync()->state().status, SyncStatus::success);

    ASSERT_TRUE(clickSidebarEntry(shell, QStringLiteral("Orders & Bargains"), QStringLiteral("Orders")));
    StoreOrdersPage *page = nullptr;
    const auto isTheSale = [&](const Json &o) {
        return json_util::asText(json_util::get(o, "pos_bill_id")).value_or("") == bill;
    };
    // Gives -1 both when no page is open and when the sale is not among the rows shown.
    const auto rowOfSale = [&]() -> int {
        if (!page) return -1;
        const StoreOrdersState &s = page->state();
        for (int r = 0; r < s.shownRowCount(); ++r)
            if (isTheSale(*s.shownRecord(r))) return r;
        return -1;
    };
    // Looks through all the records, not just the shown rows. A sale that arrived but is not shown
    // then fails at the row check with its own message, instead of as a timeout here.
    ASSERT_TRUE(pollUntil(
        [&] {
            page = qobject_cast<StoreOrdersPage *>(shell->storeBody()->router()->page());
            return page && !page->state().loading() && root->sync()->state().status != SyncStatus::syncing &&
                   page->lastSeenSync() == SyncStatus::success &&
                   std::any_of(page->state().records().begin(), page->state().records().end(), isTheSale);
        },
        std::chrono::seconds(30)))
        << (page ? page->state().recordCount() : -1) << " records";
    QSignalSpy rebuilds(page->frame(), &TableMakerFrame::rebuilt);
    // The row is looked up only after the rebuilds have stopped, because one could move the sale
    // to another index.
    while (rebuilds.wait(400)) {
    }
    const int row = rowOfSale();
    ASSERT_GE(row, 0) << "not among the " << page->state().shownRowCount() << " rows shown";
    const Json order = *page->state().shownRecord(row);
    const auto values = order_table::OrderRowValues::from(order);
    // Total and amount paid are both held to the bill's net, so the sale has to show as paid in
    // full.
    EXPECT_NEAR(values.grandTotal, net, 0.005);
    EXPECT_NEAR(values.amountPaid, net, 0.005);
    EXPECT_EQ(orders_query::state(order), "delivered");
    EXPECT_EQ(orders_query::channel(order), "pos");
    renderBothSizes({}, QStringLiteral("office-orders-counter-sale"));

    QPushButton *print = nullptr;
    QTableView *table = page->frame()->table();
    for (int c = 0; c < table->model()->columnCount() && !print; ++c)
        if (QWidget *cell = table->indexWidget(table->model()->index(row, c)))
            print = cell->findChild<QPushButton *>(QStringLiteral("OrderPrintInvoice"));
    ASSERT_NE(print, nullptr);
    QTest::mouseClick(print, Qt::LeftButton);
    auto *preview = testing_support::waitForDialog<ReceiptPreviewModal>(std::chrono::seconds(20));
    ASSERT_NE(preview, nullptr);
    ASSERT_TRUE(pollUntil([&] { return !preview->isLoading() && !preview->preview()->isBuilding(); },
                          std::chrono::seconds(20)));
    if (haveTool("pdftotext")) {
        QTemporaryDir dir;
        const QString pdf = dir.filePath("reprint.pdf");
        QFile f(pdf);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(preview->preview()->bytes());
        f.close();
        const QString text = runTool("pdftotext", {pdf, "-"}).value_or("").simplified();
        // The expected amount goes through the app's own money format, so the match covers the
        // label and the figure as printed, not just the number.
        EXPECT_TRUE(text.contains("NET PAYABLE : " + MoneyFormat::rs(net))) << text.toStdString();
    }
    QTest::keyClick(preview, Qt::Key_Escape);
    // The preview is gone before the teardown takes the print service away.
    ASSERT_TRUE(pollUntil([&] { return testing_support::shownDialog<ReceiptPreviewModal>() == nullptr; }));
}

} // namespace app_order_reprint_walk_test
