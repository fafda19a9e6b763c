// The standard layout's bill lives in the page's one scrolling column: the table is as
// tall as its rows, with no scroll bar of its own, and the line just added is in view
// however long the bill grows.
#include "core/widgets/render_util.h"
#include "features/store/pos/screen/pos_page_fixture.h"

#include <QDir>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <string>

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

} // namespace pos_page_bill_scroll_test
