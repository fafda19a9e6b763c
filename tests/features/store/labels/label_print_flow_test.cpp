// Printing a product's labels from the store's templates: no templates, the template
// dialog (search, highlight, Continue, keyboard), the quantity dialog and what it hands
// the preview, a printed preview closing both dialogs, Esc on the topmost one, the caller
// gone, and the test print of a template being designed.
#include "core/widgets/esc_close_dialogs.h"
#include "data/local/catalog_repository.h"
#include "label_print_fixture.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace label_print_flow_test {

using namespace label_print;
using namespace label_print_fixture;
using testing_support::awaitOrFail;

namespace {

constexpr int64_t kStore = 7;

class LabelPrintFlowTest : public ::testing::Test, public LabelPrintFixture {
protected:
    void SetUp() override {
        env.openDatabase();
        service->printers = printers({"Office", "Label Printer"});
    }
    void addTemplate(const std::string &name, int perRow = 1) {
        auto payload = std::make_shared<Json>(row(0, name, perRow));
        payload->erase("id");
        awaitOrFail(CatalogRepository::saveNamedItemLocal(payload, kStore, "label_templates"));
    }
    void start(QWidget *context = nullptr) {
        flow = ProductLabelPrintHelper::printForProduct(context ? context : window.centralWidget(), product42(), kStore,
                                                        QStringLiteral("Sharma Kirana"));
    }
    bool flowEnded() {
        if (!flow) return true;
        // Ends once its last dialog closed; the test's wait is bounded.
        return pollUntil([&] { return !shownDialog<QDialog>(); }) && (awaitOrFail(std::move(*flow)), flow.reset(), true);
    }
    // Picks "Shelf 50x25" by keyboard and continues to the quantity dialog.
    PrintLabelDialog *chooseShelfByKeyboard() {
        auto *choose = waitForDialog<ChooseLabelTemplateDialog>();
        if (!choose || !focusedOn(choose->searchField())) return nullptr;
        QTest::keyClicks(choose->searchField(), "shelf");
        QTest::keyClick(choose->searchField(), Qt::Key_Tab);
        QTest::keyClick(choose->list(), Qt::Key_Down);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);  // to Continue
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);  // presses it
        return waitForDialog<PrintLabelDialog>();
    }

    // The dialogs focus their first field once their first frame is up.
    static bool focusedOn(QWidget *w) {
        return pollUntil([w] { return QApplication::focusWidget() == w; });
    }

    std::optional<QCoro::Task<void>> flow;
};

} // namespace

TEST_F(LabelPrintFlowTest, NoTemplatesShowsTheOrangeMessageAndNoDialog) {
    start();
    ASSERT_TRUE(flowEnded());
    const auto bar = snacks.last();
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->text, text::kNoTemplates.toStdString());
    EXPECT_EQ(bar->colour.rgba(), app_snack_bar::kWarning);
    EXPECT_EQ(bar->duration.count(), 4000);
    EXPECT_EQ(service->listCalls, 0);
}

TEST_F(LabelPrintFlowTest, TheCallerGoneBeforeTheTemplatesArriveShowsNothing) {
    addTemplate("Shelf 50x25");
    // Gone before the flow starts: the rows can arrive before the flow first waits (a quick
    // worker), so a caller deleted after the start may still be there when they do.
    QPointer<QWidget> gone = new QWidget(window.centralWidget());
    delete gone.data();
    flow = ProductLabelPrintHelper::printForProduct(gone, product42(), kStore, QStringLiteral("Sharma Kirana"));
    ASSERT_TRUE(flowEnded());
    EXPECT_TRUE(snacks.bars.empty());
}

TEST_F(LabelPrintFlowTest, TemplateDialogSearchesSelectsAndInsistsOnAChoice) {
    for (const char *n : {"Shelf 50x25", "QR 38x25", "a big sheet"}) addTemplate(n, 1);
    start();
    auto *choose = waitForDialog<ChooseLabelTemplateDialog>();
    ASSERT_NE(choose, nullptr);
    EXPECT_EQ(choose->windowTitle(), "Choose Label Template");
    EXPECT_TRUE(focusedOn(choose->searchField()));
    // Ordered by name without regard to case.
    ASSERT_EQ(choose->shownRows().size(), 3u);
    EXPECT_EQ(templateTitle(choose->shownRows()[0]), "a big sheet");

    QTest::keyClicks(choose->searchField(), "zzz");
    EXPECT_TRUE(choose->shownRows().empty());
    EXPECT_TRUE(choose->findChild<QLabel *>("labelTemplateNoMatch")->isVisible());
    choose->searchField()->setText("   ");
    EXPECT_EQ(choose->shownRows().size(), 3u);

    auto *cont = choose->findChild<QPushButton *>("labelTemplateContinue");
    QTest::mouseClick(cont, Qt::LeftButton);
    EXPECT_EQ(snacks.last()->text, text::kPleaseSelect.toStdString());
    EXPECT_TRUE(choose->isVisible());

    // A row with the same id as the chosen one lights up with it.
    const QRect second = choose->list()->visualItemRect(choose->list()->item(1));
    QTest::mouseClick(choose->list()->viewport(), Qt::LeftButton, {}, second.center());
    EXPECT_FALSE(choose->isHighlighted(0));
    EXPECT_TRUE(choose->isHighlighted(1));
    QTest::mouseDClick(choose->list()->viewport(), Qt::LeftButton, {}, second.center());
    auto *print = waitForDialog<PrintLabelDialog>();
    ASSERT_NE(print, nullptr);
    EXPECT_EQ(print->findChild<QLabel *>("printLabelTemplate")->text(), "Template: QR 38x25");
    EXPECT_EQ(print->findChild<QLabel *>("printLabelProductLine")->text(), QStringLiteral("SKU: 511-1979 · ₹49.00"));
    QTest::mouseClick(print->findChild<QPushButton *>("printLabelCancel"), Qt::LeftButton);
    EXPECT_TRUE(flowEnded());
}

TEST(LabelTemplateDialog, RowsOfOneIdHighlightTogether) {
    testing_support::TestEnv env;
    ChooseLabelTemplateDialog d({Json{{"id", 5}, {"name", "A"}}, Json{{"id", 6}, {"name", "B"}},
                                 Json{{"id", 5}, {"name", "A copy"}}});
    d.show();
    d.list()->setCurrentRow(2);
    EXPECT_TRUE(d.isHighlighted(0));
    EXPECT_FALSE(d.isHighlighted(1));
    EXPECT_TRUE(d.isHighlighted(2));
}

TEST_F(LabelPrintFlowTest, QuantityDialogHandsThePreviewItsValuesAndStaysWhenThePreviewDidNotPrint) {
    EscCloseDialogs layer(new QWidget);
    addTemplate("Shelf 50x25", 3);
    start();
    PrintLabelDialog *print = chooseShelfByKeyboard();
    ASSERT_NE(print, nullptr);
    EXPECT_TRUE(focusedOn(print->quantityField()));
    EXPECT_EQ(print->quantityField()->text(), "1");
    EXPECT_TRUE(print->fillEachRow()->isChecked());
    QTest::keyClick(print->quantityField(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), print->previewButton());

    print->quantityField()->setText(" 501 ");
    print->fillEachRow()->setChecked(false);
    QTest::mouseClick(print->previewButton(), Qt::LeftButton);
    auto *preview = waitForDialog<LabelPreviewModal>();
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(preview->args().quantity, 500);
    EXPECT_FALSE(preview->args().fillEachRow);
    EXPECT_FALSE(preview->args().test);
    EXPECT_EQ(preview->args().storeName, "Sharma Kirana");
    EXPECT_EQ(preview->args().product.id, 42);
    // The quantity dialog makes way: the preview opens over the window at its full size.
    EXPECT_FALSE(print->isVisible());
    EXPECT_EQ(preview->size(), QSize(880, 720));

    // Esc closes only the topmost dialog; the quantity dialog comes back with its values.
    ASSERT_TRUE(waitReady(preview));
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : preview, Qt::Key_Escape);
    ASSERT_TRUE(pollUntil([&] { return !shownDialog<LabelPreviewModal>(); }));
    ASSERT_TRUE(pollUntil([&] { return !print->previewOpen(); }));
    EXPECT_TRUE(print->isVisible());
    EXPECT_EQ(print->quantityField()->text(), " 501 ");
    EXPECT_FALSE(print->fillEachRow()->isChecked());
    EXPECT_TRUE(service->jobs.empty());

    QTest::keyClick(print->quantityField(), Qt::Key_Escape);
    EXPECT_TRUE(flowEnded());
}

TEST_F(LabelPrintFlowTest, APrintedPreviewClosesBothDialogs) {
    addTemplate("Shelf 50x25");
    start();
    PrintLabelDialog *print = chooseShelfByKeyboard();
    ASSERT_NE(print, nullptr);
    ASSERT_TRUE(focusedOn(print->quantityField()));
    print->quantityField()->setText("3");
    QTest::keyClick(print->quantityField(), Qt::Key_Return);  // Enter moves to Preview & Print
    EXPECT_EQ(QApplication::focusWidget(), print->previewButton());
    QTest::keyClick(print->previewButton(), Qt::Key_Return);
    auto *preview = waitForDialog<LabelPreviewModal>();
    ASSERT_NE(preview, nullptr);
    ASSERT_TRUE(waitReady(preview));
    ASSERT_EQ(preview->selectedPrinter()->name, "Label Printer");
    QTest::mouseClick(preview->findChild<QPushButton *>("labelPrintNowButton"), Qt::LeftButton);
    ASSERT_TRUE(flowEnded());
    ASSERT_EQ(service->jobs.size(), 1u);
    EXPECT_EQ(jobPages(service->jobs[0]), 3);
    EXPECT_EQ(snacks.last()->text, "Printed 50×25 mm → Label Printer");
}

TEST_F(LabelPrintFlowTest, ATestPrintOpensOnlyThePreviewWithTheSampleProduct) {
    QDialog designer(&window);
    designer.show();
    auto task = ProductLabelPrintHelper::printTestLabel(&designer, row(0, "Unsaved", 4));
    auto *preview = waitForDialog<LabelPreviewModal>();
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(preview->windowTitle(), "Test Print Label");
    EXPECT_EQ(preview->args().product.name, "Tawa Roti");
    EXPECT_EQ(preview->args().storeName, "Test Store");
    EXPECT_EQ(preview->args().quantity, 1);
    EXPECT_FALSE(preview->args().fillEachRow);
    EXPECT_TRUE(preview->args().test);
    ASSERT_TRUE(waitReady(preview));
    QTest::mouseClick(preview->findChild<QPushButton *>("labelPrintNowButton"), Qt::LeftButton);
    awaitOrFail(std::move(task));
    EXPECT_TRUE(designer.isVisible());  // only the preview closed
    ASSERT_EQ(service->jobs.size(), 1u);
    EXPECT_EQ(service->jobs[0].jobName, "label_test");
    EXPECT_EQ(jobPages(service->jobs[0]), 1);  // one label, though four fit a row
}

} // namespace label_print_flow_test
