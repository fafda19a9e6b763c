// Labels for a product as the owner prints them on the demo, through the real widgets:
// the demo login, the first store synced with its label templates, the product list's
// call for one product, "Shelf 50x25" chosen by keyboard, quantity 3, "Preview & Print",
// "Print Now" to the label printer: one job of three pages and the green message.
#include "app_fixture.h"
#include "../core/widgets/render_util.h"
#include "data/local/catalog_repository.h"
#include "features/store/labels/label_preview_modal.h"
#include "features/store/labels/label_print_dialogs.h"
#include "features/store/pos/print/pos_print_preview_pane.h"
#include "support/fake_print_service.h"
#include "support/snack_sink.h"
#include "support/shown_dialogs.h"

#include <QApplication>
#include <QPdfDocument>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

namespace app_label_print_walk_test {

using namespace app_test;

namespace {

using testing_support::shownDialog;
using testing_support::waitForDialog;

} // namespace

// The print flow runs as a pending task while the test answers its three dialogs in turn:
// template, quantity, preview. Only then is the task awaited and the fake service's job inspected.
TEST_F(AppFixture, LabelsForAProductPrintFromTheSyncedShelfTemplate) {
    auto service = std::make_shared<testing_support::FakePrintService>();
    // Office Laser is listed first and is the only one flagged true, yet the preview is expected
    // to choose Label Printer. A choice by position or by that flag would fail further down.
    service->printers = {{"Office Laser", "office_laser", true}, {"Label Printer", "label_printer", false}};
    // Registered before the sign-in, so whatever asks the registry for a printer during the walk
    // gets the fake.
    platform::Registry::setPrintService(service);
    testing_support::SnackSink snacks;

    StoreShell *shell = signInWithTheDemoLogin();
    ASSERT_NE(shell, nullptr);
    const int64_t storeId = openFirstListedStore(shell);
    ASSERT_NE(storeId, 0);
    const std::vector<Json> templates = awaitOrFail(CatalogRepository::tableRows("label_templates", storeId));
    ASSERT_EQ(templates.size(), 2u);
    EXPECT_EQ(json_util::asText(json_util::get(templates[0], "name")), "QR 38x25");
    const std::vector<LocalProduct> products = awaitOrFail(CatalogRepository::products(storeId));
    ASSERT_FALSE(products.empty());
    const LocalProduct product = products.front();

    // Started but not awaited: the flow cannot end until the dialogs below are answered, so
    // waiting here would leave nobody to answer them.
    auto flow = ProductLabelPrintHelper::printForProduct(shell, product, storeId, QStringLiteral("Demo Store"));
    auto *choose = waitForDialog<label_print::ChooseLabelTemplateDialog>();
    ASSERT_NE(choose, nullptr);
    // Typing starts only once the search field has the focus, because the Tab below is expected to
    // lead from it to the list.
    ASSERT_TRUE(pollUntil([&] { return QApplication::focusWidget() == choose->searchField(); }));
    QTest::keyClicks(choose->searchField(), "shelf");
    QTest::keyClick(choose->searchField(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), choose->list());
    QTest::keyClick(choose->list(), Qt::Key_Down);
    ASSERT_TRUE(choose->selected());
    // The focus is looked up anew for each Return, since the first one may move it.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);

    auto *print = waitForDialog<label_print::PrintLabelDialog>();
    ASSERT_NE(print, nullptr);
    ASSERT_TRUE(pollUntil([&] { return QApplication::focusWidget() == print->quantityField(); }));
    // Typing replaces the selected text. Without the selection a "3" typed after an existing "1"
    // would read "13".
    print->quantityField()->selectAll();
    QTest::keyClicks(print->quantityField(), "3");
    QTest::keyClick(print->quantityField(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), print->previewButton());
    QTest::keyClick(print->previewButton(), Qt::Key_Space);

    auto *preview = waitForDialog<label_print::LabelPreviewModal>();
    ASSERT_NE(preview, nullptr);
    // The printer list and the preview pages are ready at different times, and both are needed
    // before the printer is checked and the print button pressed.
    ASSERT_TRUE(pollUntil([&] { return !preview->printersLoading() && !preview->preview()->isBuilding(); },
                          std::chrono::seconds(20)));
    ASSERT_TRUE(preview->selectedPrinter());
    EXPECT_EQ(preview->selectedPrinter()->name, "Label Printer");
    EXPECT_EQ(preview->paperKey(), "50x25");
    render_util::saveComposite(view, {preview}, QStringLiteral("label_walk_preview_1280"));
    QTest::mouseClick(preview->findChild<QPushButton *>("labelPrintNowButton"), Qt::LeftButton);

    awaitOrFail(std::move(flow), std::chrono::seconds(30));
    ASSERT_EQ(service->jobs.size(), 1u);
    const auto &job = service->jobs.front();
    EXPECT_EQ(job.jobName, "label_" + QString::number(product.id));
    int pages = 0;
    // A job may carry several PDF parts, so the pages are added up over all of them. One part of
    // three pages and three parts of one page both give 3.
    for (const QByteArray &part : job.parts) pages += platform::print_detail::loadPdf(part)->pageCount();
    EXPECT_EQ(pages, 3);
    ASSERT_TRUE(snacks.last());
    EXPECT_EQ(snacks.last()->text, "Printed 50×25 mm → Label Printer");
    EXPECT_EQ(shownDialog<QDialog>(), nullptr);
    // The registry outlives this test, so the fake is taken out again for the tests that follow.
    platform::Registry::setPrintService(nullptr);
}

} // namespace app_label_print_walk_test
