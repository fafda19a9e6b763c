// The standard layout's bill lives in the page's one scrolling column: the table is as
// tall as its rows, with no scroll bar of its own, and the line just added is in view
// however long the bill grows.
#include "core/widgets/render_util.h"
#include "features/store/pos/screen/pos_cart_table.h"
#include "features/store/pos/screen/pos_page_fixture.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <string>
#include <vector>

namespace pos_page_bill_scroll_test {

using namespace pos_sale_testing;

namespace {

class PosPageBillScroll : public PosPageFixture {
protected:
    void SetUp() override {
        PosPageFixture::SetUp();
        for (int i = 1; i <= 60; ++i)
            fakes.catalog->productList.push_back(
                product(i, "Item " + std::to_string(i), "P" + std::to_string(1000 + i), std::nullopt, 10.0 * i));
    }
    void add(int i) {
        steady->advanceMillis(1000);
        ctl().handleBarcodeOrQuickSubmit(QStringLiteral("P%1").arg(1000 + i));
    }
    // The row's quantity field lies wholly inside the page's scrolling viewport.
    bool rowInView(int row) const {
        QLineEdit *qty = page->cartTable()->cellEditor(row, QStringLiteral("qty"));
        if (!qty || !qty->isVisible()) return false;
        QWidget *viewport = page->scrollArea()->viewport();
        const QRect at(qty->mapTo(viewport, QPoint(0, 0)), qty->size());
        return viewport->rect().contains(at);
    }
};

class ResizeCount : public QObject {
public:
    int count = 0;
    bool eventFilter(QObject *, QEvent *e) override {
        count += e->type() == QEvent::Resize;
        return false;
    }
};

} // namespace

TEST_F(PosPageBillScroll, TheLineJustAddedIsInViewAndTheTableHasNoScrollBarOfItsOwn) {
    for (const QSize size : {QSize(1280, 800), QSize(1920, 1080)}) {
        SCOPED_TRACE(std::to_string(size.width()));
        page.reset();
        open(size);
        for (int i = 1; i <= 53; ++i) {
            add(i);
            if (i == 3 || i == 20 || i == 53) {
                ASSERT_TRUE(testing_support::pollUntil([&] { return rowInView(i - 1); })) << "line " << i;
            }
        }
        ASSERT_EQ(page->cartTable()->rowCount(), 53);
        QScrollBar *own = page->cartTable()->scrollArea()->verticalScrollBar();
        EXPECT_FALSE(own->isVisible());
        EXPECT_EQ(own->maximum(), 0) << "the table scrolls by itself";
        EXPECT_GT(page->scrollArea()->verticalScrollBar()->maximum(), 0);
        EXPECT_FALSE(rowInView(0)) << "the page did not scroll to the new line";
        settle();
        EXPECT_TRUE(page->grab().save(
            QDir(render_util::renderDir()).filePath(QStringLiteral("pos-bill-53-lines-%1.png").arg(size.width()))));

        // The rows above a new line keep their size: the column grows around them.
        ResizeCount resizes;
        for (int row : {0, 31, 33, 52})
            page->cartTable()->cellEditor(row, "price")->parentWidget()->parentWidget()->installEventFilter(&resizes);
        for (int i = 54; i <= 56; ++i) {
            add(i);
            QApplication::processEvents();
        }
        ASSERT_TRUE(testing_support::pollUntil([&] { return rowInView(55); }));
        EXPECT_EQ(resizes.count, 0);
    }
}

// A line that goes leaves the rows above it as they were (none is stretched into the
// height the bill had, even for a moment), and its row, kept hidden, serves the next line
// with nothing of the old one: no name to be found by, no editor's undo steps.
TEST_F(PosPageBillScroll, ALineThatGoesLeavesTheRowsAboveAloneAndItsRowServesTheNextLineAfresh) {
    for (int i = 101; i <= 107; ++i)
        fakes.catalog->productList.push_back(product(
            i, i % 2 ? "Item " + std::to_string(i) + " of a name long enough to wrap onto a second line" : "Item",
            "Q" + std::to_string(i), std::nullopt, 5.0 * i));
    open();
    const auto scan = [&](int i) {
        steady->advanceMillis(1000);
        ctl().handleBarcodeOrQuickSubmit(QStringLiteral("Q%1").arg(i));
    };
    const auto rowFrame = [&](int row) { return page->cartTable()->cellEditor(row, "price")->parentWidget()->parentWidget(); };
    const auto drain = [] {
        for (int i = 0; i < 10; ++i) {
            QApplication::processEvents();
            QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    };
    for (int i = 101; i <= 106; ++i) scan(i);
    drain();
    PosCartTable *table = page->cartTable();
    ASSERT_EQ(table->rowCount(), 6);
    ASSERT_NE(rowFrame(0)->height(), rowFrame(1)->height()) << "rows of two lines and of one";
    QLineEdit *lastQty = table->cellEditor(5, QStringLiteral("qty"));
    lastQty->setFocus();
    QTest::keyClick(lastQty, Qt::Key_Backspace);
    QTest::keyClicks(lastQty, "3");
    ASSERT_EQ(ctl().bill().cart[5].qty, 3);
    ASSERT_TRUE(lastQty->isUndoAvailable());

    std::vector<int> heights;
    ResizeCount resizes;
    for (int row = 0; row < 5; ++row) {
        heights.push_back(rowFrame(row)->height());
        rowFrame(row)->installEventFilter(&resizes);
    }
    ctl().editBill([](PosSaleModel &b) { return b.removeLine(5); });
    drain();
    EXPECT_EQ(resizes.count, 0) << "the rows above were laid out again";
    for (int row = 0; row < 5; ++row) EXPECT_EQ(rowFrame(row)->height(), heights[size_t(row)]) << "row " << row;
    EXPECT_EQ(page->findChild<QLineEdit *>(QStringLiteral("std_5_qty")), nullptr);

    scan(107);
    drain();
    ASSERT_EQ(table->rowCount(), 6);
    QLineEdit *qty = table->cellEditor(5, QStringLiteral("qty"));
    EXPECT_EQ(qty->objectName(), QStringLiteral("std_5_qty"));
    EXPECT_EQ(qty->text(), QStringLiteral("1"));
    EXPECT_FALSE(qty->isUndoAvailable()) << "the old line's typing can be undone into the new one";
    EXPECT_EQ(table->cellEditor(5, QStringLiteral("price"))->text(), QStringLiteral("535.00"));
    EXPECT_EQ(resizes.count, 0) << "the new line laid out the rows above";
}

} // namespace pos_page_bill_scroll_test
