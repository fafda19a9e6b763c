// The product list as the owner uses it on the demo, through the real widgets: the demo
// login, the first store, "List All Products" in the sidebar, a name search, "Edit" and
// Esc in the box, "Delete" on a product that was sold ("Archive"), a sync that keeps
// it archived, and "Label" as far as the preview over the demo templates.
#include "app_fixture.h"
#include "../core/widgets/render_util.h"
#include "support/settle.h"
#include "core/widgets/table/table_maker_frame.h"
#include "data/local/app_database.h"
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
#include <algorithm>

namespace app_product_list_walk_test {

using namespace app_test;

namespace {

using testing_support::shownDialog;
using testing_support::shownDialogNamed;
using testing_support::waitForDialog;

// Both tests drive the app through its widgets and then check the result away from the screen: in
// the local database, in the sync queue and in the fake server's log of pushes. The helpers that
// can fail to find something return null, -1 or an empty text, and the tests assert on that before
// going on.
class AppProductListWalk : public AppFixture {
protected:
    // The demo, with one order for the store's first product.
    void seed() override {
        // The same 300 is expected by the polls on recordCount and by the texts of the first test,
        // so the numbers must change together.
        server.seedDemoCatalog(300);
        // This reference points into the server's own data, so id and name are copied out before
        // putItem changes that data.
        const Json &first = server.store(kDemoStore).entities.at("products").front();
        soldId = json_util::asInt(json_util::get(first, "id")).value_or(0);
        soldName = QString::fromStdString(json_util::asText(json_util::get(first, "name")).value_or(""));
        // An order item with soldId is what makes the product count as sold; the first test relies
        // on it to get the question "Archive product?".
        Json order = Json::object();
        order["id"] = 880001;
        order["status"] = "Delivered";
        order["items"] = Json::array({Json{{"product_id", soldId}, {"quantity", 1}}});
        server.putItem(kDemoStore, "orders", order);
    }
    // Counts over the store's whole log, so a test that expects 1 also fails when the same
    // operation was sent twice.
    int pushesOf(int64_t storeId, const std::string &op) {
        int n = 0;
        for (const auto &p : server.store(storeId).pushes)
            if (p.op == op) ++n;
        return n;
    }

    // "List All Products" from the sidebar, loaded.
    StoreProductsPage *openList(StoreShell *shell) {
        if (!clickSidebarEntry(shell, QStringLiteral("Products"), QStringLiteral("List All Products"))) return nullptr;
        StoreProductsPage *page = nullptr;
        const bool loaded = pollUntil([&] {
            // The router is asked afresh on each try: the cast gives null while another page is
            // shown, and the poll goes on.
            page = qobject_cast<StoreProductsPage *>(shell->storeBody()->router()->page());
            return page && !page->state().loading() && page->state().recordCount() == 300;
        });
        // After a timeout page can still point to a list that has not finished loading, so the
        // result depends on loaded and not on the pointer.
        return loaded ? page : nullptr;
    }
    // The row's action button of the product with this id on the shown page.
    static QPushButton *rowButton(StoreProductsPage *page, int64_t id, const char *which) {
        // Looks only at the rows shown now. A product that is filtered out or on another page of
        // the table gives null, the same as a row without its widgets.
        for (int r = 0; r < page->state().shownRowCount(); ++r) {
            if (page->state().shownRecord(r)->id != id) continue;
            QAbstractItemModel *model = page->frame()->tableModel();
            // The buttons sit in a widget laid over the last column, and the row number of the
            // state is used as the row of the model, so both must keep the same order.
            QWidget *cell = page->frame()->table()->indexWidget(model->index(r, model->columnCount() - 1));
            return cell ? cell->findChild<QPushButton *>(QStringLiteral("Row") + which) : nullptr;
        }
        return nullptr;
    }
    // "Edit" on the product's row: the box, once its editor has loaded.
    static ProductEditDialog *editFromTheList(StoreProductsPage *page, int64_t id) {
        // The table draws its rows once the reload after a save has ended.
        QPushButton *edit = nullptr;
        // ADD_FAILURE is used because a fatal ASSERT needs a function that returns void; the null
        // tells the caller to stop.
        if (!pollUntil([&] { return (edit = rowButton(page, id, "Edit")) != nullptr; }, std::chrono::seconds(10))) {
            ADD_FAILURE() << "no Edit button on the row of product " << id;
            return nullptr;
        }
        QTest::mouseClick(edit, Qt::LeftButton);
        ProductEditDialog *box = waitForDialog<ProductEditDialog>();
        // The box is handed out only after its opening loads, so a caller may type into the fields
        // at once.
        if (!box || !pollUntil([&] { return box->page()->openingLoadsDone(); }, std::chrono::seconds(10))) return nullptr;
        return box;
    }
    // Only types the name; saving is left to the caller. Selecting the old text first makes the
    // typed keys replace it instead of adding to it. A missing field ends this helper, not the
    // test that called it.
    static void rename(ProductEditPage *editor, const QString &name) {
        auto *field = editor->findChild<QLineEdit *>(QStringLiteral("productName"));
        ASSERT_NE(field, nullptr);
        field->setFocus();
        field->selectAll();
        QTest::keyClicks(field, name);
    }
    // Reads the row straight from the database, so it proves a save whatever the page or the
    // editor shows. No row gives an empty text.
    std::string storedName(int64_t id) {
        const Json row = awaitOrFail(AppDatabase::instance().queryFirst(
            "SELECT name FROM catalog_products WHERE id = ?", sqldb::args(id)));
        return json_util::asText(json_util::get(row, "name")).value_or("");
    }
    // Keeps one entry per upsert, in the order of the log, with an empty text for a payload
    // without a name. The size is therefore the number of upserts, which the offline check
    // compares.
    std::vector<std::string> pushedNames(int64_t storeId) {
        std::vector<std::string> out;
        for (const auto &p : server.store(storeId).pushes)
            if (p.op == "product.upsert") out.push_back(json_util::asText(json_util::get(p.payload, "name")).value_or(""));
        return out;
    }
    // The query has no store filter: it counts the pending upserts of the whole queue.
    int pendingUpserts() {
        const Json row = awaitOrFail(AppDatabase::instance().queryFirst(
            "SELECT COUNT(*) AS c FROM sync_queue WHERE status = 'pending' AND direction = 'product.upsert'"));
        return static_cast<int>(json_util::asInt(json_util::get(row, "c")).value_or(0));
    }

    // The window at 1280x800 and at 1920x1080, for a person to look at.
    void renderBothSizes(const QList<QWidget *> &overlays, const QString &name) {
        // The first picture takes the window at its present size, so the "-1280" name is right
        // only when the caller has left it at 1280x800.
        render_util::saveComposite(view, overlays, name + QStringLiteral("-1280"));
        view->resize(1920, 1080);
        // The resize has to be laid out and painted before the picture is taken.
        QApplication::processEvents();
        render_util::saveComposite(view, overlays, name + QStringLiteral("-1920"));
        // Puts the window back, so that the steps after the pictures run at the usual size.
        view->resize(1280, 800);
        QApplication::processEvents();
    }

    // The order is seeded into this store, so both tests first assert that the store they opened
    // is this one.
    static constexpr int64_t kDemoStore = 7;
    int64_t soldId = 0;
    QString soldName;
};

} // namespace

// One long walk in which each step needs the one before: the search brings the sold product into
// view, the archive gives the sync something to push, and the label flow starts from the archived
// row.
TEST_F(AppProductListWalk, SearchEditArchiveSyncAndLabelThroughTheList) {
    // The test keeps its own pointer to the service, so it can look at the recorded jobs at the
    // end.
    auto service = std::make_shared<testing_support::FakePrintService>();
    service->printers = {{"Label Printer", "label_printer", true}};
    platform::Registry::setPrintService(service);

    StoreShell *shell = signInWithTheDemoLogin();
    ASSERT_NE(shell, nullptr);
    const int64_t storeId = openFirstListedStore(shell);
    ASSERT_EQ(storeId, kDemoStore);

    StoreSidebar *bar = shell->storeBody()->sidebar();
    const auto click = [](QWidget *w) { QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center()); };
    // A click toggles, so it is sent only when the sidebar is closed; on an open one it would hide
    // the entry needed below. The same holds for the group.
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
    // Finding the button is not enough: it can exist while it is still hidden, and the click needs
    // it visible.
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
    // A page holds 25 rows, so 300 products fill 12 pages and the sold one need not be on the
    // first.
    EXPECT_EQ(page->findChild<QLabel *>(QStringLiteral("TableMakerShowing"))->text(), "Showing 1 to 25 of 300 entries");
    // Gives a late second read time to start; without the wait the count of 1 could pass too
    // early.
    testing_support::settle();
    EXPECT_EQ(page->readsStarted(), 1) << "opened after the store's sync, the list is read once";

    // A name search, typed and sent with Enter.
    auto *field = page->findChild<QLineEdit *>(QStringLiteral("TableMakerSearchField"));
    field->setFocus();
    QTest::keyClicks(field, soldName);
    QTest::keyClick(field, Qt::Key_Return);
    // Searches again on each call, because a reload can move the row. The result is -1 while the
    // row is not shown.
    const auto rowOfSold = [&] {
        for (int r = 0; r < page->state().shownRowCount(); ++r)
            if (page->state().shownRecord(r)->id == soldId) return r;
        return -1;
    };
    // Checked without a poll: the filter has to be in place when the Return key has been handled.
    ASSERT_GE(rowOfSold(), 0);
    // Proves that the filter worked, since the sold product could also stand on the first page of
    // the full list.
    EXPECT_LT(page->state().filteredCount(), 300);
    // Hides the fixture's helper of the same name and is bound to the sold product. The button is
    // looked up anew each time, as a reload can replace the row's widgets.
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
    // Steps count from 0, so 7 is the last; the chip jumps there without passing the steps
    // between.
    QTest::mouseClick(editor->chip(7), Qt::LeftButton);
    ASSERT_EQ(editor->step(), 7);
    render_util::saveComposite(view, {box}, QStringLiteral("i60-products-walk-editor-1280"));
    // Esc closes the box without a save; the list reloads all the same.
    QTest::keyClick(box, Qt::Key_Escape);
    ASSERT_TRUE(pollUntil([&] { return !shownDialog<ProductEditDialog>(); }, std::chrono::seconds(15)));
    // The spy was set up before the box opened, so it cannot miss the reload. At least one is
    // asked for, as more may follow, and the next poll waits until loading is over.
    ASSERT_TRUE(pollUntil([&] { return loads.count() >= 1; }, std::chrono::seconds(15)));
    ASSERT_TRUE(pollUntil([&] { return !page->state().loading() && rowOfSold() >= 0; }));

    // "Delete" on a product that was sold asks to archive it.
    ASSERT_NE(rowButton("Delete"), nullptr);
    QTest::mouseClick(rowButton("Delete"), Qt::LeftButton);
    QDialog *ask = nullptr;
    ASSERT_TRUE(pollUntil([&] { return (ask = shownDialogNamed(DialogProductPrompts::kDialogName)) != nullptr; }));
    EXPECT_EQ(ask->findChild<QLabel *>(DialogProductPrompts::kTitleName)->text(), "Archive product?");
    // Only the start of the text is compared, with the product's name in quotes.
    EXPECT_TRUE(ask->findChild<QLabel *>(DialogProductPrompts::kTextName)->text().startsWith("\"" + soldName + "\" was sold before."));
    render_util::saveComposite(view, {ask}, QStringLiteral("i60-products-walk-archive-1280"));
    QTest::mouseClick(ask->findChild<QPushButton *>(DialogProductPrompts::kConfirmName), Qt::LeftButton);
    // "Restore" on the row is the sign that the archive went through; the row stays in the list
    // under the same search.
    ASSERT_TRUE(pollUntil([&] { return rowButton("Restore") != nullptr && !page->state().loading(); },
                          std::chrono::seconds(10)));
    EXPECT_EQ(page->state().shownCell(rowOfSold(), "Status").badge->text, "Archived");

    // A sync: the marketplace got the archive once, and the pull keeps the row archived.
    awaitOrFail(root->sync()->syncAll(), std::chrono::seconds(60));
    // Exactly one push, whether it left at the click or during this sync.
    EXPECT_EQ(pushesOf(storeId, "product.archive"), 1);
    const std::vector<LocalProduct> local = awaitOrFail(CatalogRepository::products(storeId, true));
    const auto it = std::find_if(local.begin(), local.end(), [&](const LocalProduct &p) { return p.id == soldId; });
    // Fatal, because the lines below read through the iterator.
    ASSERT_NE(it, local.end());
    EXPECT_TRUE(it->archived);
    EXPECT_FALSE(it->published);
    ASSERT_TRUE(pollUntil([&] { return !page->state().loading() && rowButton("Restore") != nullptr; }));
    render_util::saveComposite(view, {}, QStringLiteral("i60-products-walk-archived-1280"));

    // "Label" reaches the preview over the demo's templates. The sync may reload the list
    // more than once: the button is taken once the table shows the row again.
    QPushButton *label = nullptr;
    ASSERT_TRUE(pollUntil([&] { return !page->state().loading() && (label = rowButton("Label")) != nullptr; },
                          std::chrono::seconds(10)));
    QTest::mouseClick(label, Qt::LeftButton);
    auto *choose = waitForDialog<label_print::ChooseLabelTemplateDialog>();
    ASSERT_NE(choose, nullptr);
    // The keys that follow depend on where the focus is, so the dialog must have placed it in the
    // search field first.
    ASSERT_TRUE(pollUntil([&] { return QApplication::focusWidget() == choose->searchField(); }));
    QTest::keyClick(choose->searchField(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), choose->list());
    QTest::keyClick(choose->list(), Qt::Key_Down);
    ASSERT_TRUE(choose->selected());
    // The focus is asked for again before the second Return, since the first may have moved it.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    auto *print = waitForDialog<label_print::PrintLabelDialog>();
    ASSERT_NE(print, nullptr);
    ASSERT_TRUE(pollUntil([&] { return QApplication::focusWidget() == print->quantityField(); }));
    QTest::keyClick(print->quantityField(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), print->previewButton());
    // Space presses the focused button, so the preview is reached by keyboard alone.
    QTest::keyClick(print->previewButton(), Qt::Key_Space);
    auto *preview = waitForDialog<label_print::LabelPreviewModal>();
    ASSERT_NE(preview, nullptr);
    // Printers and pages load separately; the preview is closed only when both are done.
    ASSERT_TRUE(pollUntil([&] { return !preview->printersLoading() && !preview->preview()->isBuilding(); },
                          std::chrono::seconds(20)));
    // Closing the preview goes back to the quantity; closing that ends the flow.
    preview->reject();
    ASSERT_TRUE(pollUntil([&] { return !shownDialog<label_print::LabelPreviewModal>(); }));
    EXPECT_TRUE(pollUntil([&] { return print->isVisible(); }));
    print->reject();
    ASSERT_TRUE(pollUntil([&] { return shownDialog<QDialog>() == nullptr; }, std::chrono::seconds(10)));
    // Opening the preview and leaving it must not send anything to the printer.
    EXPECT_TRUE(service->jobs.empty());
    // The registry outlives this test, so the fake is taken out again.
    platform::Registry::setPrintService(nullptr);
}

// An existing product edited from the list in the box over the host's window: "Save"
// online reaches the marketplace, "Save & Next" saves and moves on, and "Finish" offline
// keeps the change queued and closes the box.
TEST_F(AppProductListWalk, TheBoxSavesAnExistingProductOnlineAndOffline) {
    StoreShell *shell = signInWithTheDemoLogin();
    ASSERT_NE(shell, nullptr);
    const int64_t storeId = openFirstListedStore(shell);
    ASSERT_EQ(storeId, kDemoStore);
    StoreProductsPage *page = openList(shell);
    ASSERT_NE(page, nullptr);
    // The id is kept and not the row, because the new name or a reload may move the product.
    const int64_t first = page->state().shownRecord(0)->id;

    ProductEditDialog *box = editFromTheList(page, first);
    ASSERT_NE(box, nullptr);
    ProductEditPage *editor = box->page();
    rename(editor, QStringLiteral("Renamed Tea 250 g"));
    QTest::mouseClick(editor->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(pollUntil([&] { return storedName(first) == "Renamed Tea 250 g"; }, std::chrono::seconds(10)));
    // The push follows the local save in its own time, so it gets its own poll; a count of 2 would
    // fail as well.
    ASSERT_TRUE(pollUntil([&] {
        const auto names = pushedNames(storeId);
        return std::count(names.begin(), names.end(), "Renamed Tea 250 g") == 1;
    }, std::chrono::seconds(15)));
    EXPECT_TRUE(box->isVisible());
    renderBothSizes({box}, QStringLiteral("office-edit-box-saved"));

    // "Save & Next" saves again and shows the next step.
    rename(editor, QStringLiteral("Renamed Tea 500 g"));
    QTest::mouseClick(editor->forwardButton(), Qt::LeftButton);
    // The step and the end of the save are awaited together, so the stored name can be read
    // directly afterwards.
    ASSERT_TRUE(pollUntil([&] { return editor->step() == 1 && !editor->saving(); }, std::chrono::seconds(10)));
    EXPECT_EQ(storedName(first), "Renamed Tea 500 g");
    QTest::keyClick(box, Qt::Key_Escape);
    ASSERT_TRUE(pollUntil([&] { return !shownDialog<ProductEditDialog>() && !page->state().loading(); },
                          std::chrono::seconds(15)));
    // This push must have arrived before the connection is cut, or it could blur the counts of the
    // offline part.
    ASSERT_TRUE(pollUntil([&] {
        const auto names = pushedNames(storeId);
        return std::count(names.begin(), names.end(), "Renamed Tea 500 g") == 1;
    }, std::chrono::seconds(15)));

    // Offline: "Finish" on the last step saves, queues and closes the box.
    monitor->setSilently({platform::ConnectionKind::none});
    const size_t pushedBefore = pushedNames(storeId).size();
    // Takes a product not edited yet: row 1 if the renamed one still stands in row 0, otherwise
    // row 0.
    const int64_t second = page->state().shownRecord(page->state().shownRecord(0)->id == first ? 1 : 0)->id;
    box = editFromTheList(page, second);
    ASSERT_NE(box, nullptr);
    editor = box->page();
    rename(editor, QStringLiteral("Offline Chips 90 g"));
    QTest::mouseClick(editor->chip(7), Qt::LeftButton);
    ASSERT_EQ(editor->step(), 7);
    // The same button that moved on with "Save & Next" finishes and closes the box on the last
    // step.
    QTest::mouseClick(editor->forwardButton(), Qt::LeftButton);
    ASSERT_TRUE(pollUntil([&] { return !shownDialog<ProductEditDialog>(); }, std::chrono::seconds(15)));
    EXPECT_EQ(storedName(second), "Offline Chips 90 g");
    // Exactly one also shows that the two online saves left nothing pending in the queue.
    EXPECT_EQ(pendingUpserts(), 1);
    EXPECT_EQ(pushedNames(storeId).size(), pushedBefore);

    // Back online, the next sync sends it once and keeps the new name.
    monitor->setSilently({platform::ConnectionKind::wifi});
    awaitOrFail(root->sync()->syncAll(), std::chrono::seconds(60));
    const auto names = pushedNames(storeId);
    EXPECT_EQ(std::count(names.begin(), names.end(), "Offline Chips 90 g"), 1);
    // Read again after the sync, whose pull could otherwise have brought back the server's old
    // name.
    EXPECT_EQ(storedName(second), "Offline Chips 90 g");
    EXPECT_EQ(pendingUpserts(), 0);
}

} // namespace app_product_list_walk_test
