// The orders page as the owner opens it on the demo, through the real widgets: the demo
// login, the first store, the sidebar's "Orders": the spinner, then the store's orders
// with the marketplace's counts on the cards; the "Failed" card chosen by keyboard shows
// the failed sales only.
#include "app_fixture.h"
#include "../core/widgets/render_util.h"
#include "core/widgets/table/table_maker_frame.h"
#include "features/shell/store_sidebar.h"
#include "features/store/orders/orders_query.h"
#include "features/store/orders/store_orders_page.h"
#include "features/store/orders/store_orders_state.h"
#include "support/settle.h"

#include <QAbstractButton>
#include <QApplication>
#include <QSize>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>

namespace app_orders_walk_test {

using namespace app_test;

namespace {

class AppOrdersWalk : public AppFixture {
protected:
    void seed() override {
        server.seedDemoCatalog(40);
        server.seedDemoOrders(40);
    }
};

} // namespace

TEST_F(AppOrdersWalk, SidebarOrdersShowsTheStoresOrdersWithTheServersCountsAndFailedByKeyboard) {
    StoreShell *shell = signInWithTheDemoLogin();
    ASSERT_NE(shell, nullptr);
    const int64_t storeId = openFirstListedStore(shell);
    ASSERT_NE(storeId, 0);
    const std::vector<Json> &served = server.store(storeId).entities.at("orders");
    ASSERT_EQ(served.size(), 40u);
    const Json counts = FakeMarketplace::orderStatsOf(served);

    // A collapsed sidebar opens on the group's heading; an open one shows the group's entries.
    StoreSidebar *sidebar = shell->storeBody()->sidebar();
    const QString entryName = QStringLiteral("sidebar:Orders & Bargains/Orders");
    const QString groupName = QStringLiteral("sidebarGroup:Orders & Bargains");
    QAbstractButton *entry = nullptr;
    for (int attempt = 0; attempt < 3; ++attempt) {
        entry = sidebar->findChild<QAbstractButton *>(entryName);
        if (entry && entry->isVisible()) break;
        auto *group = sidebar->findChild<QAbstractButton *>(groupName);
        ASSERT_NE(group, nullptr);
        QTest::mouseClick(group, Qt::LeftButton);
        pollUntil([&] {
            auto *e = sidebar->findChild<QAbstractButton *>(entryName);
            return e && e->isVisible();
        }, std::chrono::seconds(2));
    }
    ASSERT_TRUE(entry && entry->isVisible());
    QTest::mouseClick(entry, Qt::LeftButton);
    StoreOrdersPage *page = nullptr;
    ASSERT_TRUE(pollUntil([&] {
        return (page = qobject_cast<StoreOrdersPage *>(shell->storeBody()->router()->page())) != nullptr;
    }));
    // The first frames: the spinner, before the first read is in.
    auto *body = page->findChild<QStackedWidget *>(QStringLiteral("TableMakerBody"));
    if (page->state().loading()) {
        EXPECT_NE(body->currentWidget()->findChild<QWidget *>("TableMakerSpinner"), nullptr);
    }

    const auto cardOf = [&](const char *key) {
        return page->findChild<OrderStatusCardButton *>(QStringLiteral("OrderStatusCard_") + key);
    };
    ASSERT_TRUE(pollUntil(
        [&] {
            return !page->state().loading() && page->state().recordCount() == 40 &&
                   page->state().serverCounts().size() == counts.size();
        },
        std::chrono::seconds(20)));
    for (auto it = counts.begin(); it != counts.end(); ++it)
        EXPECT_EQ(cardOf(it.key().c_str())->card().count, it.value().get<int64_t>()) << it.key();
    EXPECT_EQ(cardOf("all")->card().count, 40);
    EXPECT_EQ(body->currentWidget()->objectName(), "TableMakerTable");
    EXPECT_EQ(page->frame()->tableModel()->rowCount(), 10);
    ASSERT_TRUE(pollUntil([&] { return page->graphicsEffect() == nullptr; }));
    // Let the page's own orders sync end, so the picture shows the settled list.
    ASSERT_TRUE(pollUntil([&] { return root->sync()->state().status != SyncStatus::syncing; },
                          std::chrono::seconds(20)));
    // Every row's Action shows at the table's right edge whatever the window's width; at
    // 1280 the other columns scroll sideways beneath it.
    QTableView *table = page->frame()->table();
    const auto actionsInView = [&] {
        if (body->currentWidget() != table) return false;
        const int last = table->model()->columnCount() - 1;
        // The rows in view: the others have their cells made when they scroll in.
        const int first = std::max(0, table->rowAt(0));
        const int end = table->rowAt(table->viewport()->height() - 1);
        for (int r = first; r <= (end < 0 ? table->model()->rowCount() - 1 : end); ++r) {
            QWidget *cell = table->indexWidget(table->model()->index(r, last));
            auto *action = cell ? cell->findChild<QPushButton *>(QStringLiteral("OrderAction")) : nullptr;
            if (!action) return false;
            const QRect at(action->mapTo(table->viewport(), QPoint(0, 0)), action->size());
            if (at.left() < 0 || at.right() >= table->viewport()->width()) return false;
        }
        return true;
    };
    for (const QSize size : {QSize(1280, 800), QSize(1600, 900), QSize(1920, 1080)}) {
        SCOPED_TRACE(size.width());
        view->resize(size);
        ASSERT_TRUE(pollUntil([&] { return !page->state().loading() && actionsInView(); }));
        EXPECT_EQ(table->horizontalScrollBarPolicy() == Qt::ScrollBarAlwaysOn, size.width() < 1600);
        render_util::saveComposite(view, {}, QStringLiteral("orders-walk-actions-%1").arg(size.width()));
        if (size.width() == 1280) {
            table->horizontalScrollBar()->setValue(table->horizontalScrollBar()->maximum());
            // A layout the resize left pending may still place the cells once on its turn.
            EXPECT_TRUE(pollUntil([&] { return actionsInView(); }));
            render_util::saveComposite(view, {}, QStringLiteral("orders-walk-actions-1280-scrolled"));
            table->horizontalScrollBar()->setValue(0);
        }
    }
    view->resize(1280, 800);
    ASSERT_TRUE(pollUntil([&] { return actionsInView(); }));

    render_util::saveComposite(view, {}, QStringLiteral("i66-orders-walk-all-1280"));
    for (const QSize size : {QSize(1600, 900), QSize(1920, 1080)}) {
        view->resize(size);
        ASSERT_TRUE(pollUntil([&] { return view->size() == size; }));
        testing_support::settle();  // the layouts have followed the new size
        render_util::saveComposite(view, {}, QStringLiteral("i66-orders-walk-all-%1").arg(size.width()));
    }
    view->resize(1280, 800);
    ASSERT_TRUE(pollUntil([&] { return view->size() == QSize(1280, 800); }));
    testing_support::settle();

    // From the refresh button, Tab walks the cards; Enter on "Failed" filters.
    auto *refresh = page->findChild<QToolButton *>(QStringLiteral("TableMakerReload"));
    refresh->setFocus();
    for (int i = 0; i < 4; ++i) QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), cardOf("created"));
    QTest::keyClick(cardOf("created"), Qt::Key_Return);
    const int failed = int(counts["created"].get<int64_t>());
    ASSERT_GT(failed, 0);
    ASSERT_TRUE(pollUntil([&] { return page->state().statusKey() == "created"; }));
    EXPECT_EQ(page->state().filteredCount(), failed);
    for (const Json *r : page->state().filtered()) EXPECT_EQ(orders_query::state(*r), "created");
    EXPECT_EQ(page->frame()->tableModel()->rowCount(), failed);
    render_util::saveComposite(view, {}, QStringLiteral("i66-orders-walk-failed-1280"));
}

} // namespace app_orders_walk_test
