// The sale screen's widgets: the cart table and its editors, the search bar with its
// suggestions and scan focus, and the two payment cards.
#include "core/utils/money_format.h"
#include "core/widgets/pickers/pos_dropdown.h"
#include "features/store/pos/screen/pos_sale_widgets_fixture.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>

namespace pos_sale_widgets_test {

using namespace pos_sale_testing;
using testing_support::pollUntil;

namespace {

class PosSaleWidgetsTest : public PosWidgetsFixture {
protected:
    // Lines of the given prices, one unit each.
    void withLines(std::vector<double> prices) {
        std::vector<LocalProduct> products;
        for (size_t i = 0; i < prices.size(); ++i) {
            products.push_back(priced(static_cast<int64_t>(i + 1), "Item " + std::to_string(i + 1), prices[i],
                                      "SKU" + std::to_string(i + 1)));
        }
        loaded(products);
        for (const LocalProduct &p : products) c().addProductToCart(p);
    }
    QWidget *focused() { return QApplication::focusWidget(); }
};

// Counts the events of one type that reach the objects it watches.
class EventCount : public QObject {
public:
    explicit EventCount(QEvent::Type type) : type_(type) {}
    int count = 0;
    bool eventFilter(QObject *, QEvent *e) override {
        count += e->type() == type_;
        return false;
    }

private:
    QEvent::Type type_;
};

TEST_F(PosSaleWidgetsTest, EmptyCartShowsHeadersAndPlaceholderAndScrollsSidewaysBelowTheMinimum) {
    make();
    build(QSize(900, 700));
    loaded({});
    EXPECT_EQ(table->headerLabels(),
              QStringList({"S.N", "Item", "Pricing (Unit Price / Qty / Subtotal)", "Discount (% / Amt)",
                           "Taxes (Slab / Amount)", "Amount Payable"}));
    EXPECT_TRUE(table->placeholder()->isVisible());
    QStringList texts;
    for (QLabel *l : table->placeholder()->findChildren<QLabel *>()) texts << l->text();
    EXPECT_TRUE(texts.contains("No items added yet"));
    EXPECT_TRUE(texts.contains("Scan barcode or type above to add products to this sale bill."));
    EXPECT_EQ(table->rowCount(), 0);
    QApplication::processEvents();
    EXPECT_GT(table->scrollArea()->horizontalScrollBar()->maximum(), 0);
    EXPECT_GE(table->scrollArea()->widget()->width(), PosCartTable::kMinContentWidth);

    window->resize(1400, 800);
    QApplication::processEvents();
    EXPECT_EQ(table->scrollArea()->horizontalScrollBar()->maximum(), 0);
}

TEST_F(PosSaleWidgetsTest, LineEditorsApplyEachKeystrokeAndKeepTheTypedText) {
    make();
    build();
    withLines({100});
    c().editBill([](PosSaleModel &m) { m.cart[0].qty = 2; });
    QLineEdit *pct = table->cellEditor(0, "discPct");
    QLineEdit *amt = table->cellEditor(0, "discAmt");
    typeInto(pct, "10");
    EXPECT_EQ(amt->text(), "20.00");
    EXPECT_EQ(pct->text(), "10");
    EXPECT_DOUBLE_EQ(cart()[0].discountAmount, 20);
    typeInto(amt, "50");
    EXPECT_EQ(pct->text(), "25.00");  // the other field follows at once
    EXPECT_EQ(amt->text(), "50");

    QLineEdit *qty = table->cellEditor(0, "qty");
    typeInto(qty, "");
    EXPECT_DOUBLE_EQ(cart()[0].qty, 1);
    EXPECT_EQ(qty->text(), "");  // still being typed in
    typeInto(qty, "0");
    EXPECT_DOUBLE_EQ(cart()[0].qty, 1);
    table->cellEditor(0, "price")->setFocus();
    ASSERT_TRUE(pollUntil([&] { return qty->text() == "1"; }));  // left, it shows the line again
    QTest::mouseClick(table->minusButton(0), Qt::LeftButton);
    EXPECT_DOUBLE_EQ(cart()[0].qty, 1);
    QTest::mouseClick(table->plusButton(0), Qt::LeftButton);
    EXPECT_DOUBLE_EQ(cart()[0].qty, 2);
    EXPECT_EQ(qty->text(), "2");
    EXPECT_EQ(amt->text(), "50.00");  // the percent leads after the quantity change

    // The price cell takes an unsigned amount, as the other amount fields do: letters and
    // signs do not go in; an emptied cell is a price of 0.
    QLineEdit *priceField = table->cellEditor(0, "price");
    typeInto(priceField, "abc");
    EXPECT_DOUBLE_EQ(cart()[0].unitPrice, 100);
    EXPECT_EQ(priceField->text(), "100.00");
    typeInto(priceField, "");
    EXPECT_DOUBLE_EQ(cart()[0].unitPrice, 0);
    EXPECT_EQ(priceField->text(), "");
}

TEST_F(PosSaleWidgetsTest, UpAndDownMoveBetweenRowsAndLeaveTheTableAtItsEnds) {
    make();
    build();
    withLines({10, 20});
    table->cellEditor(0, "qty")->setFocus();
    QTest::keyClick(focused(), Qt::Key_Down);
    EXPECT_EQ(focused(), table->cellEditor(1, "qty"));
    QTest::keyClick(focused(), Qt::Key_Down);  // last row: the next control in order
    EXPECT_EQ(focused(), table->plusButton(1));

    table->cellEditor(0, "discAmt")->setFocus();
    QTest::keyClick(focused(), Qt::Key_Down);
    EXPECT_EQ(focused(), table->cellEditor(1, "discAmt"));
    QTest::keyClick(focused(), Qt::Key_Up);
    EXPECT_EQ(focused(), table->cellEditor(0, "discAmt"));
    QTest::keyClick(focused(), Qt::Key_Up);  // first row: the control before it
    EXPECT_EQ(focused(), table->cellEditor(0, "discPct"));
    QTest::keyClick(focused(), Qt::Key_Right);
    EXPECT_EQ(focused(), table->cellEditor(0, "discAmt"));
    EXPECT_EQ(table->cellEditor(0, "discAmt")->text(), "");  // the arrow typed nothing

    // Removing the first line moves the second one up; its editors are row 0's.
    c().editBill([](PosSaleModel &m) { m.cart[1].discountPercent = 5; });
    QTest::mouseClick(table->removeButton(0), Qt::LeftButton);
    ASSERT_EQ(table->rowCount(), 1);
    EXPECT_EQ(table->cellEditor(0, "price")->text(), "20.00");
    EXPECT_EQ(table->cellEditor(0, "discPct")->text(), "5.00");
}

// The table keeps each row until its line shows differently: typing a code and notices
// that leave the bill alone refresh no row, and an editor being typed in keeps its text
// through all of them.
TEST_F(PosSaleWidgetsTest, OnlyTheRowsWhoseLineChangedAreRefreshed) {
    make();
    build();
    withLines({10, 20, 30});
    ASSERT_TRUE(pollUntil([&] { return !bar->scanFocus()->listening(); }));
    QLineEdit *qty = table->cellEditor(1, "qty");
    typeInto(qty, "");  // quantity 1 on the line, the field still empty
    ASSERT_DOUBLE_EQ(cart()[1].qty, 1);
    ASSERT_TRUE(qty->hasFocus());
    const int refreshes = table->rowRefreshes();

    emit c().changed();  // a sync or account notice
    c().setPhoneController("98");
    QTest::keyClicks(bar->scanField(), "890");  // as a scanner types, the focus left where it is
    ASSERT_EQ(c().scanController(), "890");
    QApplication::processEvents();
    EXPECT_EQ(table->rowRefreshes(), refreshes);
    EXPECT_EQ(qty->text(), "");

    // An edit refreshes its row alone; an addition adds one row.
    QTest::keyClick(qty, '4');
    EXPECT_DOUBLE_EQ(cart()[1].qty, 4);
    EXPECT_EQ(table->rowRefreshes(), refreshes + 1);
    EXPECT_EQ(qty->text(), "4");
    EXPECT_EQ(table->findChild<QLabel *>("std_1_total")->text(), MoneyFormat::inr(80));
    c().addProductToCart(priced(9, "Late item", 5));
    EXPECT_EQ(table->rowCount(), 4);
    EXPECT_EQ(table->rowRefreshes(), refreshes + 2);

    // Left, the field shows its line again (a refresh of that row only).
    typeInto(qty, "");
    table->cellEditor(1, "price")->setFocus();
    ASSERT_TRUE(pollUntil([&] { return qty->text() == "1"; }));
}

// Removing a middle line: rows stay by position, the lines behind move up into them with
// their own values, the row above is left as it was, and Up and Down still move between
// the rows that remain.
TEST_F(PosSaleWidgetsTest, ARemovalInTheMiddleMovesTheLinesBehindUp) {
    make();
    build();
    withLines({10, 20, 30, 40});
    ASSERT_TRUE(pollUntil([&] { return !bar->scanFocus()->listening(); }));
    c().editBill([](PosSaleModel &m) {
        m.cart[2].discountPercent = 5;
        m.cart[3].qty = 3;
    });
    QLineEdit *firstAmount = table->cellEditor(0, "discAmt");
    typeInto(firstAmount, "1");
    const int refreshes = table->rowRefreshes();

    QTest::mouseClick(table->removeButton(1), Qt::LeftButton);
    ASSERT_EQ(table->rowCount(), 3);
    EXPECT_EQ(table->rowRefreshes(), refreshes + 2);  // rows 1 and 2 took the lines behind
    EXPECT_EQ(table->cellEditor(0, "discAmt"), firstAmount);
    EXPECT_EQ(firstAmount->text(), "1");
    EXPECT_EQ(table->cellEditor(1, "price")->text(), "30.00");
    EXPECT_EQ(table->cellEditor(1, "discPct")->text(), "5.00");
    EXPECT_EQ(table->cellEditor(2, "price")->text(), "40.00");
    EXPECT_EQ(table->cellEditor(2, "qty")->text(), "3");
    EXPECT_EQ(table->cellEditor(2, "discPct")->text(), "");
    for (int row = 0; row < 3; ++row) {
        const auto *serial = table->findChild<QLabel *>(QStringLiteral("std_%1_serial").arg(row));
        ASSERT_TRUE(serial);
        EXPECT_EQ(serial->text(), QString::number(row + 1));
    }

    table->cellEditor(0, "qty")->setFocus();
    QTest::keyClick(focused(), Qt::Key_Down);
    QTest::keyClick(focused(), Qt::Key_Down);
    EXPECT_EQ(focused(), table->cellEditor(2, "qty"));
    QTest::keyClick(focused(), Qt::Key_Up);
    EXPECT_EQ(focused(), table->cellEditor(1, "qty"));

    // The focus in the last row when its line goes moves to the row above.
    table->cellEditor(2, "discPct")->setFocus();
    c().editBill([](PosSaleModel &m) { return m.removeLine(2); });
    EXPECT_EQ(focused(), table->cellEditor(1, "discPct"));
}

// A wrong item removed from the end and the right one scanned: the line at that place is
// shown afresh, with nothing of the one before it, and the keys still reach it.
TEST_F(PosSaleWidgetsTest, TheRowOfARemovedLastLineShowsTheNextLineAfresh) {
    make();
    build();
    withLines({10, 20, 30});
    ASSERT_TRUE(pollUntil([&] { return !bar->scanFocus()->listening(); }));
    typeInto(table->cellEditor(2, "discPct"), "5");
    typeInto(table->cellEditor(2, "qty"), "4");
    c().editBill([](PosSaleModel &m) { return m.removeLine(2); });
    c().editBill([](PosSaleModel &m) { return m.removeLine(1); });
    QApplication::processEvents();
    ASSERT_EQ(table->rowCount(), 1);

    c().addProductToCart(priced(97, "Right item", 7));
    c().addProductToCart(priced(96, "Next item", 8));
    QApplication::processEvents();
    ASSERT_EQ(table->rowCount(), 3);
    for (int row = 1; row < 3; ++row) {
        const auto *serial = table->findChild<QLabel *>(QStringLiteral("std_%1_serial").arg(row));
        ASSERT_TRUE(serial);
        EXPECT_EQ(serial->text(), QString::number(row + 1));
        EXPECT_TRUE(table->cellEditor(row, "price")->isVisible()) << row;
        EXPECT_EQ(table->cellEditor(row, "qty")->text(), "1") << row;
        EXPECT_EQ(table->cellEditor(row, "discPct")->text(), "") << row;
    }
    EXPECT_EQ(table->cellEditor(1, "price")->text(), "7.00");
    EXPECT_EQ(table->cellEditor(2, "price")->text(), "8.00");
    QStringList names;
    for (QLabel *l : table->findChildren<QLabel *>())
        if (l->isVisible() && !l->toolTip().isEmpty()) names << l->toolTip();
    EXPECT_FALSE(names.contains("Item 2") || names.contains("Item 3")) << names.join(", ").toStdString();
    EXPECT_TRUE(names.contains("Right item")) << names.join(", ").toStdString();
    EXPECT_GT(table->cellEditor(2, "price")->mapTo(table, QPoint(0, 0)).y(),
              table->cellEditor(1, "price")->mapTo(table, QPoint(0, 0)).y());

    table->cellEditor(0, "qty")->setFocus();
    QTest::keyClick(focused(), Qt::Key_Down);
    QTest::keyClick(focused(), Qt::Key_Down);
    EXPECT_EQ(focused(), table->cellEditor(2, "qty"));
    typeInto(table->cellEditor(2, "qty"), "2");
    EXPECT_EQ(c().bill().cart[2].qty, 2);
    EXPECT_EQ(c().bill().cart[1].qty, 1);
}

// A long bill: rows past the first few dozen keep the table's order on screen, Up and
// Down cross between them, and removals from the end give the rows back.
TEST_F(PosSaleWidgetsTest, ALongBillKeepsItsRowsInOrderThroughAdditionsAndRemovals) {
    make();
    build();
    withLines(std::vector<double>(70, 10));
    QApplication::processEvents();
    ASSERT_EQ(table->rowCount(), 70);
    int lastY = -1;
    for (int row = 0; row < 70; ++row) {
        QLineEdit *price = table->cellEditor(row, "price");
        const int y = price->mapTo(table, QPoint(0, 0)).y();
        EXPECT_GT(y, lastY) << row;
        lastY = y;
    }
    table->cellEditor(31, "qty")->setFocus();
    QTest::keyClick(focused(), Qt::Key_Down);
    EXPECT_EQ(focused(), table->cellEditor(32, "qty"));
    QTest::keyClick(focused(), Qt::Key_Up);
    EXPECT_EQ(focused(), table->cellEditor(31, "qty"));

    c().editBill([](PosSaleModel &m) {
        while (m.cart.size() > 31) m.removeLine(int(m.cart.size()) - 1);
    });
    QApplication::processEvents();
    EXPECT_EQ(table->rowCount(), 31);
    EXPECT_EQ(table->cellEditor(31, "qty"), nullptr);
    c().addProductToCart(priced(99, "Late item", 5));
    c().addProductToCart(priced(98, "Later item", 6));
    QApplication::processEvents();
    ASSERT_EQ(table->rowCount(), 33);
    EXPECT_EQ(table->cellEditor(32, "price")->text(), "6.00");
    EXPECT_GT(table->cellEditor(32, "price")->mapTo(table, QPoint(0, 0)).y(),
              table->cellEditor(31, "price")->mapTo(table, QPoint(0, 0)).y());
}

// A scan on a long bill lays out the new row and leaves the rows above it alone: no row
// is squeezed for the moment before the table grows and then stretched back.
TEST_F(PosSaleWidgetsTest, AScanOnALongBillResizesNoRowAboveIt) {
    make();
    build();
    withLines(std::vector<double>(70, 10));
    QApplication::processEvents();
    EventCount resizes(QEvent::Resize);
    for (int row : {0, 31, 33, 69}) table->cellEditor(row, "price")->parentWidget()->parentWidget()->installEventFilter(&resizes);
    for (int i = 0; i < 3; ++i) {
        c().addProductToCart(priced(200 + i, "Scanned " + std::to_string(i), 5));
        QApplication::processEvents();
    }
    ASSERT_EQ(table->rowCount(), 73);
    EXPECT_EQ(resizes.count, 0);
    const QRect last = table->cellEditor(72, "price")->parentWidget()->parentWidget()->geometry();
    const QRect before = table->cellEditor(71, "price")->parentWidget()->parentWidget()->geometry();
    EXPECT_EQ(last.height(), before.height());
}

// While the bill rests the row for the next line is made ahead, hidden and nameless; the
// next line takes it in its place, in the Tab chain and with Up and Down, and a removal
// meanwhile leaves no stale row behind.
TEST_F(PosSaleWidgetsTest, TheRowMadeAheadTakesTheNextLineInItsPlace) {
    make();
    build();
    withLines(std::vector<double>(32, 10));
    const auto hiddenRows = [&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        int hidden = 0;
        for (QFrame *f : table->findChildren<QFrame *>(QStringLiteral("posCartRow"))) hidden += !f->isVisible();
        return hidden;
    };
    ASSERT_TRUE(pollUntil([&] { return hiddenRows() == 1; }));
    EXPECT_EQ(table->rowCount(), 32);
    EXPECT_EQ(table->findChild<QLineEdit *>(QStringLiteral("std_32_price")), nullptr);

    c().addProductToCart(priced(99, "Late item", 6));
    ASSERT_EQ(table->rowCount(), 33);
    EXPECT_EQ(hiddenRows(), 0);
    QLineEdit *price = table->cellEditor(32, "price");
    EXPECT_EQ(price, table->findChild<QLineEdit *>(QStringLiteral("std_32_price")));
    EXPECT_EQ(price->text(), "6.00");
    QApplication::processEvents();
    EXPECT_TRUE(price->isVisible());
    EXPECT_GT(price->mapTo(table, QPoint(0, 0)).y(), table->cellEditor(31, "price")->mapTo(table, QPoint(0, 0)).y());
    table->taxDropdown(31)->setFocus();
    QTest::keyClick(focused(), Qt::Key_Tab);
    EXPECT_EQ(focused(), table->removeButton(32));
    table->cellEditor(32, "qty")->setFocus();
    QTest::keyClick(focused(), Qt::Key_Up);
    EXPECT_EQ(focused(), table->cellEditor(31, "qty"));

    ASSERT_TRUE(pollUntil([&] { return hiddenRows() == 1; }));
    c().editBill([](PosSaleModel &m) {
        m.removeLine(32);
        return m.removeLine(31);
    });
    c().addProductToCart(priced(98, "Again", 7));
    c().addProductToCart(priced(97, "And again", 8));
    QApplication::processEvents();
    ASSERT_EQ(table->rowCount(), 33);
    EXPECT_EQ(table->cellEditor(31, "price")->text(), "7.00");
    EXPECT_EQ(table->cellEditor(32, "price")->text(), "8.00");
    EXPECT_LE(hiddenRows(), 1);
    EXPECT_GT(table->cellEditor(32, "price")->mapTo(table, QPoint(0, 0)).y(),
              table->cellEditor(31, "price")->mapTo(table, QPoint(0, 0)).y());
}

TEST_F(PosSaleWidgetsTest, ALongNameTakesTwoLinesAtTheColumnsWidth) {
    make();
    build(QSize(1100, 800));
    const std::string name = "Velmora Basmati Rice Premium Extra Long Grain Aged Two Years Family Pack 5 kg";
    loaded({priced(1, name, 10)});
    c().addProductToCart(c().products()[0]);
    QApplication::processEvents();
    QLabel *label = nullptr;
    for (QLabel *l : table->findChildren<QLabel *>()) {
        if (l->toolTip() == QString::fromStdString(name)) label = l;
    }
    ASSERT_TRUE(label);
    ASSERT_TRUE(pollUntil([&] { return label->text().endsWith(QChar(0x2026)); }));
    const QString narrow = label->text();
    const QFontMetrics fm(label->font());
    EXPECT_LT(fm.boundingRect(QRect(0, 0, label->width(), 1000), Qt::TextWordWrap, narrow).height(),
              fm.lineSpacing() * 3);  // two lines
    window->resize(1900, 800);
    ASSERT_TRUE(pollUntil([&] { return label->text() != narrow; }));  // fitted again, without a notice
    EXPECT_GT(label->text().size(), narrow.size());
}

TEST_F(PosSaleWidgetsTest, TaxSlabDropdownListsTheSlabsAndOpensFromTheKeyboard) {
    make();
    fakes.catalog->tables["catalog_taxes"] = {taxRow(3, "GST 5", 5), taxRow(4, "GST 12.5", "12.50")};
    build();
    withLines({100});
    PosDropdownButton<qint64> *tax = table->taxDropdown(0);
    ASSERT_TRUE(tax);
    QStringList labels;
    for (const auto &item : tax->items()) labels << item.text;
    EXPECT_EQ(labels, QStringList({"0% Tax", "GST 5 (5%)", "GST 12.5 (12.50%)"}));
    tax->setFocus();
    QTest::keyClick(tax, Qt::Key_Space);
    ASSERT_TRUE(pollUntil([&] { return tax->view()->isVisible(); }));
    tax->hidePopup();
}

TEST_F(PosSaleWidgetsTest, ALoneSplitFollowsTheBillTwoSplitsStay) {
    make();
    build();
    withLines({100});
    typeInto(table->cellEditor(0, "qty"), "5");
    EXPECT_DOUBLE_EQ(c().bill().paymentSplits[0].amount, c().bill().payableNow());
    EXPECT_DOUBLE_EQ(c().bill().paymentSplits[0].amount, 500);
    EXPECT_EQ(payment->splitAmount(0)->text(), "500.00");

    QTest::mouseClick(payment->addMethodButton(), Qt::LeftButton);
    ASSERT_EQ(payment->splitRowCount(), 2);
    EXPECT_EQ(c().bill().paymentSplits[1], (PaymentSplit{"UPI", 0, ""}));
    EXPECT_DOUBLE_EQ(c().bill().paymentSplits[0].amount, 500);
    typeInto(table->cellEditor(0, "qty"), "7");
    EXPECT_DOUBLE_EQ(c().bill().paymentSplits[0].amount, 500);
    EXPECT_DOUBLE_EQ(c().bill().paymentSplits[1].amount, 0);
    EXPECT_TRUE(payment->splitRemove(0)->isVisible());
}

TEST_F(PosSaleWidgetsTest, SuggestionsListEightAndAClickAddsAndRefocusesTheScanField) {
    make();
    build();
    std::vector<LocalProduct> products;
    for (int i = 1; i <= 10; ++i) {
        LocalProduct p = priced(i, "Green Tea " + std::to_string(i), 45.5, i == 1 ? std::optional<std::string>("GT-1")
                                                                              : std::nullopt);
        products.push_back(p);
    }
    loaded(products);
    typeInto(bar->scanField(), "tea");
    QApplication::processEvents();
    ASSERT_EQ(bar->suggestionEntries().size(), 8u);
    EXPECT_TRUE(bar->suggestionList()->isVisible());
    QWidget *first = bar->suggestionEntries()[0];
    QStringList texts;
    for (QLabel *l : first->findChildren<QLabel *>()) texts << l->text();
    EXPECT_TRUE(texts.contains("Green Tea 1"));
    EXPECT_TRUE(texts.contains("SKU: GT-1 | Stock: 12.0 | Tax: 0.0%"));
    EXPECT_TRUE(texts.contains(MoneyFormat::inr(45.5)));
    for (QWidget *w : bar->suggestionEntries()) EXPECT_EQ(w->focusPolicy(), Qt::NoFocus);

    // The entries are filled afresh as the text narrows, and a click takes the product
    // shown in the entry.
    typeInto(bar->scanField(), "tea 1");
    QApplication::processEvents();
    ASSERT_EQ(bar->suggestionEntries().size(), 2u);
    QStringList names;
    for (QWidget *w : bar->suggestionEntries()) names << w->findChild<QLabel *>("posSuggestionName")->text();
    EXPECT_EQ(names, QStringList({"Green Tea 1", "Green Tea 10"}));
    QTest::mouseClick(bar->suggestionEntries()[1], Qt::LeftButton);
    ASSERT_EQ(cart().size(), 1u);
    EXPECT_EQ(cart()[0].product.id, 10);
    typeInto(bar->scanField(), "tea");
    QApplication::processEvents();
    ASSERT_EQ(bar->suggestionEntries().size(), 8u);
    QTest::mouseClick(bar->suggestionEntries()[1], Qt::LeftButton);
    ASSERT_EQ(cart().size(), 2u);
    EXPECT_EQ(cart()[1].product.id, 2);
    EXPECT_EQ(bar->scanField()->text(), "");
    QApplication::processEvents();
    EXPECT_FALSE(bar->suggestionList()->isVisible());
    EXPECT_TRUE(pollUntil([&] { return bar->scanField()->hasFocus(); }));
}

// A scanner types its code and Enter in one go: the list under the field never shows
// for it, so the cart below does not jump down and back up at every scan.
TEST_F(PosSaleWidgetsTest, AScannersBurstShowsNoSuggestionsAndLeavesTheCartInPlace) {
    make();
    build();
    std::vector<LocalProduct> products;
    for (int i = 1; i <= 5; ++i) products.push_back(priced(i, "Tea " + std::to_string(i), 10, "890000000000" + std::to_string(i)));
    loaded(products);
    QApplication::processEvents();
    const int cartY = table->y();
    EventCount shows(QEvent::Show);
    bar->suggestionList()->installEventFilter(&shows);
    for (const char *code : {"8900000000003", "8900000000005"}) {
        typeInto(bar->scanField(), code);
        QTest::keyClick(bar->scanField(), Qt::Key_Return);
        QApplication::processEvents();
    }
    ASSERT_EQ(cart().size(), 2u);
    EXPECT_EQ(cart()[1].product.id, 5);
    EXPECT_EQ(shows.count, 0);
    EXPECT_EQ(table->y(), cartY);
    // Typed by hand, a key at a time, the list follows the text.
    QTest::keyClicks(bar->scanField(), "tea");
    QApplication::processEvents();
    EXPECT_TRUE(bar->suggestionList()->isVisible());
    EXPECT_EQ(bar->suggestionEntries().size(), 5u);
}

TEST_F(PosSaleWidgetsTest, AScanThatFindsNothingKeepsItsTextSelectedSoTheNextScanReplacesIt) {
    make();
    build();
    loaded({priced(1, "Green Tea", 45.5, std::string("8900007000015"))});
    QLineEdit *scan = bar->scanField();
    typeInto(scan, "8900007000099");
    QTest::keyClick(scan, Qt::Key_Return);
    EXPECT_TRUE(cart().empty());
    EXPECT_EQ(scan->text().toStdString(), "8900007000099");
    EXPECT_EQ(scan->selectedText().toStdString(), "8900007000099");
    // The scanner's next code lands in place of the unknown one and is found.
    QTest::keyClicks(scan, "8900007000015");
    EXPECT_EQ(scan->text().toStdString(), "8900007000015");
    QTest::keyClick(scan, Qt::Key_Return);
    ASSERT_EQ(cart().size(), 1u);
    EXPECT_EQ(cart()[0].product.id, 1);
    EXPECT_EQ(scan->text().toStdString(), "");
}

TEST_F(PosSaleWidgetsTest, AfterAnAdditionTheScanFieldWinsTheFocusBackButNotFromADialog) {
    make();
    build();
    withLines({10});
    ASSERT_TRUE(pollUntil([&] { return !bar->scanFocus()->listening(); }));

    c().addProductToCart(c().products()[0]);
    ASSERT_TRUE(pollUntil([&] { return bar->scanField()->hasFocus(); }));
    ASSERT_TRUE(bar->scanFocus()->listening());
    QTest::mouseClick(payment->orderNoteField(), Qt::LeftButton);
    EXPECT_TRUE(pollUntil([&] { return bar->scanField()->hasFocus(); }));

    // Once the request has run out, another field keeps the focus.
    ASSERT_TRUE(pollUntil([&] { return !bar->scanFocus()->listening(); }));
    payment->orderNoteField()->setFocus();
    testing_support::spinFor(std::chrono::milliseconds(30));
    EXPECT_TRUE(payment->orderNoteField()->hasFocus());

    // A modal dialog keeps its focus for the whole request.
    QDialog dialog(window.get());
    auto *field = new QLineEdit(&dialog);
    dialog.setModal(true);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    field->setFocus();
    c().focusBarcodeScan();
    ASSERT_TRUE(pollUntil([&] { return !bar->scanFocus()->listening(); }));
    testing_support::spinFor(std::chrono::milliseconds(30));
    EXPECT_TRUE(field->hasFocus());
    EXPECT_FALSE(bar->scanField()->hasFocus());
}

TEST_F(PosSaleWidgetsTest, TurningFullAdvanceOffStartsFromTheRemainderAfterTheWallet) {
    make();
    build();
    withLines({500});
    PosCustomerData customer;
    customer.id = 9;
    customer.name = "Asha";
    customer.phone = "9876543210";
    customer.dialingCode = "91";
    customer.walletBalance = 200;
    customer.ccEnabled = true;
    customer.ccLimit = 1000;
    c().editBill([&](PosSaleModel &m) { m.customer = customer; });
    EXPECT_EQ(payment->stripLine1()->text(), "Billed To: Asha (+91 9876543210)");
    EXPECT_EQ(payment->stripLine2()->text(), "Retail · Intra-State · Self Pickup");
    EXPECT_TRUE(payment->giftWalletCard()->isVisible());
    EXPECT_TRUE(payment->creditCard()->isVisible());
    payment->giftWalletTick()->click();
    ASSERT_TRUE(c().bill().useGiftWallet);

    payment->fullAdvanceTick()->click();
    EXPECT_FALSE(c().bill().fullAdvance);
    EXPECT_EQ(payment->advanceField()->text(), "300.00");
    EXPECT_TRUE(c().customerSectionExpanded());
    EXPECT_EQ(payment->remainderLabel()->text(), "COD / Remaining (collect later)");
    typeInto(payment->advanceField(), "100");
    EXPECT_EQ(payment->remainderValue()->text(), MoneyFormat::inr(200));
    payment->remainingOnCreditTick()->click();
    EXPECT_EQ(payment->remainderLabel()->text(), "Paid via CC (Cash Credit debit)");
    EXPECT_EQ(payment->remainderValue()->text(), MoneyFormat::inr(200));
}

TEST_F(PosSaleWidgetsTest, PlaceOrderButtonAndTheRoundOffShownWhileAutomatic) {
    make();
    PosCompanionHooks hooks;
    hooks.confirmSaveEstimate = [](PosSaleController *) -> QCoro::Task<void> { co_return; };
    c().setCompanionHooks(std::move(hooks));
    build();
    loaded({priced(1, "Kettle", 1234.56)});
    QPushButton *place = payment->placeOrderButton();
    EXPECT_EQ(place->text(), "PLACE ORDER (₹0.00)  [F8]");
    EXPECT_TRUE(place->isEnabled());
    EXPECT_TRUE(payment->estimateButton()->isVisible());
    EXPECT_FALSE(payment->estimateButton()->isEnabled());

    c().addProductToCart(c().products()[0]);
    EXPECT_EQ(price->roundOffField()->text(), "0.44");
    EXPECT_EQ(price->valueText("Net Payable"), "₹1,235.00");
    EXPECT_FALSE(c().bill().manualRoundOff);
    EXPECT_EQ(place->text(), "PLACE ORDER (₹1,235.00)  [F8]");
    EXPECT_TRUE(payment->estimateButton()->isEnabled());

    c().setPlacing(true);
    EXPECT_EQ(place->text(), "PROCESSING SALE...");
    EXPECT_FALSE(place->isEnabled());
    EXPECT_FALSE(payment->estimateButton()->isEnabled());
    c().setPlacing(false);

    // Typed, the round-off is the cashier's until "Auto".
    typeInto(price->roundOffField(), "");
    EXPECT_TRUE(c().bill().manualRoundOff);
    EXPECT_EQ(price->valueText("Net Payable"), "₹1,234.56");
    QTest::mouseClick(price->autoButton(), Qt::LeftButton);
    EXPECT_FALSE(c().bill().manualRoundOff);
    EXPECT_EQ(price->roundOffField()->text(), "0.44");
    EXPECT_EQ(price->valueText("Net Payable"), "₹1,235.00");
}

TEST_F(PosSaleWidgetsTest, PaymentMethodsCustomNamesAndTheDeliveryRow) {
    make();
    build();
    withLines({100});
    QTest::mouseClick(payment->addMethodButton(), Qt::LeftButton);
    PosDropdownButton<QString> *method = payment->splitMethod(1);
    ASSERT_TRUE(method);
    EXPECT_EQ(method->value(), QString("UPI"));
    QStringList labels;
    for (const auto &item : method->items()) labels << item.text;
    EXPECT_EQ(labels, QStringList({"Cash", "QR / UPI", "Credit/Debit Card", "+ Custom"}));
    EXPECT_FALSE(payment->splitCustomName(1)->isVisible());

    emit method->activated(3);  // "+ Custom"
    EXPECT_EQ(c().bill().paymentSplits[1].method, "Custom");
    EXPECT_TRUE(payment->splitCustomName(1)->isVisible());
    EXPECT_EQ(payment->splitCustomName(1)->placeholderText(), "Method name");
    typeInto(payment->splitCustomName(1), "Cheque");
    EXPECT_EQ(c().bill().paymentSplits[1].customName, "Cheque");

    // A custom method no longer in the settings.
    c().editBill([](PosSaleModel &m) { m.paymentSplits[1].method = "Paytm"; });
    EXPECT_EQ(method->value(), QString("Custom"));
    EXPECT_FALSE(payment->splitCustomName(1)->isVisible());
    EXPECT_EQ(c().bill().paymentSplits[1].method, "Paytm");

    EXPECT_FALSE(price->deliveryRow()->isVisible());
    c().editBill([](PosSaleModel &m) { m.deliveryType = 2; });
    EXPECT_TRUE(price->deliveryRow()->isVisible());
    EXPECT_EQ(payment->stripLine2()->text(), "Retail · Intra-State · Home Delivery");
}

TEST_F(PosSaleWidgetsTest, AmountsThatCannotBeNegativeTakeNoMinus) {
    make();
    build();
    withLines({500});
    payment->fullAdvanceTick()->click();
    c().editBill([](PosSaleModel &m) { m.deliveryType = 2; });
    for (QLineEdit *field : {payment->advanceField(), payment->splitAmount(0), price->packagingField(),
                             price->deliveryField()}) {
        const QString before = field->text();
        field->setFocus();
        field->end(false);
        QTest::keyClick(field, '-');
        field->home(false);
        QTest::keyClick(field, '-');
        EXPECT_EQ(field->text(), before) << field->objectName().toStdString();
    }
    EXPECT_EQ(c().bill().advanceController, "500.00");
    // The round-off stays signed.
    typeInto(price->roundOffField(), "-0.56");
    EXPECT_EQ(c().bill().roundOffController, "-0.56");
    EXPECT_DOUBLE_EQ(c().bill().netPayable(), 499.44);
}

} // namespace

} // namespace pos_sale_widgets_test
