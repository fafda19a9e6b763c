// The keyboard-first billing grid over a real sale controller: its layout, its keys, the
// customer block, the line cells and how their editors live across refreshes.
#include "core/widgets/busy_indicator.h"
#include "core/widgets/enter_to_next.h"
#include "core/widgets/pickers/pos_dropdown.h"
#include "features/store/pos/screen/pos_legacy_view_fixture.h"

#include <QDateTime>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

namespace pos_legacy_view_test {

using namespace pos_sale_testing;

namespace {

// The names that address an editable cell: cellEditor() and cellFrame() find the widgets by them,
// legacyCellPatch() builds the edit for that column, and focusedCell() answers with them.
const QString kQty = QStringLiteral("qty");
const QString kPrice = QStringLiteral("price");
const QString kPct = QStringLiteral("discPct");
const QString kAmt = QStringLiteral("discAmt");

// Tests change the bill in two ways. Keys and clicks go through the widgets and reach the bill
// through the recorded callbacks; patch() and editBill() act on the controller directly, and the
// view learns of it through the controller's changed signal. Only the first way leaves an entry in
// patches, calls or removals.
class PosLegacyViewTest : public PosLegacyViewFixture {
protected:
    // The view as drawn with the focus back in the item field and no caret blinking.
    QImage picture() {
        // The flash time belongs to the whole application, so it is put back after the grab. With
        // blinking left on, two pictures of the same bill could differ by the caret alone.
        const int flash = QApplication::cursorFlashTime();
        QApplication::setCursorFlashTime(0);
        view->itemField()->setFocus();
        // Lets the view's pending timers run out, so that pictures taken at different moments of a
        // test show the same resting state.
        timers->advance(1000);
        settle();
        const QImage out = view->grab().toImage();
        QApplication::setCursorFlashTime(flash);
        return out;
    }
    // The same, of a view opened anew over a bill of just these lines.
    QImage pictureOfFreshView(std::vector<int64_t> lines) {
        // The old view goes before the cart is emptied. It takes its rows with it, so the new view
        // has none to reuse, and it is not refreshed by the edit. The controller stays, and open()
        // adds the lines to its emptied bill.
        view.reset();
        c().editBill([](PosSaleModel &m) {
            m.cart.clear();
            return true;
        });
        open(std::move(lines));
        return picture();
    }
    // Edits the line behind the view's back: nothing is added to patches, so lastPatch() still
    // tells what the view itself sent last.
    void patch(int row, const PosLegacyLinePatch &p) {
        const std::vector<Json> units = c().units();
        c().editBill([&](PosSaleModel &m) { return m.patchLine(row, p, units); });
        settle();
    }
    // The last patch sent, or none.
    std::optional<PosLegacyLinePatch> lastPatch() const {
        return patches.empty() ? std::nullopt : std::optional(patches.back().second);
    }
    // Looks through the rows that show a line; the entry row is not among them. A row widget
    // itself does not count as inside, because isAncestorOf() is false for the widget it is called
    // on.
    bool insideRows(QWidget *w) const {
        for (int i = 0; i < view->rowCount(); ++i)
            if (view->rowWidget(i)->isAncestorOf(w)) return true;
        return false;
    }
};

TEST_F(PosLegacyViewTest, HeaderRowsTotalsAndColumns) {
    open({1, 2});
    EXPECT_EQ(view->headerTexts(), (QStringList{"S.N", "Item", "Qty", "Unit", "Price", "D%", "Disc", "Taxable", "Tax",
                                                "Amount"}));
    EXPECT_EQ(view->headerCell(0)->height(), PosLegacyView::kRowHeight);
    EXPECT_EQ(view->rowWidget(0)->height(), PosLegacyView::kRowHeight);
    EXPECT_EQ(view->totalsCell(0)->parentWidget()->height(), PosLegacyView::kRowHeight);
    // Serial numbers count from 1 while rows count from 0: row 1 reads 2, and the entry row below
    // two lines reads 3.
    EXPECT_EQ(view->rowText(1, 0)->text(), "2");
    EXPECT_EQ(view->entrySerial()->text(), "3");
    EXPECT_EQ(view->totalsCell(0)->text(), "Totals");

    // Header, rows and totals share the columns, in shares 3:16:6:...
    const auto left = [this](QWidget *w) { return w->mapTo(view.get(), QPoint(0, 0)).x(); };
    EXPECT_EQ(left(view->headerCell(2)), left(view->cellFrame(0, kQty)));
    EXPECT_EQ(left(view->headerCell(9)), left(view->rowText(1, 9)));
    EXPECT_EQ(left(view->headerCell(2)), left(view->totalsCell(2)));
    // The shares 16 and 3 give a ratio of about 5.33; the tolerance leaves room for widths rounded
    // to whole pixels.
    EXPECT_NEAR(double(view->headerCell(1)->width()) / view->headerCell(0)->width(), 16.0 / 3, 0.2);

    // Two decimals, no grouping; the totals' Amount is the net payable with its charges.
    patch(0, pos_page::legacyCellPatch(kPrice, "1234.5").value());
    EXPECT_EQ(view->rowText(0, 9)->text(), "1234.50");
    EXPECT_EQ(view->rowText(0, 7)->text(), "1234.50");
    EXPECT_EQ(view->cellEditor(0, kPrice)->text(), "1234.50");
    EXPECT_EQ(view->totalsCell(2)->text(), "2.00");
    // The lines alone come to 1234.50 + 200 = 1434.50. The packaging charge moves the net payable
    // away from that sum, so the last two checks can tell which of the two the totals row shows.
    c().setPackagingController("30");
    settle();
    EXPECT_EQ(view->totalsCell(9)->text(), pos_page::legacyAmountText(c().bill().netPayable()));
    EXPECT_NE(view->totalsCell(9)->text(), pos_page::legacyAmountText(line(0).total() + line(1).total()));
}

TEST_F(PosLegacyViewTest, SaveKeysWorkFromEveryFieldAndPlacingBlocksTheButtonOnly) {
    open({1});
    view->setCustomerExpanded(true);
    settle();
    focusCell(view->phoneField());
    press(Qt::Key_F10);
    // The key event carries the text "s", as a keyboard would send it; the phone field has to stay
    // empty although it has the focus.
    press(Qt::Key_S, Qt::ControlModifier, "s");
    EXPECT_EQ(view->phoneField()->text(), "");
    QLineEdit *panelField = nullptr;
    // Takes the first line edit of the price card that can hold the focus, to show that the keys
    // also work from a card the view is merely handed. Two presses here and two in the phone field
    // make the four saves.
    for (QLineEdit *e : price->findChildren<QLineEdit *>())
        if (!panelField && e->isVisible() && e->isEnabled()) panelField = e;
    ASSERT_NE(panelField, nullptr);
    focusCell(panelField);
    press(Qt::Key_F10);
    press(Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier, "S");
    EXPECT_EQ(count("save"), 4);
    // A held key acts once.
    press(Qt::Key_F10, Qt::NoModifier, {}, true);
    EXPECT_EQ(count("save"), 4);

    c().setPlacing(true);
    settle();
    // The same button is used through the whole sale: a refresh changes its text and does not
    // replace it, so the pointer stays good.
    QPushButton *save = view->actionButton("save");
    EXPECT_EQ(save->text(), "Saving…");
    QTest::mouseClick(save, Qt::LeftButton);
    EXPECT_EQ(count("save"), 4);
    // While a sale is being placed the click is dropped, leaving the count at 4, but F10 still
    // calls onSave and makes it 5. Whoever handles onSave has to expect a call during placing.
    press(Qt::Key_F10);
    EXPECT_EQ(count("save"), 5);
    c().setPlacing(false);
    settle();
    EXPECT_EQ(save->text(), "Save (F10)");
    QTest::mouseClick(save, Qt::LeftButton);
    EXPECT_EQ(count("save"), 6);
}

TEST_F(PosLegacyViewTest, FunctionKeysInACellLeaveItsText) {
    open({1});
    QLineEdit *qty = view->cellEditor(0, kQty);
    focusCell(qty);
    qty->setCursorPosition(1);
    press(Qt::Key_F2);
    press(Qt::Key_F4);
    EXPECT_EQ(count("quickAdd"), 1);
    EXPECT_EQ(count("hold"), 1);
    EXPECT_EQ(qty->text(), "1");
    press(Qt::Key_F1);
    EXPECT_EQ(QApplication::focusWidget(), view->itemField());
    EXPECT_EQ(view->focusedCell(), "item");
    // The entry row counts as the row after the last line, so with one line its index is 1.
    EXPECT_EQ(view->selectedRow(), 1);
}

TEST_F(PosLegacyViewTest, DeleteRemovesTheLineOnlyFromACellOfADataRow) {
    open({1, 2, 3});
    // The removal is recorded but not carried out. The row therefore survives, and its editor can
    // be asked afterwards whether Delete also touched the text.
    forward = false;
    QLineEdit *qty = view->cellEditor(1, kQty);
    focusCell(qty);
    // With the caret before the "1", a Delete that reached the editor would empty the cell.
    qty->setCursorPosition(0);
    EXPECT_TRUE(press(Qt::Key_Delete));
    EXPECT_EQ(removals, std::vector<int>{1});
    EXPECT_EQ(qty->text(), "1");

    // The item field: Delete edits its text.
    view->itemField()->setText("abc");
    focusCell(view->itemField());
    view->itemField()->setCursorPosition(0);
    press(Qt::Key_Delete);
    EXPECT_EQ(view->itemField()->text(), "bc");
    EXPECT_EQ(removals.size(), 1u);

    // Row 2 stays selected while the phone number is corrected: Delete edits the number.
    forward = true;
    removals.clear();
    view->setCustomerExpanded(true);
    settle();
    // Focusing the quantity selects row 1, and the selection outlives the move to the phone field.
    // Delete therefore has to go by where the focus is; going by the selected row would take the
    // line for Dal off the bill.
    focusCell(view->cellEditor(1, kQty));
    c().setPhoneController("98765");
    settle();
    QTest::mouseClick(view->phoneField(), Qt::LeftButton, {}, QPoint(2, view->phoneField()->height() / 2));
    settle();
    ASSERT_EQ(QApplication::focusWidget(), view->phoneField());
    EXPECT_EQ(view->selectedRow(), 1);
    view->phoneField()->setCursorPosition(0);
    press(Qt::Key_Delete);
    EXPECT_TRUE(removals.empty());
    EXPECT_EQ(c().bill().cart.size(), 3u);
    EXPECT_EQ(view->phoneField()->text(), "8765");
    EXPECT_EQ(c().phoneController(), "8765");
}

TEST_F(PosLegacyViewTest, CustomerBlock) {
    // Clock and counter are set before open(), so that the first inputs already carry them. A
    // counter of 11 makes the next bill number 12, shown for store 7 as 7-12.
    env.clock()->setMillis(QDateTime(QDate(2026, 12, 15), QTime(12, 0)).toMSecsSinceEpoch());
    fakes.settings->billCounter = 11;
    open({1});
    EXPECT_FALSE(view->customerExpanded());
    EXPECT_FALSE(view->customerBody()->isVisible());
    EXPECT_EQ(view->customerToggle()->text(), "Expand");
    EXPECT_EQ(view->customerDate()->text(), "15-12-2026 · 7-12");
    EXPECT_EQ(view->customerSummary()->text(), c().customerNameController().trimmed());
    QTest::mouseClick(view->customerHeader(), Qt::LeftButton, {}, QPoint(4, 4));
    settle();
    EXPECT_TRUE(view->customerBody()->isVisible());
    EXPECT_EQ(view->customerToggle()->text(), "Collapse");

    // A name of blanks is trimmed to nothing, and the summary then falls back to the walk-in text.
    c().setCustomerNameController("  ");
    settle();
    EXPECT_EQ(view->customerSummary()->text(), "Walk-in Customer");
    // Removes the two blanks, so that the typed name stands alone. The clearing is not reported as
    // a customer edit: the 14 counted below are the 4 letters and 10 digits typed.
    view->nameField()->clear();
    typeInto(view->nameField(), "Asha");
    typeInto(view->phoneField(), "9876543210");
    EXPECT_EQ(c().customerNameController(), "Asha");
    EXPECT_EQ(view->customerSummary()->text(), "Asha · 9876543210");
    EXPECT_EQ(count("customerEdited"), 14);

    // One Enter, one lookup; Find is off while a lookup runs, Enter still asks.
    press(Qt::Key_Return);
    EXPECT_EQ(count("lookup"), 1);
    QTest::mouseClick(view->findButton(), Qt::LeftButton);
    EXPECT_EQ(count("lookup"), 2);
    // The busy state disables the button but not the key: the click leaves the count at 2, and the
    // keypad Enter in the phone field raises it to 3.
    c().setCustomerLookupBusy(true);
    settle();
    EXPECT_FALSE(view->findButton()->isEnabled());
    EXPECT_TRUE(view->findSpinner()->isVisible());
    QTest::mouseClick(view->findButton(), Qt::LeftButton);
    EXPECT_EQ(count("lookup"), 2);
    focusCell(view->phoneField());
    press(Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(count("lookup"), 3);

    QTest::mouseClick(view->addCustomerButton(), Qt::LeftButton);
    EXPECT_EQ(count("addCustomer"), 1);
}

TEST_F(PosLegacyViewTest, AnEmptyCallbackLeavesItsButtonOut) {
    // Set before open(), because inputs() applies it whenever it builds the inputs; the callbacks
    // are then missing from the first inputs and from every later refresh.
    trim = [](PosLegacyViewInputs &in) {
        in.onHold = nullptr;
        in.onSaveEstimate = nullptr;
        in.onAddCustomer = nullptr;
    };
    open({1});
    view->setCustomerExpanded(true);
    settle();
    EXPECT_FALSE(view->actionButton("hold")->isVisible());
    EXPECT_FALSE(view->actionButton("estimate")->isVisible());
    EXPECT_FALSE(view->addCustomerButton()->isVisible());
    for (const char *key : {"quickAdd", "settings", "estimates", "save", "quit"}) {
        ASSERT_TRUE(view->actionButton(key)->isVisible()) << key;
    }
    QTest::mouseClick(view->actionButton("quit"), Qt::LeftButton);
    QTest::mouseClick(view->actionButton("estimates"), Qt::LeftButton);
    // Compares the whole record, so a callback fired by opening the view or expanding the block
    // would fail here too.
    EXPECT_EQ(calls, (std::vector<std::string>{"quit", "estimates"}));
    EXPECT_EQ(view->actionHint()->text(), "Enter/↓ next · ↑ prev · Scan SKU in Item");
}

TEST_F(PosLegacyViewTest, QuantityCell) {
    open({1});
    QLineEdit *qty = view->cellEditor(0, kQty);
    focusCell(qty);
    EXPECT_EQ(qty->selectedText(), "1");
    // Letters and signs cannot be typed.
    QTest::keyClicks(qty, "x-");
    EXPECT_EQ(qty->text(), "1");
    EXPECT_TRUE(patches.empty());
    // Entering the cell selected its text. Moving to the end drops the selection, so the 0 is
    // appended to make 10 instead of replacing the 1.
    qty->end(false);
    QTest::keyClicks(qty, "0");
    settle();
    EXPECT_EQ(qty->text(), "10");
    EXPECT_EQ(line(0).qty, 10);
    // A typed 0 stays visible while the cell has the focus, but it is not sent and the line keeps
    // 10. Leaving the cell brings the line's own quantity back.
    qty->selectAll();
    QTest::keyClicks(qty, "0");
    settle();
    EXPECT_EQ(lastPatch()->qty, 10.0);  // "0" sent nothing
    EXPECT_EQ(qty->text(), "0");
    EXPECT_EQ(line(0).qty, 10);
    focusCell(view->cellEditor(0, kPrice));
    EXPECT_EQ(qty->text(), "10");

    // The refresh after each accepted key must not rewrite the text being typed: "1.50" stands
    // although the line already holds 1.5. Once the focus leaves, the cell shows the line's value,
    // without the trailing zero.
    focusCell(qty);
    QTest::keyClicks(qty, "1.50");
    settle();
    EXPECT_EQ(lastPatch(), pos_page::legacyCellPatch(kQty, "1.5"));
    EXPECT_EQ(qty->text(), "1.50");
    EXPECT_EQ(line(0).qty, 1.5);
    focusCell(view->cellEditor(0, kPrice));
    EXPECT_EQ(qty->text(), "1.5");
}

TEST_F(PosLegacyViewTest, DiscountCellsFollowEachOther) {
    open({2});  // Dal at 200
    QLineEdit *pct = view->cellEditor(0, kPct);
    QLineEdit *amt = view->cellEditor(0, kAmt);
    EXPECT_EQ(pct->placeholderText(), "%");
    EXPECT_EQ(amt->placeholderText(), "₹");
    focusCell(pct);
    // Every digit is sent as it is typed: 1% of 200 shows 2.00 beside it, then 10% shows 20.00.
    // The cell being typed in keeps its bare "10" and is written with two decimals when left.
    QTest::keyClicks(pct, "1");
    settle();
    EXPECT_EQ(amt->text(), "2.00");
    QTest::keyClicks(pct, "0");
    settle();
    EXPECT_EQ(amt->text(), "20.00");
    EXPECT_EQ(pct->text(), "10");
    focusCell(amt);
    EXPECT_EQ(pct->text(), "10.00");
    // The typed amount replaces the selected 20.00, and the percentage follows it: 50 of 200 is
    // 25%.
    QTest::keyClicks(amt, "50");
    settle();
    EXPECT_EQ(pct->text(), "25.00");

    // Emptied, D% sends 0; 150 reads 100.00 once left.
    focusCell(pct);
    QTest::keyClick(pct, Qt::Key_Backspace);
    settle();
    EXPECT_EQ(lastPatch(), pos_page::legacyCellPatch(kPct, ""));
    EXPECT_EQ(lastPatch()->discountPercent, 0.0);
    EXPECT_EQ(amt->text(), "");
    // The patch carries 150 as typed, and the cell goes on showing it while focused. The line's
    // discount stops at 100%, which is what both cells show afterwards: 100.00 and the full
    // 200.00.
    QTest::keyClicks(pct, "150");
    settle();
    EXPECT_EQ(lastPatch()->discountPercent, 150.0);
    EXPECT_EQ(pct->text(), "150");
    focusCell(view->cellEditor(0, kQty));
    EXPECT_EQ(pct->text(), "100.00");
    EXPECT_EQ(amt->text(), "200.00");
}

TEST_F(PosLegacyViewTest, PriceCellSendsZeroButNotBlankAndFollowsAUnitSwitch) {
    open({1});
    // A price of 10 keeps the unit switch below easy to follow: it starts from the edited price,
    // not from the catalog's 120.
    patch(0, pos_page::legacyCellPatch(kPrice, "10").value());
    QLineEdit *priceCell = view->cellEditor(0, kPrice);
    EXPECT_EQ(priceCell->text(), "10.00");
    focusCell(priceCell);
    QTest::keyClicks(priceCell, "0");
    settle();
    EXPECT_EQ(lastPatch()->price, 0.0);
    const size_t sent = patches.size();
    // Deletes the 0 just typed. A blank price sends no patch, so the line stays at the 0 it was
    // given before.
    QTest::keyClick(priceCell, Qt::Key_Backspace);
    settle();
    EXPECT_EQ(patches.size(), sent);
    EXPECT_EQ(line(0).unitPrice, 0);
    QTest::keyClicks(priceCell, "10");
    settle();

    // A box of 12: the cell reads the converted price, as Amount does.
    focusCell(view->cellEditor(0, kQty));
    auto *unit = view->unitDropdown(0);
    ASSERT_TRUE(unit->isVisible());
    EXPECT_EQ(unit->value(), "Pcs");
    // Emitting the signal stands for a choice from the list without opening it. Index 1 is the
    // box: 12 pieces at 10 make 120.00, and the quantity stays 1, so Amount reads the same.
    emit unit->activated(1);
    settle();
    EXPECT_EQ(lastPatch()->unit, "Box");
    EXPECT_EQ(line(0).unitName, "Box");
    EXPECT_EQ(unit->value(), "Box");
    EXPECT_EQ(priceCell->text(), "120.00");
    EXPECT_EQ(view->rowText(0, 9)->text(), "120.00");
    // Choosing a unit also makes the unit the focused cell, although the focus was last put in the
    // quantity.
    EXPECT_EQ(view->focusedCell(), "unit");
}

TEST_F(PosLegacyViewTest, UnitAndTaxCells) {
    open({1, 2});
    // One unit: text; two: a drop-down showing the line's unit, else the first.
    EXPECT_FALSE(view->unitDropdown(1)->isVisible());
    EXPECT_TRUE(view->unitLabel(1)->isVisible());
    EXPECT_EQ(view->unitLabel(1)->text(), "Pcs");
    // "Kg" is neither of Rice's two units, so the drop-down falls back to its first entry.
    c().editBill([](PosSaleModel &m) { m.cart[0].unitName = "Kg"; });
    settle();
    EXPECT_EQ(view->unitDropdown(0)->value(), "Pcs");

    auto *tax = view->taxDropdown(0);
    // The list is the store's two taxes behind a leading "0%", so an index of 0 means no tax and
    // index 2 is the second tax. At 18%, a line of 120 owes 21.60.
    ASSERT_EQ(tax->count(), 3);
    EXPECT_EQ(tax->itemText(0), "0%");
    EXPECT_EQ(tax->itemText(2), "18%");
    emit tax->activated(2);
    settle();
    EXPECT_EQ(lastPatch(), pos_page::legacyTaxPatch(2, c().taxes()));
    EXPECT_EQ(line(0).taxId, 2);
    EXPECT_EQ(tax->currentText(), "18%");
    EXPECT_EQ(view->rowText(0, 8)->text(), pos_page::legacyAmountText(line(0).taxAmount()));
    EXPECT_EQ(view->rowText(0, 8)->text(), "21.60");
    emit tax->activated(0);
    settle();
    // Choosing "0%" sends a rate of 0 without a tax id, and that clears the id the line had.
    EXPECT_EQ(lastPatch()->taxRate, 0.0);
    EXPECT_FALSE(lastPatch()->taxId);
    EXPECT_FALSE(line(0).taxId);
    // A tax id the store does not have shows "0%".
    c().editBill([](PosSaleModel &m) { m.cart[1].taxId = 9; });
    settle();
    EXPECT_EQ(view->taxDropdown(1)->currentText(), "0%");
}

TEST_F(PosLegacyViewTest, UpAndDownMoveBetweenRowsAndOutAtTheEnds) {
    open({1, 2, 3});
    // Gives the cell below some text, so that the selection made on arrival can be checked.
    patch(1, pos_page::legacyCellPatch(kAmt, "20").value());
    focusCell(view->cellEditor(0, kAmt));
    press(Qt::Key_Down);
    settle();
    QLineEdit *below = view->cellEditor(1, kAmt);
    EXPECT_EQ(QApplication::focusWidget(), below);
    EXPECT_EQ(below->selectedText(), "20.00");
    EXPECT_EQ(view->selectedRow(), 1);
    EXPECT_EQ(view->focusedCell(), kAmt);
    // Header cells are numbered by column, so 6 is Disc and 2 is Qty. Only the column and the
    // frame of the focused cell may carry the mark; the row just left has to lose it.
    EXPECT_TRUE(view->headerCell(6)->property("focused").toBool());
    EXPECT_FALSE(view->headerCell(2)->property("focused").toBool());
    EXPECT_TRUE(view->cellFrame(1, kAmt)->property("focused").toBool());
    EXPECT_FALSE(view->cellFrame(0, kAmt)->property("focused").toBool());

    // The Enter order of the whole view gives the expected neighbours at the ends of the grid. It
    // is read once, which holds because no line is added or removed afterwards.
    const std::vector<QWidget *> order = enter_to_next::traversalOrder(view.get());
    const auto at = [&](QWidget *w) { return std::find(order.begin(), order.end(), w) - order.begin(); };
    QLineEdit *firstQty = view->cellEditor(0, kQty);
    focusCell(firstQty);
    press(Qt::Key_Up);
    EXPECT_EQ(QApplication::focusWidget(), order[at(firstQty) - 1]);
    EXPECT_FALSE(insideRows(QApplication::focusWidget()));

    QLineEdit *lastQty = view->cellEditor(2, kQty);
    focusCell(lastQty);
    press(Qt::Key_Down);
    // Below the last row there is no cell to go to, so Down acts like Enter and takes the next
    // field in that order, not the item field of the entry row.
    EXPECT_EQ(QApplication::focusWidget(), order[at(lastQty) + 1]);
    EXPECT_NE(QApplication::focusWidget(), view->itemField());
    // Enter leaves a cell for the next field too.
    focusCell(view->cellEditor(1, kPrice));
    press(Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), view->cellEditor(1, kPct));
}

TEST_F(PosLegacyViewTest, RemovingALineRemakesOnlyTheRowsBehindIt) {
    open({1, 2, 3, 4});
    // A QPointer turns null when its widget is destroyed, so these tell a surviving editor from a
    // deleted one.
    struct Editors {
        QPointer<QWidget> qty, price, pct, amt, unit, tax;
    };
    const auto editors = [this](int row) {
        return Editors{view->cellEditor(row, kQty), view->cellEditor(row, kPrice), view->cellEditor(row, kPct),
                       view->cellEditor(row, kAmt), view->unitDropdown(row), view->taxDropdown(row)};
    };
    const Editors before[4] = {editors(0), editors(1), editors(2), editors(3)};
    c().editBill([](PosSaleModel &m) { return m.removeLine(1); });
    settle();
    // The processEvents() calls in settle() do not carry out a deleteLater(), which waits for
    // control to return to the event loop. Sending the deferred deletes here destroys the dropped
    // rows before the pointers are checked.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    ASSERT_EQ(view->rowCount(), 3);
    EXPECT_EQ(view->rowWidget(3), nullptr);
    const Editors first = editors(0);
    EXPECT_EQ(first.qty, before[0].qty);
    EXPECT_EQ(first.price, before[0].price);
    EXPECT_EQ(first.pct, before[0].pct);
    EXPECT_EQ(first.amt, before[0].amt);
    EXPECT_EQ(first.unit, before[0].unit);
    EXPECT_EQ(first.tax, before[0].tax);
    for (int row : {1, 2}) {
        const Editors now = editors(row);
        // A deleted editor reads as null here, so a new one that happens to get the same address
        // is not mistaken for it.
        for (int old = 0; old < 4; ++old) EXPECT_NE(now.qty.data(), before[old].qty.data()) << row;
        // The object name holds the row and the product id: Oil, moved up to row 1, is lq_1_3, and
        // Salt is lq_2_4.
        EXPECT_EQ(now.qty->objectName(), QStringLiteral("lq_%1_%2").arg(row).arg(line(row).product.id));
    }
    for (int old : {1, 2, 3}) EXPECT_TRUE(before[old].qty.isNull()) << old;
    EXPECT_EQ(view->rowText(1, 1)->text(), "Sunflower Oil 1L");
    EXPECT_EQ(view->entrySerial()->text(), "4");
}

TEST_F(PosLegacyViewTest, AFocusedCellKeepsItsRowWhenTheLineBeforeItGoes) {
    open({1, 2, 3});
    focusCell(view->cellEditor(1, kQty));
    press(Qt::Key_Delete);
    settle();
    ASSERT_EQ(c().bill().cart.size(), 2u);
    EXPECT_EQ(line(1).product.id, 3);
    // The editor has to be looked up again: the row was remade for Oil, and the focus was carried
    // over to the new quantity cell in the same place.
    EXPECT_EQ(QApplication::focusWidget(), view->cellEditor(1, kQty));
    EXPECT_EQ(view->selectedRow(), 1);
    // The last line removed from its own row: the focus goes up a row.
    press(Qt::Key_Delete);
    settle();
    ASSERT_EQ(c().bill().cart.size(), 1u);
    EXPECT_EQ(QApplication::focusWidget(), view->cellEditor(0, kQty));
}

// The row of the last line taken off may serve the next line in its place: it shows that
// line alone, as a row made for it would.
TEST_F(PosLegacyViewTest, TheLastLineTakenOffAndAnotherAddedShowsTheNewLineAlone) {
    open({1, 2});
    QLineEdit *qty = view->cellEditor(1, kQty);
    focusCell(qty);
    qty->selectAll();
    // Leaves traces on the row that may be kept: typed text, an undo history and the focus mark.
    // The checks below look for each of them after the row has been given to Oil.
    QTest::keyClicks(qty, "5");
    settle();
    ASSERT_EQ(line(1).qty, 5);
    ASSERT_EQ(view->cellFrame(1, kQty)->property("focused").toBool(), true);
    press(Qt::Key_Delete);
    settle();
    ASSERT_EQ(c().bill().cart.size(), 1u);

    view->itemField()->setFocus();
    settle();
    addLine(3);
    settle();
    ASSERT_EQ(view->rowCount(), 2);
    EXPECT_EQ(view->rowText(1, 0)->text(), "2");
    EXPECT_EQ(view->rowText(1, 1)->text(), "Sunflower Oil 1L");
    EXPECT_EQ(view->rowText(1, 9)->text(), "155.00");
    EXPECT_TRUE(view->rowWidget(1)->isVisible());
    QLineEdit *now = view->cellEditor(1, kQty);
    EXPECT_EQ(now->text(), "1");
    EXPECT_FALSE(now->isUndoAvailable()) << "the typing of the line taken off can be undone";
    EXPECT_EQ(now->objectName(), QStringLiteral("lq_1_3"));
    EXPECT_EQ(view->cellEditor(1, kPrice)->text(), "155.00");
    for (const QString &column : {kQty, kPrice, kPct, kAmt})
        EXPECT_FALSE(view->cellFrame(1, column)->property("focused").toBool()) << column.toStdString();

    // Its cells edit the new line.
    focusCell(now);
    now->selectAll();
    QTest::keyClicks(now, "3");
    settle();
    // The cells now write to row 1 of the bill, and the line in row 0 is left alone.
    EXPECT_EQ(line(1).qty, 3);
    EXPECT_EQ(line(0).qty, 1);
}

// A row kept from a line taken off, filled with another line, draws as a row made for it.
TEST_F(PosLegacyViewTest, AKeptRowDrawsAsARowMadeForItsLine) {
    open({1, 2, 3});
    QLineEdit *price = view->cellEditor(2, kPrice);
    focusCell(price);
    price->selectAll();
    // The edited price and the focused cell are what could still show once the row is filled with
    // Salt.
    QTest::keyClicks(price, "99");
    settle();
    c().editBill([](PosSaleModel &m) { return m.removeLine(2); });
    settle();
    addLine(4);
    settle();
    const QImage kept = picture();
    const QImage made = pictureOfFreshView({1, 2, 4});
    ASSERT_EQ(kept.size(), made.size());
    EXPECT_TRUE(kept == made) << "the kept row draws otherwise";
}

// Once the bill rests, the row for the next line is made ahead, hidden: the next line is
// shown in it, and it draws and edits as a row made for its line.
TEST_F(PosLegacyViewTest, TheRowForTheNextLineIsMadeAheadWhileTheBillRests) {
    open({1, 2});
    const int entryTop = view->itemCell()->mapTo(view.get(), QPoint()).y();
    // Counts row frames in the grid whether shown or hidden, while rowCount() counts those that
    // show a line. The difference between the two reveals a row made ahead.
    const auto rowFrames = [this] {
        return view->gridScroll()->widget()->findChildren<QWidget *>(QStringLiteral("legacyRow"),
                                                                     Qt::FindDirectChildrenOnly);
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return rowFrames().size() == 3; }, 5000)) << "no row was made ahead";
    settle();
    QWidget *ahead = nullptr;
    for (QWidget *w : rowFrames())
        if (w != view->rowWidget(0) && w != view->rowWidget(1)) ahead = w;
    ASSERT_NE(ahead, nullptr);
    EXPECT_FALSE(ahead->isVisible()) << "the row made ahead shows before its line";
    EXPECT_EQ(view->itemCell()->mapTo(view.get(), QPoint()).y(), entryTop) << "the row made ahead takes room";
    EXPECT_EQ(view->rowCount(), 2);

    addLine(3);
    settle();
    ASSERT_EQ(view->rowCount(), 3);
    EXPECT_EQ(view->rowWidget(2), ahead);
    EXPECT_TRUE(ahead->isVisible());
    EXPECT_EQ(view->itemCell()->mapTo(view.get(), QPoint()).y(), entryTop + PosLegacyView::kRowHeight)
        << "the entry row moves down by one row";
    EXPECT_EQ(view->rowText(2, 0)->text(), "3");
    EXPECT_EQ(view->rowText(2, 1)->text(), "Sunflower Oil 1L");
    EXPECT_EQ(view->cellEditor(2, kQty)->objectName(), QStringLiteral("lq_2_3"));
    EXPECT_EQ(view->cellEditor(2, kPrice)->text(), "155.00");
    // Taken while the new line is untouched, since the quantity is changed to 4 next and the
    // comparison at the end is with a fresh bill of the same three lines.
    const QImage ahead3 = picture();
    QLineEdit *qty = view->cellEditor(2, kQty);
    focusCell(qty);
    qty->selectAll();
    QTest::keyClicks(qty, "4");
    settle();
    EXPECT_EQ(line(2).qty, 4) << "its cells edit the new line";

    // A bill placed keeps the row of its first line for the next bill's first line.
    view->itemField()->setFocus();
    c().editBill([](PosSaleModel &m) {
        m.cart.clear();
        return true;
    });
    settle();
    ASSERT_EQ(view->rowCount(), 0);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            // Dropped rows remain children of the grid until their deferred delete is carried out,
            // so each poll sends those deletes before counting. The wait ends with a single frame
            // left that is not the former third row.
            QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            const auto frames = rowFrames();
            return frames.size() == 1 && frames.front() != ahead;
        },
        5000))
        << "no row waits for the first line";
    QWidget *first = rowFrames().front();
    addLine(2);
    settle();
    ASSERT_EQ(view->rowCount(), 1);
    EXPECT_EQ(view->rowWidget(0), first);
    EXPECT_EQ(view->rowText(0, 0)->text(), "1");
    EXPECT_EQ(view->rowText(0, 1)->text(), "Toor Dal 1kg");

    // Comes last because it replaces the view, and the row pointers gathered above go with the old
    // one.
    const QImage made = pictureOfFreshView({1, 2, 3});
    ASSERT_EQ(ahead3.size(), made.size());
    EXPECT_TRUE(ahead3 == made) << "the row made ahead draws otherwise";
}

} // namespace

} // namespace pos_legacy_view_test
