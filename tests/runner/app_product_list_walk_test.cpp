// The product list as the owner uses it on the demo, through the real widgets: the demo
// login, the first store, "List All Products" in the sidebar, a name search, "Edit" and
// Esc in the box, "Delete" on a product that was sold ("Archive"), a sync that keeps
// it archived, and "Label" as far as the preview over the demo templates.
#include "app_fixture.h"
#include "../core/widgets/render_util.h"
#include "core/widgets/table/table_maker_frame.h"
#include "data/local/catalog_repository.h"
#include "features/shell/store_sidebar.h"
#include "features/store/labels/label_preview_modal.h"
#include "features/store/labels/label_print_dialogs.h"
#include "features/store/pos/print/pos_print_preview_pane.h"
#include "features/store/products/editor/product_edit_dialog.h"
#include "features/store/products/editor/product_edit_page.h"
#include "features/store/products/list/store_product_prompts.h"
#include "features/store/products/list/store_products_page.h"
#include "support/fake_print_service.h"
#include "support/shown_dialogs.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>

namespace app_product_list_walk_test {

using namespace app_test;

namespace {

using testing_support::shownDialog;
using testing_support::shownDialogNamed;
using testing_support::waitForDialog;

class AppProductListWalk : public AppFixture {
protected:
    // The demo, with one order for the store's first product.
    void seed() override {
        server.seedDemoCatalog(300);
        const Json &first = server.store(kDemoStore).entities.at("products").front();
        soldId = json_util::asInt(json_util::get(first, "id")).value_or(0);
        soldName = QString::fromStdString(json_util::asText(json_util::get(first, "name")).value_or(""));
        Json order = Json::object();
        order["id"] = 880001;
        order["status"] = "Delivered";
        order["items"] = Json::array({Json{{"product_id", soldId}, {"quantity", 1}}});
        server.putItem(kDemoStore, "orders", order);
    }
    int pushesOf(int64_t storeId, const std::string &op) {
        int n = 0;
        for (const auto &p : server.store(storeId).pushes)
            if (p.op == op) ++n;
        return n;
    }

    static constexpr int64_t kDemoStore = 7;
    int64_t soldId = 0;
    QString soldName;
};

} // namespace

TEST_F(AppProductListWalk, SearchEditArchiveSyncAndLabelThroughTheList) {
    auto service = std::make_shared<testing_support::FakePrintService>();
    service->printers = {{"Label Printer", "label_printer", true}};
    platform::Registry::setPrintService(service);

    StoreShell *shell = signInWithTheDemoLogin();
    ASSERT_NE(shell, nullptr);
    const int64_t storeId = openFirstListedStore(shell);
    ASSERT_EQ(storeId, kDemoStore);

    StoreSidebar *bar = shell->storeBody()->sidebar();
    const auto click = [](QWidget *w) { QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center()); };
    if (!bar->isExpanded()) {
        auto *toggle = bar->findChild<QWidget *>(QStringLiteral("sidebarToggle"));
        ASSERT_NE(toggle, nullptr);
        click(toggle);
        ASSERT_TRUE(pollUntil([&] { return bar->isExpanded(); }));
    }
    if (!bar->isGroupOpen(QStringLiteral("Products"))) {
        auto *group = bar->findChild<QWidget *>(QStringLiteral("sidebarGroup:Products"));
        ASSERT_NE(group, nullptr);
        click(group);
        ASSERT_TRUE(bar->isGroupOpen(QStringLiteral("Products")));
    }
    QAbstractButton *entry = nullptr;
    ASSERT_TRUE(pollUntil([&] {
        entry = bar->findChild<QAbstractButton *>(QStringLiteral("sidebar:Products/List All Products"));
        return entry && entry->isVisible();
    }));
    click(entry);
    StoreProductsPage *page = nullptr;
    ASSERT_TRUE(pollUntil([&] {
        page = qobject_cast<StoreProductsPage *>(shell->storeBody()->router()->page());
        return page && !page->state().loading() && page->state().recordCount() == 300;
    }));
    ASSERT_TRUE(pollUntil([&] { return page->graphicsEffect() == nullptr; }));
    auto *status = page->findChild<QLabel *>(QStringLiteral("TableMakerStatus"));
    ASSERT_TRUE(pollUntil([&] { return status->text() == "300 product(s) on this device"; }));
    EXPECT_EQ(page->findChild<QLabel *>(QStringLiteral("TableMakerShowing"))->text(), "Showing 1 to 25 of 300 entries");

    // A name search, typed and sent with Enter.
    auto *field = page->findChild<QLineEdit *>(QStringLiteral("TableMakerSearchField"));
    field->setFocus();
    QTest::keyClicks(field, soldName);
    QTest::keyClick(field, Qt::Key_Return);
    const auto rowOfSold = [&] {
        for (int r = 0; r < page->state().shownRowCount(); ++r)
            if (page->state().shownRecord(r)->id == soldId) return r;
        return -1;
    };
    ASSERT_GE(rowOfSold(), 0);
    EXPECT_LT(page->state().filteredCount(), 300);
    const auto rowButton = [&](const char *which) -> QPushButton * {
        const int row = rowOfSold();
        if (row < 0) return nullptr;
        QAbstractItemModel *model = page->frame()->tableModel();
        QWidget *cell = page->frame()->table()->indexWidget(model->index(row, model->columnCount() - 1));
        return cell ? cell->findChild<QPushButton *>(QStringLiteral("Row") + which) : nullptr;
    };

    // "Edit", then "Finish" on the last step: the box closes and the list reloads.
    QSignalSpy loads(page->frame(), &TableMakerFrame::loadEnded);
    ASSERT_NE(rowButton("Edit"), nullptr);
    QTest::mouseClick(rowButton("Edit"), Qt::LeftButton);
    ProductEditDialog *box = waitForDialog<ProductEditDialog>();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->size(), ProductEditDialog::sizeFor(view->size()));
    ProductEditPage *editor = box->page();
    ASSERT_TRUE(pollUntil([&] { return editor->openingLoadsDone(); }, std::chrono::seconds(10)));
    QTest::mouseClick(editor->chip(7), Qt::LeftButton);
    ASSERT_EQ(editor->step(), 7);
    render_util::saveComposite(view, {box}, QStringLiteral("i60-products-walk-editor-1280"));
    // Esc closes the box without a save; the list reloads all the same.
    QTest::keyClick(box, Qt::Key_Escape);
    ASSERT_TRUE(pollUntil([&] { return !shownDialog<ProductEditDialog>(); }, std::chrono::seconds(15)));
    ASSERT_TRUE(pollUntil([&] { return loads.count() >= 1; }, std::chrono::seconds(15)));
    ASSERT_TRUE(pollUntil([&] { return !page->state().loading() && rowOfSold() >= 0; }));

    // "Delete" on a product that was sold asks to archive it.
    ASSERT_NE(rowButton("Delete"), nullptr);
    QTest::mouseClick(rowButton("Delete"), Qt::LeftButton);
    QDialog *ask = nullptr;
    ASSERT_TRUE(pollUntil([&] { return (ask = shownDialogNamed(DialogProductPrompts::kDialogName)) != nullptr; }));
    EXPECT_EQ(ask->findChild<QLabel *>(DialogProductPrompts::kTitleName)->text(), "Archive product?");
    EXPECT_TRUE(ask->findChild<QLabel *>(DialogProductPrompts::kTextName)->text().startsWith("\"" + soldName + "\" was sold before."));
    render_util::saveComposite(view, {ask}, QStringLiteral("i60-products-walk-archive-1280"));
    QTest::mouseClick(ask->findChild<QPushButton *>(DialogProductPrompts::kConfirmName), Qt::LeftButton);
    ASSERT_TRUE(pollUntil([&] { return rowButton("Restore") != nullptr && !page->state().loading(); },
                          std::chrono::seconds(10)));
    EXPECT_EQ(page->state().shownCell(rowOfSold(), "Status").badge->text, "Archived");

    // A sync: the marketplace got the archive once, and the pull keeps the row archived.
    awaitOrFail(root->sync()->syncAll(), std::chrono::seconds(60));
    EXPECT_EQ(pushesOf(storeId, "product.archive"), 1);
    const std::vector<LocalProduct> local = awaitOrFail(CatalogRepository::products(storeId, true));
    const auto it = std::find_if(local.begin(), local.end(), [&](const LocalProduct &p) { return p.id == soldId; });
    ASSERT_NE(it, local.end());
    EXPECT_TRUE(it->archived);
    EXPECT_FALSE(it->published);
    ASSERT_TRUE(pollUntil([&] { return !page->state().loading() && rowButton("Restore") != nullptr; }));
    render_util::saveComposite(view, {}, QStringLiteral("i60-products-walk-archived-1280"));

    // "Label" reaches the preview over the demo's templates.
    ASSERT_NE(rowButton("Label"), nullptr);
    QTest::mouseClick(rowButton("Label"), Qt::LeftButton);
    auto *choose = waitForDialog<label_print::ChooseLabelTemplateDialog>();
    ASSERT_NE(choose, nullptr);
    ASSERT_TRUE(pollUntil([&] { return QApplication::focusWidget() == choose->searchField(); }));
    QTest::keyClick(choose->searchField(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), choose->list());
    QTest::keyClick(choose->list(), Qt::Key_Down);
    ASSERT_TRUE(choose->selected());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    auto *print = waitForDialog<label_print::PrintLabelDialog>();
    ASSERT_NE(print, nullptr);
    ASSERT_TRUE(pollUntil([&] { return QApplication::focusWidget() == print->quantityField(); }));
    QTest::keyClick(print->quantityField(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), print->previewButton());
    QTest::keyClick(print->previewButton(), Qt::Key_Space);
    auto *preview = waitForDialog<label_print::LabelPreviewModal>();
    ASSERT_NE(preview, nullptr);
    ASSERT_TRUE(pollUntil([&] { return !preview->printersLoading() && !preview->preview()->isBuilding(); },
                          std::chrono::seconds(20)));
    // Closing the preview goes back to the quantity; closing that ends the flow.
    preview->reject();
    ASSERT_TRUE(pollUntil([&] { return !shownDialog<label_print::LabelPreviewModal>(); }));
    EXPECT_TRUE(pollUntil([&] { return print->isVisible(); }));
    print->reject();
    ASSERT_TRUE(pollUntil([&] { return shownDialog<QDialog>() == nullptr; }, std::chrono::seconds(10)));
    EXPECT_TRUE(service->jobs.empty());
    platform::Registry::setPrintService(nullptr);
}

} // namespace app_product_list_walk_test
