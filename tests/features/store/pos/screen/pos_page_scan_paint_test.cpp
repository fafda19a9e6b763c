// A scan draws only what it changed: the screen drawn scan by scan must be the screen
// drawn whole, in both layouts; and the layout not shown keeps no rows current.
#include "features/store/pos/screen/pos_legacy_view.h"
#include "features/store/pos/screen/pos_page_fixture.h"

#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <algorithm>
#include <string>
#include <vector>

namespace pos_page_scan_paint_test {

using namespace pos_sale_testing;

namespace {

class PosPageScanPaint : public PosPageFixture {
protected:
    void SetUp() override {
        PosPageFixture::SetUp();
        flashTime_ = QApplication::cursorFlashTime();
        QApplication::setCursorFlashTime(0);  // a caret that blinks between two pictures is no fault
        for (int i = 1; i <= 40; ++i)
            fakes.catalog->productList.push_back(product(i, "Item " + std::to_string(i) + " of a name long enough to wrap",
                                                         "P" + std::to_string(1000 + i), std::nullopt, 10.0 * i));
    }
    void TearDown() override {
        QApplication::setCursorFlashTime(flashTime_);
        PosPageFixture::TearDown();
    }
    void scan(int i) {
        steady->advanceMillis(1000);
        ctl().handleBarcodeOrQuickSubmit(QStringLiteral("P%1").arg(1000 + i));
        timers->advance(0);
        settle();
    }
    // The count of pixels where what the window holds, drawn change by change, differs
    // from the window drawn whole now. On a loaded machine a draw still queued may land a
    // moment later, so the two are compared until they agree or two seconds pass: pixels
    // a draw left stale never come right by themselves.
    int pixelsOffAFullRedraw() {
        QDeadlineTimer deadline(2000);
        int off = -1;
        do {
            for (int i = 0; i < 10; ++i) {
                QApplication::processEvents(QEventLoop::AllEvents, 5);
                QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            }
            off = pixelsOffNow();
        } while (off != 0 && !deadline.hasExpired());
        return off;
    }
    int pixelsOffNow() {
        const QImage drawn = page->screen()->grabWindow(page->winId()).toImage();
        const QImage whole = page->grab().toImage().convertToFormat(drawn.format());
        if (drawn.size() != whole.size()) return -1;
        int off = 0;
        for (int y = 0; y < drawn.height(); ++y)
            for (int x = 0; x < drawn.width(); ++x) off += drawn.pixel(x, y) != whole.pixel(x, y);
        return off;
    }

    // The keyboard-first layout with a bill longer than its grid shows, drawn as it stands.
    PosLegacyView *openLegacyWithALongBill() {
        fakes.settings->stored.posUiMode = "legacy";
        open();
        PosLegacyView *view = page->legacyView();
        if (!view) return nullptr;
        for (int i = 1; i <= 20; ++i) scan(i);
        EXPECT_EQ(pixelsOffAFullRedraw(), 0);
        EXPECT_GT(view->gridScroll()->verticalScrollBar()->maximum(), 0) << "the bill must be longer than the grid";
        return view;
    }

    int flashTime_ = 0;
};

} // namespace

TEST_F(PosPageScanPaint, TheScreenDrawnScanByScanIsTheScreenDrawnWhole) {
    // Only where the window is drawn into an image of its own can it be read back.
    if (QGuiApplication::platformName() != QLatin1String("offscreen")) GTEST_SKIP();
    for (const char *mode : {"standard", "legacy"}) {
        for (const QSize size : {QSize(1280, 800), QSize(1920, 1080)}) {
            SCOPED_TRACE(std::string(mode) + " " + std::to_string(size.width()));
            page.reset();
            fakes.settings->stored.posUiMode = mode;
            open(size);
            ASSERT_EQ(page->legacyView() != nullptr, std::string(mode) == "legacy");
            for (int i = 1; i <= 24; ++i) {
                scan(i);
                if (i == 1 || i == 9 || i == 24) {
                    EXPECT_EQ(pixelsOffAFullRedraw(), 0) << "after line " << i;
                }
            }
            scan(5);  // one more of a line on the bill
            EXPECT_EQ(pixelsOffAFullRedraw(), 0) << "after a second of line 5";
            ctl().editBill([](PosSaleModel &b) { return b.removeLine(int(b.cart.size()) - 1); });
            EXPECT_EQ(pixelsOffAFullRedraw(), 0) << "after the last line went";
            ctl().editBill([](PosSaleModel &b) { return b.removeLine(0); });
            EXPECT_EQ(pixelsOffAFullRedraw(), 0) << "after the first line went";
            page->resize(size - QSize(200, 100));
            EXPECT_EQ(pixelsOffAFullRedraw(), 0) << "after a narrower window";
        }
    }
}

// On a bill longer than the grid shows, the scroll to a new row moves the rows already
// drawn: their texts and editors are not drawn again.
TEST_F(PosPageScanPaint, AKeyboardFirstScanDrawsNoRowAlreadyOnTheScreenAgain) {
    if (QGuiApplication::platformName() != QLatin1String("offscreen")) GTEST_SKIP();
    PosLegacyView *view = openLegacyWithALongBill();
    ASSERT_NE(view, nullptr);

    struct PaintSpy : QObject {
        std::vector<QWidget *> drawn;
        bool eventFilter(QObject *o, QEvent *e) override {
            if (e->type() == QEvent::Paint) drawn.push_back(static_cast<QWidget *>(o));
            return false;
        }
    } spy;
    qApp->installEventFilter(&spy);
    scan(21);
    for (int i = 0; i < 5; ++i) QApplication::processEvents();  // no grab here: it draws everything
    qApp->removeEventFilter(&spy);
    ASSERT_EQ(view->rowCount(), 21);
    const auto drawn = [&](QWidget *w) { return std::find(spy.drawn.begin(), spy.drawn.end(), w) != spy.drawn.end(); };
    const auto cells = [&](int row) {
        std::vector<QWidget *> out;
        for (int column : {0, 1, 7, 9}) out.push_back(view->rowText(row, column));
        for (const char *key : {"qty", "price", "discPct", "discAmt"}) out.push_back(view->cellEditor(row, QLatin1String(key)));
        return out;
    };
    for (QWidget *w : cells(20)) EXPECT_TRUE(drawn(w)) << "the new row is drawn";
    int again = 0;
    for (int row = 0; row < 20; ++row)
        for (QWidget *w : cells(row)) again += drawn(w);
    EXPECT_EQ(again, 0) << "cells of rows already drawn were drawn again";
    EXPECT_EQ(pixelsOffAFullRedraw(), 0);
}

// The same scroll draws the rows' scroll bar once, at its new range and place, and the
// price and payment panels once, as they stand after the new line.
TEST_F(PosPageScanPaint, AKeyboardFirstScanDrawsTheScrollBarAndThePanelsOnce) {
    if (QGuiApplication::platformName() != QLatin1String("offscreen")) GTEST_SKIP();
    fakes.catalog->productList.push_back(product(41, "A dear item", "P1041", std::nullopt, 50000.0));
    PosLegacyView *view = openLegacyWithALongBill();
    ASSERT_NE(view, nullptr);
    QScrollBar *bar = view->gridScroll()->verticalScrollBar();
    QWidget *price = view->findChild<QWidget *>(QStringLiteral("posPriceDetailsCard"));
    QWidget *payment = view->findChild<QWidget *>(QStringLiteral("posCustomerPaymentCard"));
    ASSERT_NE(price, nullptr);
    ASSERT_NE(payment, nullptr);

    struct PaintSpy : QObject {
        std::vector<QObject *> drawn;
        bool eventFilter(QObject *o, QEvent *e) override {
            if (e->type() == QEvent::Paint) drawn.push_back(o);
            return false;
        }
    } spy;
    qApp->installEventFilter(&spy);
    scan(41);  // dear enough to widen the totals' figures
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    qApp->removeEventFilter(&spy);
    ASSERT_EQ(view->rowCount(), 21);
    EXPECT_EQ(bar->value(), bar->maximum()) << "the new row is scrolled to";
    EXPECT_TRUE(bar->updatesEnabled());
    EXPECT_EQ(std::count(spy.drawn.begin(), spy.drawn.end(), bar), 1) << "the scroll bar is drawn once";
    EXPECT_EQ(std::count(spy.drawn.begin(), spy.drawn.end(), price), 1) << "the price panel is drawn once";
    EXPECT_EQ(std::count(spy.drawn.begin(), spy.drawn.end(), payment), 1) << "the payment panel is drawn once";
    EXPECT_EQ(pixelsOffAFullRedraw(), 0);
}

TEST_F(PosPageScanPaint, TheHiddenStandardBillWaitsForTheKeyboardFirstLayoutToGo) {
    open();
    scan(1);
    PosCartTable *table = page->cartTable();
    ASSERT_EQ(table->rowCount(), 1);
    testing_support::awaitOrFail(ctl().setPosUiMode(QStringLiteral("legacy")));
    timers->advance(0);
    ASSERT_NE(page->legacyView(), nullptr);
    const int refreshes = table->rowRefreshes();
    for (int i = 2; i <= 6; ++i) scan(i);
    EXPECT_EQ(page->legacyView()->rowCount(), 6);
    EXPECT_EQ(table->rowRefreshes(), refreshes) << "rows are kept current behind the shown layout";

    testing_support::awaitOrFail(ctl().setPosUiMode(QStringLiteral("standard")));
    timers->advance(0);
    ASSERT_EQ(page->legacyView(), nullptr);
    EXPECT_EQ(table->rowCount(), 6) << "the bill as it stands once shown again";
    EXPECT_EQ(table->cellEditor(5, QStringLiteral("qty"))->text(), QStringLiteral("1"));
}

} // namespace pos_page_scan_paint_test
