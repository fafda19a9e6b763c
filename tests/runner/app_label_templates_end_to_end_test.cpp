// The label path as the owner walks it on the demo, through the real widgets: the demo
// login, the first store synced, "Products Label" listing the demo's two templates,
// "+ Add New Label" from the keyboard, a name typed in the real designer and "Save Now";
// the new row under its local id, then under the marketplace's id after the push.
// Then "List All Products", Label on a product: the new template prints one 50x25 mm
// page with the product's name and its custom SKU as a Code 128. Last the template is
// renamed through the pencil and deleted through the bin, here and on the marketplace.
#include "app_fixture.h"
#include "../core/widgets/render_util.h"
#include "../features/store/pos/print/receipt_fixtures.h"
#include "core/widgets/table/table_maker_frame.h"
#include "data/local/catalog_repository.h"
#include "data/local/outbox_repository.h"
#include "features/store/labels/label_preview_modal.h"
#include "features/store/labels/label_print_dialogs.h"
#include "features/store/labels/label_template_designer_dialog.h"
#include "features/store/labels/product_label_page.h"
#include "features/store/pos/print/pos_print_preview_pane.h"
#include "features/store/products/list/store_products_page.h"
#include "support/fake_print_service.h"
#include "support/shown_dialogs.h"
#include "support/snack_sink.h"
#include "support/table_maker_rows.h"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

namespace app_label_templates_end_to_end_test {

using namespace app_test;

namespace {

using receipt_fixtures::haveTool;
using receipt_fixtures::runTool;
using testing_support::shownDialog;
using testing_support::waitForDialog;

// The second name begins with the first, so the helpers below compare whole names. A prefix match
// would still find "Counter 50x25" after the rename and hide a row that was left behind.
const std::string kNewName = "Counter 50x25";
const std::string kRenamed = "Counter 50x25 wide";

// The helpers read the same template in two places: the label page, by shown rows and by records,
// and the marketplace's store. The marketplace is only worth reading after pushed() has succeeded.
class AppLabelTemplatesEndToEnd : public AppFixture {
protected:
    // The page the router shows, once its load has ended.
    ProductLabelPage *labelPage(StoreShell *shell) {
        // Null while another page is shown or the load is still running. Tests therefore poll it
        // and assign the result again after each navigation, save or reload, rather than trust an
        // older pointer.
        auto *page = qobject_cast<ProductLabelPage *>(shell->storeBody()->router()->page());
        return page && !page->state().loading() ? page : nullptr;
    }
    // The index counts the rows as shown now, and -1 means that no row has the name. It goes stale
    // when the table changes, so it is looked up again after each change.
    static int rowOf(ProductLabelPage *page, const std::string &name) {
        for (int r = 0; r < page->state().shownRowCount(); ++r)
            if (page->state().shownCellText(r, "Name") == QString::fromStdString(name)) return r;
        return -1;
    }
    // Goes through the records instead of the shown cells, because the id is wanted. Searching by
    // name works before and after the push, while the id itself changes.
    static std::optional<int64_t> idOf(ProductLabelPage *page, const std::string &name) {
        for (const Json &row : page->state().records())
            if (json_util::asText(json_util::get(row, "name")) == name) return json_util::asInt(json_util::get(row, "id"));
        return std::nullopt;
    }
    static QPushButton *rowButton(ProductLabelPage *page, int row, const char *which) {
        return testing_support::rowActionButton(page->frame(), row, which);
    }
    // A label without a name stays in the result as an empty string, so the size of the list is
    // still the number of labels on the marketplace.
    std::vector<std::string> marketplaceLabels(int64_t storeId) {
        std::vector<std::string> out;
        for (const Json &l : server.store(storeId).entities["labels"])
            out.push_back(json_util::asText(json_util::get(l, "name")).value_or(""));
        return out;
    }
    bool marketplaceHas(int64_t storeId, const std::string &name) {
        const auto names = marketplaceLabels(storeId);
        return std::find(names.begin(), names.end(), name) != names.end();
    }
    // Until the background push has sent every queued change.
    bool pushed() {
        // A local change shows on the page before it is sent, so this must succeed before the
        // marketplace is compared. It gives false if the queue still holds something after 20
        // seconds.
        return pollUntil([] { return awaitOrFail(OutboxRepository().pendingCount()) == 0; }, std::chrono::seconds(20));
    }
    // The target is whatever has the focus at this moment, and pending events run before
    // returning. Two calls with Tab therefore move two stops, the second starting where the first
    // one landed.
    void press(int key) {
        QTest::keyClick(QApplication::focusWidget(), static_cast<Qt::Key>(key));
        QCoreApplication::processEvents();
    }
};

} // namespace

// One template is followed through its whole life, and each stage builds on the one before: the id
// given by the first push is what proves that the later rename changed the same row.
TEST_F(AppLabelTemplatesEndToEnd, ATemplateMadeHerePrintsFromTheProductListAndIsRenamedAndDeleted) {
    auto service = std::make_shared<testing_support::FakePrintService>();
    service->printers = {{"Label Printer", "label_printer", true}};
    platform::Registry::setPrintService(service);
    testing_support::SnackSink snacks;

    StoreShell *shell = signInWithTheDemoLogin();
    ASSERT_NE(shell, nullptr);
    const int64_t storeId = openFirstListedStore(shell);
    ASSERT_NE(storeId, 0);

    // The demo's two templates, by name.
    ASSERT_TRUE(clickSidebarEntry(shell, "Products", "Products Label"));
    ProductLabelPage *page = nullptr;
    // The && keeps recordCount() from being called while labelPage() still gives null. The same
    // form is used in the polls below.
    ASSERT_TRUE(pollUntil([&] { return (page = labelPage(shell)) && page->state().recordCount() == 2; }));
    ASSERT_TRUE(pollUntil([&] { return page->graphicsEffect() == nullptr; }));
    EXPECT_EQ(page->state().shownCellText(0, "Name"), "QR 38x25");
    EXPECT_EQ(page->state().shownCellText(1, "Name"), "Shelf 50x25");
    EXPECT_EQ(page->state().shownCellText(1, "Width"), "50.0");
    EXPECT_EQ(page->findChild<QLabel *>("TableMakerStatus")->text(), "2 template(s) on this device");
    render_util::saveComposite(view, {}, QStringLiteral("i65-labels-walk-demo-1280"));

    // "+ Add New Label" from the keyboard: Page View, the page size, then the button.
    page->findChild<QWidget *>("TableMakerPageView")->setFocus(Qt::TabFocusReason);
    press(Qt::Key_Tab);
    press(Qt::Key_Tab);
    auto *add = page->findChild<QPushButton *>("TableMakerAdd");
    ASSERT_EQ(QApplication::focusWidget(), add);
    EXPECT_EQ(add->text(), "+ Add New Label");
    press(Qt::Key_Return);
    auto *designer = waitForDialog<LabelTemplateDesignerDialog>();
    ASSERT_NE(designer, nullptr);
    EXPECT_EQ(designer->windowTitle(), "Add Label Template");
    // The dialog puts the focus on its own node first. Moving to the name field before that has
    // happened could let the dialog take the focus back in the middle of the typing.
    ASSERT_TRUE(pollUntil([&] { return QApplication::focusWidget() == designer->focusNode(); }));
    auto *nameField = designer->findChild<QLineEdit *>("labelTemplateName");
    ASSERT_NE(nameField, nullptr);
    nameField->setFocus();
    QTest::keyClicks(nameField, QString::fromStdString(kNewName));
    QTest::mouseClick(designer->findChild<QPushButton *>("dialogSave"), Qt::LeftButton);
    ASSERT_TRUE(pollUntil([&] { return !shownDialog<LabelTemplateDesignerDialog>(); }));

    // Listed at once under its local id; the push gives it the marketplace's id.
    ASSERT_TRUE(pollUntil([&] { return (page = labelPage(shell)) && page->state().recordCount() == 3; }));
    // Found by name, since the id is not known beforehand and is about to be replaced.
    const std::optional<int64_t> localId = idOf(page, kNewName);
    ASSERT_TRUE(localId);
    // Ids made on the device are negative and those of the marketplace positive, so the sign tells
    // whether the row has taken on its marketplace id.
    EXPECT_LT(*localId, 0);
    const int newRow = rowOf(page, kNewName);
    ASSERT_GE(newRow, 0);
    // Only a name was typed, so 50.0 and 25.0 are the size the designer saves when it is left
    // alone.
    EXPECT_EQ(page->state().shownCellText(newRow, "Width"), "50.0");
    EXPECT_EQ(page->state().shownCellText(newRow, "Height"), "25.0");
    ASSERT_TRUE(pushed());
    EXPECT_TRUE(marketplaceHas(storeId, kNewName));
    // The push has ended, but the page still holds the records it loaded earlier. Reload makes it
    // read them again, now with the new id.
    QTest::mouseClick(page->findChild<QWidget *>("TableMakerReload"), Qt::LeftButton);
    ASSERT_TRUE(pollUntil([&] {
        // While the reload runs there is no page to ask, and an empty id keeps the poll going. An
        // id that is still negative does the same.
        const auto id = (page = labelPage(shell)) ? idOf(page, kNewName) : std::nullopt;
        return id && *id > 0;
    }));
    const int64_t serverId = *idOf(page, kNewName);
    // Compared by id and not only by name: the page and the marketplace must agree on which label
    // this is.
    const auto &labels = server.store(storeId).entities["labels"];
    EXPECT_TRUE(std::any_of(labels.begin(), labels.end(), [&](const Json &l) {
        return json_util::asInt(json_util::get(l, "id")) == serverId;
    }));
    render_util::saveComposite(view, {}, QStringLiteral("i65-labels-walk-added-1280"));

    // "List All Products", Label on a product with a custom SKU.
    const std::vector<LocalProduct> products = awaitOrFail(CatalogRepository::products(storeId));
    // The SKU is read back from the printed barcode at the end, so a product with a missing or
    // empty one would not do.
    const auto product = std::find_if(products.begin(), products.end(),
                                      [](const LocalProduct &p) { return p.skuCustom && !p.skuCustom->empty(); });
    ASSERT_NE(product, products.end());
    ASSERT_TRUE(clickSidebarEntry(shell, "Products", "List All Products"));
    StoreProductsPage *list = nullptr;
    ASSERT_TRUE(pollUntil([&] {
        list = qobject_cast<StoreProductsPage *>(shell->storeBody()->router()->page());
        return list && !list->state().loading() && list->state().recordCount() > 0;
    }));
    auto *field = list->findChild<QLineEdit *>("TableMakerSearchField");
    field->setFocus();
    QTest::keyClicks(field, QString::fromStdString(product->name));
    QTest::keyClick(field, Qt::Key_Return);
    int productRow = -1;
    // The search is by name and may leave several rows, so the right one is picked by its id.
    for (int r = 0; r < list->state().shownRowCount(); ++r)
        if (list->state().shownRecord(r)->id == product->id) productRow = r;
    ASSERT_GE(productRow, 0);
    QPushButton *labelButton = testing_support::rowActionButton(list->frame(), productRow, "Label");
    ASSERT_NE(labelButton, nullptr);
    QTest::mouseClick(labelButton, Qt::LeftButton);

    auto *choose = waitForDialog<label_print::ChooseLabelTemplateDialog>();
    ASSERT_NE(choose, nullptr);
    QStringList offered;
    // All offered names are collected first, so that a failure prints the whole list.
    for (const Json &row : choose->shownRows()) offered << QString::fromStdString(json_util::asText(row["name"]).value_or(""));
    EXPECT_TRUE(offered.contains(QString::fromStdString(kNewName))) << offered.join('|').toStdString();
    ASSERT_TRUE(pollUntil([&] { return QApplication::focusWidget() == choose->searchField(); }));
    // Lower case on purpose: the search has to find "Counter 50x25" all the same. Neither "QR
    // 38x25" nor "Shelf 50x25" contains the word, so Down can only land on the new template.
    QTest::keyClicks(choose->searchField(), "counter");
    QTest::keyClick(choose->searchField(), Qt::Key_Tab);
    QTest::keyClick(choose->list(), Qt::Key_Down);
    ASSERT_TRUE(choose->selected());
    EXPECT_EQ(json_util::asText((*choose->selected())["name"]), kNewName);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);

    auto *print = waitForDialog<label_print::PrintLabelDialog>();
    ASSERT_NE(print, nullptr);
    ASSERT_TRUE(pollUntil([&] { return QApplication::focusWidget() == print->quantityField(); }));
    // The quantity stays at its initial 1, which is why the PDF is expected to have a single page.
    EXPECT_EQ(print->quantityField()->text(), "1");
    QTest::keyClick(print->quantityField(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), print->previewButton());
    QTest::keyClick(print->previewButton(), Qt::Key_Space);
    auto *preview = waitForDialog<label_print::LabelPreviewModal>();
    ASSERT_NE(preview, nullptr);
    ASSERT_TRUE(pollUntil([&] { return !preview->printersLoading() && !preview->preview()->isBuilding(); },
                          std::chrono::seconds(20)));
    // The paper follows the template's own size, 50.0 by 25.0 mm.
    EXPECT_EQ(preview->paperKey(), "50x25");
    render_util::saveComposite(view, {preview}, QStringLiteral("i65-labels-walk-preview-1280"));
    QTest::mouseClick(preview->findChild<QPushButton *>("labelPrintNowButton"), Qt::LeftButton);
    // The page started this print flow itself, so the test has no task to await. The recorded job
    // together with the last dialog closing marks its end.
    ASSERT_TRUE(pollUntil([&] { return service->jobs.size() == 1 && !shownDialog<QDialog>(); },
                          std::chrono::seconds(30)));
    const auto &job = service->jobs.front();
    // With exactly one part, that part is the whole printed document and can be written out as one
    // file.
    ASSERT_EQ(job.parts.size(), 1u);

    // The printed document: one 50x25 mm page, the name, the custom SKU as Code 128.
    QTemporaryDir dir;
    const QString pdf = receipt_fixtures::writeFile(dir, "label.pdf", job.parts.front());
    // QFile::copy does not overwrite, so a copy left by an earlier run has to go first or the old
    // label would stay.
    QFile::remove(render_util::renderDir() + "/i65-labels-walk-label.pdf");
    QFile::copy(pdf, render_util::renderDir() + "/i65-labels-walk-label.pdf");
    // All four tools are needed to read the label back. If one is missing the test fails in the
    // else branch instead of passing with the print unread.
    if (haveTool("pdfinfo") && haveTool("pdftotext") && haveTool("pdftoppm") && haveTool("zbarimg")) {
        const QString info = runTool("pdfinfo", {pdf}).value_or("");
        // The line break right after the 1 matters: without it "10" or "12" pages would match too.
        EXPECT_TRUE(info.contains(QRegularExpression("Pages:\\s+1\\n"))) << info.toStdString();
        const auto size = QRegularExpression("Page size:\\s+([0-9.]+) x ([0-9.]+) pts").match(info);
        ASSERT_TRUE(size.hasMatch()) << info.toStdString();
        // PDF sizes are in points, 72 to the inch of 25.4 mm: 50 / 25.4 * 72 = 141.73, and for the
        // height 25 / 25.4 * 72 = 70.87.
        EXPECT_NEAR(size.captured(1).toDouble(), 141.73, 0.01);
        EXPECT_NEAR(size.captured(2).toDouble(), 70.87, 0.01);
        const QString text = runTool("pdftotext", {pdf, "-"}).value_or("");
        // A long name may be wrapped on the label. simplified() turns line breaks and runs of
        // blanks into single spaces on both sides, so only the words are compared.
        EXPECT_TRUE(text.simplified().contains(QString::fromStdString(product->name).simplified()))
            << text.toStdString();
        // At 600 dots per inch the 50 mm width becomes about 1181 pixels, enough for narrow bars.
        // With -singlefile the picture is called label.png, with no page number added, which is
        // the name loaded next.
        ASSERT_TRUE(runTool("pdftoppm", {"-r", "600", "-singlefile", "-png", pdf, dir.filePath("label")}).has_value());
        const QImage page600(dir.filePath("label.png"));
        ASSERT_FALSE(page600.isNull());
        // A white margin round the page, as a label has on its backing.
        QImage padded(page600.width() + 200, page600.height() + 200, QImage::Format_RGB32);
        padded.fill(Qt::white);
        QPainter p(&padded);
        p.drawImage(100, 100, page600);
        // The painter is ended before the image it draws on is saved.
        p.end();
        ASSERT_TRUE(padded.save(dir.filePath("padded.png")));
        // The trim removes the line break that the tool prints after its result.
        const QString decoded = runTool("zbarimg", {"-q", dir.filePath("padded.png")}).value_or("").trimmed();
        // zbarimg puts the kind of code before its content, so one comparison checks both the
        // symbology and the SKU. A second code on the label would add a line and fail it.
        EXPECT_EQ(decoded, QString::fromStdString("CODE-128:" + *product->skuCustom));
    } else {
        ADD_FAILURE() << "pdfinfo, pdftotext, pdftoppm and zbarimg are needed to read the label back";
    }

    // Back on the list: the pencil renames the template under its id.
    ASSERT_TRUE(clickSidebarEntry(shell, "Products", "Products Label"));
    ASSERT_TRUE(pollUntil([&] { return (page = labelPage(shell)) && page->state().recordCount() == 3; }));
    int row = rowOf(page, kNewName);
    ASSERT_GE(row, 0);
    ASSERT_NE(rowButton(page, row, "Edit"), nullptr);
    QTest::mouseClick(rowButton(page, row, "Edit"), Qt::LeftButton);
    designer = waitForDialog<LabelTemplateDesignerDialog>();
    ASSERT_NE(designer, nullptr);
    EXPECT_EQ(designer->windowTitle(), "Edit Label Template");
    nameField = designer->findChild<QLineEdit *>("labelTemplateName");
    EXPECT_EQ(nameField->text(), QString::fromStdString(kNewName));
    nameField->setFocus();
    // Without the selection the new name would be added to the old one instead of replacing it.
    nameField->selectAll();
    QTest::keyClicks(nameField, QString::fromStdString(kRenamed));
    QTest::mouseClick(designer->findChild<QPushButton *>("dialogSave"), Qt::LeftButton);
    ASSERT_TRUE(pollUntil([&] { return (page = labelPage(shell)) && rowOf(page, kRenamed) >= 0; }));
    // Still three rows, the same server id and no row under the old name: the edit changed the
    // template in place and did not add a copy.
    EXPECT_EQ(page->state().recordCount(), 3);
    EXPECT_EQ(idOf(page, kRenamed), serverId);
    EXPECT_EQ(rowOf(page, kNewName), -1);

    // A second look with the pencil, left with Esc: nothing is written.
    ASSERT_TRUE(pushed());
    EXPECT_TRUE(marketplaceHas(storeId, kRenamed));
    // Counted with the queue empty, so the rename is already included. A rename sent later would
    // be mistaken for a change made after this point.
    const size_t pushes = server.store(storeId).pushes.size();
    row = rowOf(page, kRenamed);
    // Qt reports a focus widget only for the active window, and the closed dialogs may have left
    // another state behind. The window is made active before the pencil is given the focus.
    view->activateWindow();
    ASSERT_TRUE(pollUntil([&] { return QApplication::activeWindow() == view; }));
    rowButton(page, row, "Edit")->setFocus(Qt::TabFocusReason);
    ASSERT_EQ(QApplication::focusWidget(), rowButton(page, row, "Edit"));
    press(Qt::Key_Return);
    designer = waitForDialog<LabelTemplateDesignerDialog>();
    ASSERT_NE(designer, nullptr);
    // press() sends the key to the focused widget, so Esc has to wait until the focus is inside
    // the designer. Sent earlier it would go to the pencil.
    ASSERT_TRUE(pollUntil([&] { return QApplication::focusWidget() == designer->focusNode(); }));
    press(Qt::Key_Escape);
    ASSERT_TRUE(pollUntil([&] { return !shownDialog<LabelTemplateDesignerDialog>(); }));

    // The bin: "Cancel" keeps it, "Delete" removes it here and, after the push, there.
    ASSERT_TRUE(pollUntil([&] { return (page = labelPage(shell)) != nullptr; }));
    row = rowOf(page, kRenamed);
    QTest::mouseClick(rowButton(page, row, "Delete"), Qt::LeftButton);
    QDialog *ask = nullptr;
    ASSERT_TRUE(pollUntil([&] { return (ask = testing_support::shownDialogNamed("confirmDeleteDialog")) != nullptr; }));
    EXPECT_EQ(ask->findChild<QLabel *>("confirmDeleteText")->text(),
              QString::fromStdString("Delete label template \"" + kRenamed + "\"?"));
    render_util::saveComposite(view, {ask}, QStringLiteral("i65-labels-walk-delete-1280"));
    QTest::mouseClick(ask->findChild<QPushButton *>("confirmCancel"), Qt::LeftButton);
    ASSERT_TRUE(pollUntil([&] { return !testing_support::shownDialogNamed("confirmDeleteDialog"); }));
    // After "Cancel" the template is still among the three, so the same bin can be pressed again.
    EXPECT_EQ(page->state().recordCount(), 3);
    QTest::mouseClick(rowButton(page, rowOf(page, kRenamed), "Delete"), Qt::LeftButton);
    ASSERT_TRUE(pollUntil([&] { return (ask = testing_support::shownDialogNamed("confirmDeleteDialog")) != nullptr; }));
    QTest::mouseClick(ask->findChild<QPushButton *>("confirmDelete"), Qt::LeftButton);
    // The row leaves the page before the push is waited for: the delete takes effect on the device
    // first.
    ASSERT_TRUE(pollUntil([&] { return (page = labelPage(shell)) && page->state().recordCount() == 2; }));
    EXPECT_EQ(rowOf(page, kRenamed), -1);
    ASSERT_TRUE(pushed());
    EXPECT_FALSE(marketplaceHas(storeId, kRenamed));
    // The old name is checked as well, because a rename sent as a new label would have left it on
    // the marketplace.
    EXPECT_FALSE(marketplaceHas(storeId, kNewName));
    EXPECT_EQ(marketplaceLabels(storeId).size(), 2u);
    // Esc wrote nothing: the pushes since are the delete alone.
    EXPECT_EQ(server.store(storeId).pushes.size(), pushes + 1);
    // The kind of the one extra push is checked too, so an edit sent in place of the delete would
    // not pass for it.
    EXPECT_EQ(server.store(storeId).pushes.back().op, "label.delete");
    // The fake service is taken out of the shared registry, so that later tests do not print into
    // it.
    platform::Registry::setPrintService(nullptr);
}

} // namespace app_label_templates_end_to_end_test
