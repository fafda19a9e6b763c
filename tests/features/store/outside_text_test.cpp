// Names, a store name and a refusal from outside, each holding <img> tags of a file and
// a pipe the test watches, shown through the real pages: every label and tooltip shows
// the text as typed, angle brackets and all, and nothing opens either file.
#include "core/widgets/table/table_maker_frame.h"
#include "data/local/catalog_repository.h"
#include "features/shell/app_status_bar.h"
#include "features/shell/my_stores_page.h"
#include "features/store/catalog/store_brands_page.h"
#include "features/store/catalog/store_categories_page.h"
#include "features/store/dashboard/store_dashboard_page.h"
#include "features/store/products/list/store_products_page.h"
#include "support/open_watch.h"
#include "../shell/app_bars_fixture.h"
#include "../shell/shell_fixture.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QHelpEvent>
#include <QLabel>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <QToolTip>

namespace outside_text_test {

using namespace shell_test;
using testing_support::OpenWatch;
using testing_support::shownAsQtWould;

namespace {

// What a label shows of its text, as characters.
QString shownBy(const QLabel *l) {
    if (l->textFormat() == Qt::PlainText) return l->text();
    if (l->textFormat() == Qt::RichText) return shownAsQtWould(QStringLiteral("<qt>") + l->text());
    return shownAsQtWould(l->text());
}

// The tooltip a hover at `pos` of `w` shows, as characters; empty when none shows.
QString hover(QWidget *w, QPoint pos) {
    QToolTip::hideText();
    QHelpEvent e(QEvent::ToolTip, pos, w->mapToGlobal(pos));
    QApplication::sendEvent(w, &e);
    return QToolTip::isVisible() ? shownAsQtWould(QToolTip::text()) : QString();
}

// Everything `root` shows of outside text once painted: the texts of its labels and of
// the tooltips of its widgets and of the cells of its item views, as characters.
QStringList shownTexts(QWidget *root) {
    (void)root->grab();
    QStringList out;
    for (const QLabel *l : root->findChildren<QLabel *>())
        if (l->isVisibleTo(root)) out << shownBy(l);
    QList<QWidget *> widgets = root->findChildren<QWidget *>();
    widgets << root;
    for (QWidget *w : widgets) {
        if (!w->isVisibleTo(root) || w->toolTip().isEmpty()) continue;
        out << hover(w, w->rect().center());
    }
    for (QAbstractItemView *view : root->findChildren<QAbstractItemView *>()) {
        QAbstractItemModel *model = view->model();
        if (!model || !view->isVisibleTo(root)) continue;
        for (int r = 0; r < std::min(model->rowCount(), 5); ++r)
            for (int c = 0; c < model->columnCount(); ++c) {
                const QRect cell = view->visualRect(model->index(r, c));
                if (!cell.isEmpty()) out << hover(view->viewport(), cell.center());
            }
    }
    QToolTip::hideText();
    return out;
}

class OutsideTextTest : public ShellFixture {
protected:
    void TearDown() override {
        QToolTip::hideText();
        ShellFixture::TearDown();
    }
    static void put(const char *table, Json row) {
        if (!row.contains("store_id")) row["store_id"] = kStore;
        if (!row.contains("synced_at")) row["synced_at"] = "2026-01-01T00:00:00.000";
        awaitOrFail(AppDatabase::instance().insert(table, std::move(row)));
    }
    // The page under the root, shown at a shop's screen size.
    template <typename P> P *showPage(P *p) {
        p->resize(1280, 800);
        root->resize(1280, 800);
        root->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(root));
        return p;
    }
    // Each of `texts` is shown as typed somewhere in `w`, and the watch saw no open.
    void expectShownAsTyped(QWidget *w, const QStringList &texts) {
        const QStringList shown = shownTexts(w);
        for (const QString &t : texts) {
            EXPECT_TRUE(shown.contains(t)) << t.toStdString() << " is not shown as typed; shown: "
                                           << shown.join(QStringLiteral(" | ")).toStdString();
        }
        EXPECT_FALSE(watch.fileOpened()) << "a text made Qt open " << watch.filePath().toStdString();
        EXPECT_FALSE(watch.pipeOpened()) << "a text made Qt open the pipe " << watch.pipePath().toStdString();
    }

    OpenWatch watch;
};

} // namespace

TEST_F(OutsideTextTest, ProductCategoryAndBrandNamesShowAsTypedInTheirLists) {
    const QString product = watch.hostile(QStringLiteral("Tea")), category = watch.hostile(QStringLiteral("Snacks")),
                  brand = watch.hostile(QStringLiteral("Tata"));
    put("catalog_categories", Json{{"id", 1}, {"name", category.toStdString()}, {"parent_id", nullptr}, {"sort_order", 0}});
    put("catalog_brands", Json{{"id", 2}, {"name", brand.toStdString()}, {"product_count", 1}});
    put("catalog_products", Json{{"id", 3}, {"name", product.toStdString()}, {"category_id", 1}, {"brand_id", 2},
                                 {"category_name", category.toStdString()}, {"brand_name", brand.toStdString()},
                                 {"published", 1}, {"sku", "7-3"}});
    CatalogRepository::markProductsChanged(kStore);

    auto *products = showPage(new StoreProductsPage(kStore, root));
    ASSERT_TRUE(pollUntil([&] { return !products->state().loading() && products->state().shownRowCount() == 1; }));
    expectShownAsTyped(products, {product, category, brand});
    delete products;

    auto *categories = showPage(new StoreCategoriesPage(kStore, root));
    ASSERT_TRUE(pollUntil([&] { return !categories->loading() && categories->rowWidget(1); }));
    expectShownAsTyped(categories, {category});
    delete categories;

    auto *brands = showPage(new StoreBrandsPage(kStore, root));
    ASSERT_TRUE(pollUntil([&] { return !brands->state().loading() && brands->state().shownRowCount() == 1; }));
    expectShownAsTyped(brands, {brand});
}

TEST_F(OutsideTextTest, AStoreNameAndARefusalShowAsTypedOnTheDashboardMyStoresAndTheStatusBar) {
    const QString store = watch.hostile(QStringLiteral("Kirana")), refusal = watch.hostile(QStringLiteral("Bill refused"));
    server.store(kStore).info["name"] = store.toStdString();
    awaitOrFail(auth->refreshStores());
    OutboxRepository outbox;
    const int64_t row = awaitOrFail(outbox.enqueue("mutation", "pos.create", Json{{"client_uuid", "7-1"}}, kStore));
    awaitOrFail(outbox.markError(row, refusal.toStdString()));
    awaitOrFail(sync->loadLastSync(kStore));
    ASSERT_EQ(sync->state().refusedMessage, refusal.toStdString());

    auto *dashboard = showPage(new StoreDashboardPage(kStore, root));
    ASSERT_TRUE(pollUntil([&] { return !dashboard->loading(); }));
    expectShownAsTyped(dashboard, {store, refusal});
    // A picture to look at: the name with its tags, as typed.
    const QString folder = QDir(QDir::tempPath()).filePath(QStringLiteral("zentora_outside_text"));
    QDir().mkpath(folder);
    dashboard->grab().save(QDir(folder).filePath(QStringLiteral("dashboard.png")));
    delete dashboard;

    auto *stores = new MyStoresPage(root);
    QSignalSpy loaded(stores, &MyStoresPage::loadFinished);
    showPage(stores);
    ASSERT_TRUE(loaded.wait(10000));
    expectShownAsTyped(stores, {store});
    delete stores;

    // The bar as the sync state shows it (its controllers are the shell's own).
    auto *bar = showPage(new AppStatusBar(root));
    AppStatusBarTestAccess::show(*bar, sync->state());
    ASSERT_TRUE(bar->findChild<QLabel *>("statusBarSyncText")->text().endsWith("1 refused"));
    expectShownAsTyped(bar, {refusal});
}

} // namespace outside_text_test
