// The keyboard-first view's item field and its scan-focus lock, over a real sale
// controller, on the test's time: codes typed as a scanner types them, the suggestion
// list and its keys, and where the focus goes after a pick, a request and a dialog.
#include "features/store/pos/screen/pos_legacy_view_fixture.h"

#include <QDialog>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace pos_legacy_item_entry_test {

using namespace pos_sale_testing;

namespace {

class PosLegacyItemEntryTest : public PosLegacyViewFixture {
protected:
    // A "4006" and B "40061234" (one code begins the other); a three-letter code; a
    // custom code; and a name that holds another product's code.
    static std::vector<LocalProduct> entryCatalog() {
        std::vector<LocalProduct> out{product(1, "Apple Juice", "4006", std::nullopt, 12.5),
                                      product(2, "Banana Chips", "40061234", std::nullopt, 30),
                                      product(3, "Mix R12 Snack", "M77", std::nullopt, 15),
                                      product(4, "Rice 12", "R12", std::nullopt, 60),
                                      product(5, "Custard Powder", std::nullopt, "CUST", 45),
                                      product(6, "Jaggery", std::nullopt, std::nullopt, std::nullopt)};
        for (LocalProduct &p : out) p.unitName = "Pcs";
        return out;
    }
    PosLegacyView &openEntry() { return open({}, QSize(1280, 800), entryCatalog()); }
    QLineEdit *field() { return view->itemField(); }
    // Each key as the scanner sends it, `gapMs` apart on the test's time.
    void type(const QString &text, int gapMs = 3) {
        for (QChar ch : text) {
            QTest::keyClicks(field(), QString(ch));
            timers->advance(gapMs);
        }
    }
    void key(Qt::Key k) {
        QTest::keyClick(field(), k);
        timers->advance(0);
    }
    std::vector<int64_t> cartIds() {
        std::vector<int64_t> out;
        for (const CartLine &l : cart()) out.push_back(l.product.id);
        return out;
    }
    double qtyOf(int64_t id) {
        for (const CartLine &l : cart())
            if (l.product.id == id) return l.qty;
        return 0;
    }
};

TEST_F(PosLegacyItemEntryTest, AScanAddsTheProductWhoseCodeWasScanned) {
    openEntry();
    // B's code at 3 ms a key: A's code is on the way but the keys go on.
    type("40061234");
    timers->advance(PosLegacyView::kTypedPickIdleMs);
    EXPECT_EQ(cartIds(), (std::vector<int64_t>{2}));
    EXPECT_EQ(field()->text(), "");
    // The scanner's closing Enter finds the field empty.
    key(Qt::Key_Return);
    EXPECT_EQ(qtyOf(2), 1);

    // A's code and a pause: A.
    timers->advance(1000);
    type("4006");
    EXPECT_EQ(qtyOf(1), 0) << "taken before the keys paused";
    timers->advance(PosLegacyView::kTypedPickIdleMs);
    EXPECT_EQ(qtyOf(1), 1);
    EXPECT_EQ(field()->text(), "");

    // A's code then Enter at once: A once, the field empty.
    timers->advance(1000);
    type("4006", 1);
    key(Qt::Key_Return);
    EXPECT_EQ(qtyOf(1), 2);
    EXPECT_EQ(field()->text(), "");
    timers->advance(1000);
    EXPECT_EQ(qtyOf(1), 2);
    EXPECT_EQ(qtyOf(2), 1);
}

TEST_F(PosLegacyItemEntryTest, ShortCodesWaitForEnterAndRepeatsWithinTheWindowAreDropped) {
    openEntry();
    // A custom code of four characters is taken like a code.
    type("cust");
    timers->advance(PosLegacyView::kTypedPickIdleMs);
    EXPECT_EQ(cartIds(), (std::vector<int64_t>{5}));
    EXPECT_EQ(field()->text(), "");

    // Three characters are not: the list shows, and Enter adds its highlighted entry,
    // the first product holding the text (a name here), not the one with that code.
    timers->advance(1000);
    type("r12");
    timers->advance(500);
    EXPECT_EQ(cart().size(), 1u);
    ASSERT_TRUE(view->suggestionsShown());
    EXPECT_EQ(view->itemSuggestions().front().id, 3);
    key(Qt::Key_Return);
    EXPECT_EQ(qtyOf(3), 1);
    EXPECT_EQ(qtyOf(4), 0);

    // The same code twice within 180 ms: once; 200 ms apart: twice.
    timers->advance(1000);
    type("4006", 0);
    key(Qt::Key_Return);
    timers->advance(100);
    type("4006", 0);
    key(Qt::Key_Return);
    EXPECT_EQ(qtyOf(1), 1);
    EXPECT_EQ(field()->text(), "") << "a dropped repeat leaves the field empty";
    timers->advance(100);  // 200 ms after the one taken
    type("4006", 0);
    key(Qt::Key_Return);
    EXPECT_EQ(qtyOf(1), 2);
}

// A scanner's double read: the repeat is dropped and takes its digits with it, so the
// next scan is read alone and not glued onto them.
TEST_F(PosLegacyItemEntryTest, ADoubleReadLeavesTheFieldEmptyForTheNextScan) {
    openEntry();
    type("4006", 1);
    key(Qt::Key_Return);
    timers->advance(60);
    type("4006", 1);  // the repeat, within 180 ms of the first
    key(Qt::Key_Return);
    EXPECT_EQ(qtyOf(1), 1);
    EXPECT_EQ(field()->text(), "");
    EXPECT_FALSE(view->suggestionsShown());
    EXPECT_EQ(fakes.beeps->errors, 0);

    timers->advance(400);
    type("40061234", 1);
    key(Qt::Key_Return);
    EXPECT_EQ(cartIds(), (std::vector<int64_t>{1, 2}));
    EXPECT_EQ(field()->text(), "");
}

// A code that matches nothing is said as the standard layout says it, with the error
// beep, and stays selected: the next scan replaces it instead of being glued on.
TEST_F(PosLegacyItemEntryTest, AnUnknownCodeIsNotFoundAndTheNextScanReplacesIt) {
    openEntry();
    type("8900007000046", 1);
    key(Qt::Key_Return);
    EXPECT_TRUE(cart().empty());
    EXPECT_EQ(fakes.beeps->errors, 1);
    ASSERT_FALSE(fakes.messages->bars.empty());
    EXPECT_EQ(fakes.messages->bars.back(),
              (PosSnackBar{"Item not found: \"8900007000046\"", PosSnackTone::red, std::chrono::milliseconds(2000)}));
    EXPECT_EQ(field()->text(), "8900007000046");
    EXPECT_EQ(field()->selectedText(), "8900007000046");
    EXPECT_TRUE(field()->hasFocus());
    // The focus steps that follow keep the selection.
    timers->advance(1000);
    EXPECT_EQ(field()->selectedText(), "8900007000046");

    // The next scan replaces the text and is found.
    type("40061234", 1);
    key(Qt::Key_Return);
    EXPECT_EQ(cartIds(), (std::vector<int64_t>{2}));
    EXPECT_EQ(field()->text(), "");
    EXPECT_EQ(fakes.beeps->errors, 1);
}

TEST_F(PosLegacyItemEntryTest, SuggestionListKeys) {
    openEntry();
    type("a", 0);  // Apple, Banana, Snack, Custard, Jaggery
    ASSERT_TRUE(view->suggestionsShown());
    const int last = int(view->itemSuggestions().size()) - 1;
    ASSERT_GE(last, 2);
    key(Qt::Key_Up);
    EXPECT_EQ(view->suggestionIndex(), 0);
    for (int i = 0; i < last + 3; ++i) key(Qt::Key_Down);
    EXPECT_EQ(view->suggestionIndex(), last);
    EXPECT_EQ(view->suggestionEntry(last)->property("highlighted").toBool(), true);
    EXPECT_EQ(view->suggestionEntry(0)->property("highlighted").toBool(), false);
    // Left and Right move the caret while the list is shown.
    key(Qt::Key_Left);
    EXPECT_EQ(QApplication::focusWidget(), field());

    // Esc closes the list and keeps the text; Enter then submits it by the rules: an
    // exact code of any length, or an exact name.
    field()->setText("r12");
    key(Qt::Key_Escape);
    EXPECT_FALSE(view->suggestionsShown());
    EXPECT_FALSE(view->suggestionPanel()->isVisible());
    EXPECT_EQ(field()->text(), "r12");
    key(Qt::Key_Return);
    EXPECT_EQ(cartIds(), (std::vector<int64_t>{4}));

    timers->advance(1000);
    type(" JAGGERY ", 0);
    key(Qt::Key_Escape);
    key(Qt::Key_Return);
    EXPECT_EQ(cartIds(), (std::vector<int64_t>{4, 6}));

    // Matching nothing with the list closed: the error beep, and the text stays selected.
    const int beeps = fakes.beeps->errors;
    type("zzz", 0);
    EXPECT_FALSE(view->suggestionsShown());
    key(Qt::Key_Return);
    EXPECT_EQ(cart().size(), 2u);
    EXPECT_EQ(field()->text(), "zzz");
    EXPECT_EQ(field()->selectedText(), "zzz");
    EXPECT_EQ(fakes.beeps->errors, beeps + 1);
}

TEST_F(PosLegacyItemEntryTest, TheSuggestionListShowsTwelveAtMostTakesNoFocusAndATapPicks) {
    std::vector<LocalProduct> many;
    for (int i = 1; i <= 20; ++i)
        many.push_back(product(i, "Tea " + std::to_string(i), i == 2 ? std::optional<std::string>() : "T" + std::to_string(i),
                               std::nullopt, i == 2 ? std::optional<double>() : std::optional<double>(i * 10.25)));
    open({}, QSize(1280, 800), many);
    type("tea", 0);
    ASSERT_EQ(view->itemSuggestions().size(), size_t(PosLegacyView::kMaxSuggestions));
    EXPECT_EQ(view->itemSuggestions().front().id, 1);
    EXPECT_LE(view->suggestionPanel()->height(), PosLegacyView::kSuggestionListMaxHeight);
    EXPECT_GT(view->suggestionScroll()->verticalScrollBar()->maximum(), 0) << "scrolls beyond";
    const auto texts = [&](int i) {
        QStringList out;
        for (QLabel *l : view->suggestionEntry(i)->findChildren<QLabel *>()) out << l->text();
        return out;
    };
    EXPECT_EQ(texts(0), (QStringList{"Tea 1", "SKU: T1 · ₹10.25"}));
    EXPECT_EQ(texts(1), (QStringList{"Tea 2", "SKU: -- · ₹0.00"}));
    // Directly under the entry row, inside the grid's scrolling list.
    EXPECT_TRUE(view->gridScroll()->widget()->isAncestorOf(view->suggestionPanel()));
    for (QWidget *w : view->suggestionPanel()->findChildren<QWidget *>())
        EXPECT_EQ(w->focusPolicy(), Qt::NoFocus) << w->objectName().toStdString();

    QWidget *third = view->suggestionEntry(2);
    view->suggestionScroll()->ensureWidgetVisible(third);
    timers->advance(0);
    QTest::mouseClick(third, Qt::LeftButton);
    timers->advance(0);
    EXPECT_EQ(cartIds(), (std::vector<int64_t>{3}));
    EXPECT_EQ(QApplication::focusWidget(), field());
    EXPECT_FALSE(view->suggestionsShown());
}

TEST_F(PosLegacyItemEntryTest, RightAnywhereInTheFieldMovesOnAndReleasesTheLock) {
    openEntry();
    type("ap", 0);
    key(Qt::Key_Escape);
    view->setScanFocusGeneration(c().scanFocusGeneration() + 1);
    timers->advance(0);
    ASSERT_TRUE(view->scanFocusLocked());
    field()->setCursorPosition(1);
    key(Qt::Key_Right);
    EXPECT_NE(QApplication::focusWidget(), field());
    EXPECT_EQ(field()->text(), "ap");
    EXPECT_FALSE(view->scanFocusLocked());
    EXPECT_FALSE(view->focusListenerAttached());
    timers->advance(1000);
    EXPECT_NE(QApplication::focusWidget(), field()) << "the steps of the schedule do nothing after a release";
}

TEST_F(PosLegacyItemEntryTest, AfterAPickTheFocusComesBackUnlessACellIsClicked) {
    openEntry();
    type("4006", 0);
    key(Qt::Key_Return);
    ASSERT_EQ(view->rowCount(), 1);
    ASSERT_TRUE(view->scanFocusLocked());
    EXPECT_TRUE(view->focusListenerAttached());
    EXPECT_EQ(view->focusedCell(), "item");
    EXPECT_EQ(view->selectedRow(), 1) << "the blank row";

    // Tab: straight back.
    QTest::keyClick(field(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), field());
    timers->advance(0);
    EXPECT_EQ(QApplication::focusWidget(), field());
    // A cell focused by the program: back too, and not marked.
    view->cellEditor(0, "price")->setFocus(Qt::OtherFocusReason);
    timers->advance(0);
    EXPECT_EQ(QApplication::focusWidget(), field());
    EXPECT_EQ(view->focusedCell(), "item");

    // A click into the Qty cell keeps its focus: the press releases the lock first.
    QLineEdit *qty = view->cellEditor(0, "qty");
    QTest::mouseClick(qty, Qt::LeftButton);
    timers->advance(1000);
    EXPECT_EQ(QApplication::focusWidget(), qty);
    EXPECT_EQ(view->focusedCell(), "qty");
    EXPECT_FALSE(view->scanFocusLocked());

    // A new request of the page sets the lock again and focuses the item field.
    c().focusBarcodeScan();
    timers->advance(30);
    EXPECT_EQ(QApplication::focusWidget(), field());
    EXPECT_EQ(view->focusedCell(), "item");
    EXPECT_EQ(view->selectedRow(), 1);
    EXPECT_TRUE(view->itemCell()->property("focused").toBool());
}

TEST_F(PosLegacyItemEntryTest, ADialogOpenedMeanwhileKeepsItsFocus) {
    openEntry();
    c().focusBarcodeScan();
    timers->advance(10);
    ASSERT_TRUE(view->scanFocusLocked());
    QDialog dialog(view.get());
    dialog.setWindowModality(Qt::ApplicationModal);
    auto *dialogField = new QLineEdit(&dialog);
    (new QVBoxLayout(&dialog))->addWidget(dialogField);
    dialog.show();
    dialog.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    dialogField->setFocus();
    timers->advance(2000);
    EXPECT_EQ(QApplication::focusWidget(), dialogField);
    EXPECT_TRUE(view->scanFocusLocked()) << "never found the field focused";
    // Closed: the next request brings the focus home.
    dialog.close();
    view->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    c().focusBarcodeScan();
    timers->advance(2000);
    EXPECT_EQ(QApplication::focusWidget(), field());
    EXPECT_FALSE(view->scanFocusLocked());
}

TEST_F(PosLegacyItemEntryTest, AScheduleReleasesTheLockAfterItsDelayOnceTheFieldIsFocused) {
    // The first schedule of the view: set before it listens, then released at 750 ms.
    releaseLockOnOpen = false;
    openEntry();
    EXPECT_TRUE(view->scanFocusLocked());
    EXPECT_EQ(QApplication::focusWidget(), field()) << "the frames' steps";
    timers->advance(PosLegacyView::kScanFocusDelayMs + PosLegacyView::kReleaseCheckAfterMs - 1);
    EXPECT_TRUE(view->scanFocusLocked());
    timers->advance(1);
    EXPECT_FALSE(view->scanFocusLocked());
    EXPECT_FALSE(view->focusListenerAttached());

    // F1 from a cell: 600 ms again, so released at 750.
    c().addProductToCart(c().products()[0]);
    timers->advance(2000);
    QTest::mouseClick(view->cellEditor(0, "qty"), Qt::LeftButton);
    timers->advance(0);
    ASSERT_NE(QApplication::focusWidget(), field());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F1);
    EXPECT_EQ(QApplication::focusWidget(), field());
    EXPECT_TRUE(view->scanFocusLocked());
    timers->advance(0);  // the schedule's two frames
    timers->advance(749);
    EXPECT_TRUE(view->scanFocusLocked());
    timers->advance(1);
    EXPECT_FALSE(view->scanFocusLocked());

    // While the field cannot be focused the lock stays set.
    c().focusBarcodeScan();
    timers->advance(0);
    field()->setEnabled(false);
    timers->advance(2000);
    EXPECT_TRUE(view->scanFocusLocked());
    field()->setEnabled(true);
    timers->advance(0);
}

} // namespace

} // namespace pos_legacy_item_entry_test
