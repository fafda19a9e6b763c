// The table maker's page frame driven through its real widgets: loads and their guard,
// the toolbar, the menus, the Page View chooser, the header, paging and the table's model.
#include "core/widgets/table/table_maker_frame.h"
#include "core/widgets/pickers/pos_dropdown.h"
#include "core/widgets/table/table_maker_fixture.h"
#include "core/widgets/table/table_maker_menu.h"
#include "support/await.h"
#include "support/test_env.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QCheckBox>
#include <QCoroFuture>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPromise>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <stdexcept>

namespace table_maker_frame_test {

using namespace table_maker;
using table_maker_fixture::Product;
using testing_support::pollUntil;

namespace {

// What the page's read gives, and a gate a test opens when a read is to end.
struct Reads {
    // Counts reads as they start, including those still held at a gate.
    int calls = 0;
    std::vector<Product> next = table_maker_fixture::products(26);
    // When set, the read throws this text in place of returning rows. It stays set for later reads
    // until a test resets it.
    std::optional<std::string> failure;
    std::vector<std::shared_ptr<QPromise<void>>> gates;  // taken in order by the reads
};

// The shared pointer is taken by value, so the coroutine keeps its own hold on the Reads while
// suspended. A reference could dangle once the page and its reader are gone, a case one test
// brings about on purpose.
QCoro::Task<std::vector<Product>> readProducts(std::shared_ptr<Reads> reads) {
    ++reads->calls;
    std::shared_ptr<QPromise<void>> gate;
    // Each read takes the front gate off the list, so gates match reads in starting order. With
    // none queued, the read goes on without waiting.
    if (!reads->gates.empty()) {
        gate = reads->gates.front();
        reads->gates.erase(reads->gates.begin());
    }
    // What the read returns is decided when it starts.
    std::vector<Product> rows = reads->next;
    // Copied before the wait, like the rows, so a test can change the settings for the next read
    // while this one is still held.
    const std::optional<std::string> failure = reads->failure;
    if (gate) co_await gate->future();
    if (failure) throw std::runtime_error(*failure);
    co_return rows;
}

// Returns a promise already in its running state; a read that awaits its future stays suspended
// until the test calls finish(). The test keeps a copy of the pointer, as readProducts takes the
// other one off the list.
std::shared_ptr<QPromise<void>> gate() {
    auto p = std::make_shared<QPromise<void>>();
    p->start();
    return p;
}

class TableMakerFrameTest : public ::testing::Test {
protected:
    // Builds the page but does not start it, so a test can look at the state before the first load
    // or attach something first.
    void SetUp() override {
        root = new QWidget;
        root->resize(1280, 800);
        auto *column = new QVBoxLayout(root);
        column->setContentsMargins(0, 0, 0, 0);
        state = table_maker_fixture::productState();
        // Set before the frame is built, as the saved column choice is kept per store.
        state->setStoreId(42);
        frame = new TableMakerFrame(state, root);
        column->addWidget(frame);
        // A local copy lets the lambda hold the Reads themselves and not the fixture through this.
        auto r = reads;
        frame->setReader<Product>([r] { return readProducts(r); });
        root->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(root));
    }
    void TearDown() override {
        // Deletes the frame as well, as its child. A test that has already deleted the frame is
        // fine, since a destroyed widget takes itself off its parent's list. Events still queued
        // then run while the members below are alive.
        delete root;
        QCoreApplication::processEvents();
    }

    // Starts the first load and runs the event loop until it ends, whether it gave rows or an
    // error.
    void startAndWait() {
        frame->start();
        ASSERT_TRUE(pollUntil([&] { return !state->loading(); }));
    }
    // Searches from root and not from the frame, because the Page View overlay covers the whole
    // root. Gives nullptr when nothing has that name and type.
    template <typename T = QWidget> T *child(const char *name) const {
        return root->findChild<T *>(QString::fromLatin1(name));
    }
    QString text(const char *name) const {
        auto *l = child<QLabel>(name);
        return l ? l->text() : QStringLiteral("<missing>");
    }
    QWidget *shownBody() const { return child<QStackedWidget>("TableMakerBody")->currentWidget(); }
    // Choice menus are top-level windows, so child() is not used for them. Only a visible one
    // counts: a closed menu that still exists gives nullptr.
    TableMakerChoiceMenu *openMenu(const char *name) {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->objectName() == QLatin1String(name) && w->isVisible()) return qobject_cast<TableMakerChoiceMenu *>(w);
        return nullptr;
    }
    // Finds the section by its label, since the model's header data carries labels and not keys,
    // and clicks its centre. The key must exist in the config, as column(key) is dereferenced; a
    // column that exists but is hidden ends in the failure below.
    void clickHeader(const QString &key) {
        auto *header = frame->table()->horizontalHeader();
        for (int i = 0; i < frame->tableModel()->columnCount(); ++i) {
            if (frame->tableModel()->headerData(i, Qt::Horizontal).toString() != state->column(key)->label) continue;
            const int x = header->sectionViewportPosition(i) + header->sectionSize(i) / 2;
            QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(x, header->height() / 2));
            return;
        }
        ADD_FAILURE() << "no header for " << key.toStdString();
    }
    // A click on a Page View row's tick box.
    void tick(const char *key) {
        auto *box = child<QCheckBox>((QByteArray("TableMakerPageViewRow_") + key).constData());
        ASSERT_TRUE(box) << key;
        // Clicks near the left edge, where the tick is. A check box reacts on its tick and label,
        // so the centre of a wide row with a short label could miss.
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
    }
    // Labels in shown order, with the Action column last.
    QStringList headerLabels() const {
        QStringList out;
        for (int i = 0; i < frame->tableModel()->columnCount(); ++i)
            out << frame->tableModel()->headerData(i, Qt::Horizontal).toString();
        return out;
    }

    // Declared first so that it is built before the other members and destroyed after them.
    testing_support::TestEnv env;
    std::shared_ptr<Reads> reads = std::make_shared<Reads>();
    std::shared_ptr<TableMaker<Product>> state;
    // Owns the frame through the widget tree. A test that deletes the frame sets the pointer below
    // to nullptr.
    QWidget *root = nullptr;
    TableMakerFrame *frame = nullptr;
};

} // namespace

TEST_F(TableMakerFrameTest, ASpinnerUntilTheFirstLoadThenTheTableCountAndFooter) {
    // The spinner sits inside a page of the stack, so the stack's current widget is compared with
    // the spinner's parent.
    EXPECT_EQ(shownBody(), child("TableMakerSpinner")->parentWidget());
    EXPECT_EQ(reads->calls, 0) << "the first load waits for the first frame";
    startAndWait();
    EXPECT_EQ(reads->calls, 1);
    EXPECT_EQ(shownBody(), frame->table());
    EXPECT_EQ(text("TableMakerTitle"), "List All Products");
    EXPECT_EQ(text("TableMakerStatus"), "26 product(s) on this device");
    EXPECT_EQ(text("TableMakerShowing"), "Showing 1 to 25 of 26 entries");
    EXPECT_EQ(text("TableMakerPageText"), "Page 1 / 2");
    EXPECT_EQ(text("TableMakerSearchCaption"), "Search In Product Name");
    EXPECT_EQ(child<QLineEdit>("TableMakerSearchField")->placeholderText(), "Search..");
    EXPECT_EQ(frame->tableModel()->rowCount(), 25);
    EXPECT_EQ(headerLabels().join(','),
              "Image,Product ID,Product Name,SKU,Category,Brand,Price,Stock,Status,Action");
    // Newest first: the default sort.
    EXPECT_EQ(frame->tableModel()->index(0, 1).data().toString(), "14");

    QTest::mouseClick(child<QToolButton>("TableMakerReload"), Qt::LeftButton);
    // Waiting for loading() alone could pass on the state left by the first load, so the call
    // count has to reach 2 as well.
    ASSERT_TRUE(pollUntil([&] { return reads->calls == 2 && !state->loading(); }));
}

TEST_F(TableMakerFrameTest, AFailedLoadShowsItsTextAndKeepsThePreviousCount) {
    startAndWait();
    reads->failure = "The local catalog could not be read";
    // The gate holds the read open, so the spinner can be checked before the failure arrives.
    auto g = gate();
    reads->gates.push_back(g);
    frame->reload();
    EXPECT_EQ(shownBody(), child("TableMakerSpinner")->parentWidget());
    g->finish();
    ASSERT_TRUE(pollUntil([&] { return !state->loading(); }));
    EXPECT_EQ(shownBody(), child("TableMakerError"));
    EXPECT_EQ(text("TableMakerError"), "The local catalog could not be read");
    EXPECT_EQ(text("TableMakerStatus"), "26 product(s) on this device");

    // The failure has to be cleared first, or the next read would copy it and throw again.
    reads->failure.reset();
    reads->next = {};
    frame->reload();
    ASSERT_TRUE(pollUntil([&] { return shownBody() == child("TableMakerEmpty"); }));
    EXPECT_EQ(text("TableMakerEmpty"), "No matching records found");
    EXPECT_EQ(text("TableMakerStatus"), "0 product(s) on this device");
    // With no records the range starts at 0 and not 1, yet there is still one page, so both paging
    // buttons are disabled.
    EXPECT_EQ(text("TableMakerShowing"), "Showing 0 to 0 of 0 entries");
    EXPECT_EQ(text("TableMakerPageText"), "Page 1 / 1");
    EXPECT_FALSE(child("TableMakerPrevious")->isEnabled());
    EXPECT_FALSE(child("TableMakerNext")->isEnabled());
}

TEST_F(TableMakerFrameTest, ALoadThatEndsAfterThePageIsGoneTouchesNothing) {
    startAndWait();
    reads->next = table_maker_fixture::products(3);
    auto g = gate();
    reads->gates.push_back(g);
    frame->reload();
    ASSERT_TRUE(state->loading());
    // Holds the state past the frame's life, so it can be inspected once the read has ended.
    std::shared_ptr<TableMakerState> kept = frame->sharedState();
    delete frame;
    frame = nullptr;
    g->finish();
    QCoreApplication::processEvents();
    // Gives the resumed read time to run its course. If its end still reached the state, the count
    // would go from 26 to 3 and loading would turn false.
    testing_support::spinFor(std::chrono::milliseconds(20));
    EXPECT_EQ(kept->recordCount(), 26);
    EXPECT_TRUE(kept->loading()) << "nothing after the read ran";
}

TEST_F(TableMakerFrameTest, OverlappingLoadsLeaveTheOneThatEndedLast) {
    startAndWait();
    auto first = gate();
    auto second = gate();
    // The first reload takes the first gate and 3 rows, the second takes the other gate and 5
    // rows, because each read copies its rows as it starts.
    reads->gates = {first, second};
    reads->next = table_maker_fixture::products(3);
    frame->reload();
    reads->next = table_maker_fixture::products(5);
    frame->reload();
    // The newer read ends first and shows 5 rows; the older one then ends and replaces them with
    // 3. The order of ending decides, not the order of asking.
    second->finish();
    ASSERT_TRUE(pollUntil([&] { return state->recordCount() == 5; }));
    first->finish();
    ASSERT_TRUE(pollUntil([&] { return state->recordCount() == 3; }));
    EXPECT_EQ(text("TableMakerStatus"), "3 product(s) on this device");
}

TEST_F(TableMakerFrameTest, TheModelStaysConsistentThroughEveryChange) {
    // Attached before the first load so that it watches every later insert, removal and reset. In
    // Fatal mode a broken model rule aborts the run at the change that caused it.
    QAbstractItemModelTester tester(frame->tableModel(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    startAndWait();
    auto *field = child<QLineEdit>("TableMakerSearchField");
    QTest::keyClicks(field, "pack");
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(frame->tableModel()->rowCount(), 16);
    clickHeader("Price");
    frame->openPageViewMenu();
    tick("Local_Name");
    tick("Image");
    frame->closePageViewMenu();
    // Nine default columns, plus Local_Name, minus Image, plus Action makes 10.
    EXPECT_EQ(frame->tableModel()->columnCount(), 10);
    // Entry 0 is a page size of 10. Emitting the signal directly skips opening the dropdown. The
    // 16 matches then split into pages of 10 and 6.
    emit child<PosDropdownCore>("TableMakerPageSize")->activated(0);
    EXPECT_EQ(frame->tableModel()->rowCount(), 10);
    QTest::mouseClick(child<QToolButton>("TableMakerNext"), Qt::LeftButton);
    EXPECT_EQ(frame->tableModel()->rowCount(), 6);
    reads->next = {};
    frame->reload();
    ASSERT_TRUE(pollUntil([&] { return !state->loading(); }));
    EXPECT_EQ(frame->tableModel()->rowCount(), 0);
}

TEST_F(TableMakerFrameTest, TypingAloneChangesNothingEnterAndTheSearchButtonApply) {
    startAndWait();
    auto *field = child<QLineEdit>("TableMakerSearchField");
    QTest::keyClicks(field, "tea");
    EXPECT_EQ(text("TableMakerShowing"), "Showing 1 to 25 of 26 entries");
    QTest::keyClick(field, Qt::Key_Return);
    // "Green Tea" is the third of ten repeating names, so products 3, 13 and 23 match, whatever
    // the case of the letters.
    EXPECT_EQ(text("TableMakerShowing"), "Showing 1 to 3 of 3 entries");
    field->clear();
    // A search of spaces alone counts as no search, and all 26 rows come back.
    QTest::keyClicks(field, "   ");
    QTest::mouseClick(child<QToolButton>("TableMakerSearch"), Qt::LeftButton);
    EXPECT_EQ(text("TableMakerShowing"), "Showing 1 to 25 of 26 entries");
}

TEST_F(TableMakerFrameTest, HeaderClicksSortOrderableColumnsOnlyAndKeepThePage) {
    startAndWait();
    // Page 2 holds a single row, the 26th in sort order. That makes the sort visible without
    // leaving the page: ascending by id it is product 26, descending it is product 1.
    QTest::mouseClick(child<QToolButton>("TableMakerNext"), Qt::LeftButton);
    EXPECT_EQ(text("TableMakerShowing"), "Showing 26 to 26 of 26 entries");
    EXPECT_TRUE(child("TableMakerPrevious")->isEnabled());
    EXPECT_FALSE(child("TableMakerNext")->isEnabled());
    clickHeader("Product_ID");
    EXPECT_EQ(state->sortColumn(), "Product_ID");
    EXPECT_EQ(state->sortDirection(), "A");
    EXPECT_EQ(state->page(), 2);
    EXPECT_EQ(frame->tableModel()->index(0, 1).data().toString(), "26");
    clickHeader("Product_ID");
    EXPECT_EQ(state->sortDirection(), "D");
    EXPECT_EQ(frame->tableModel()->index(0, 1).data().toString(), "1");
    // Image is not orderable, so the click must leave both the column and the direction as they
    // were.
    clickHeader("Image");
    EXPECT_EQ(state->sortColumn(), "Product_ID");
    EXPECT_EQ(state->sortDirection(), "D");
    // Entry 1 is 25, the size already in use.
    emit child<PosDropdownCore>("TableMakerPageSize")->activated(1);
    EXPECT_EQ(state->page(), 1) << "choosing the current size goes to page 1";
}

TEST_F(TableMakerFrameTest, TheSearchInAndOperatorMenusShowTheirCaptionAndTheCurrentChoice) {
    startAndWait();
    // The search starts in Product Name, where nothing contains "42-1". The text stays in the
    // field, so changing the column alone is enough to bring up matches.
    QTest::keyClicks(child<QLineEdit>("TableMakerSearchField"), "42-1");
    QTest::keyClick(child<QLineEdit>("TableMakerSearchField"), Qt::Key_Return);
    EXPECT_EQ(text("TableMakerShowing"), "Showing 0 to 0 of 0 entries");

    QTest::mouseClick(child<QToolButton>("TableMakerSearchIn"), Qt::LeftButton);
    TableMakerChoiceMenu *menu = openMenu("TableMakerSearchInMenu");
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->caption(), "Search in ..");
    ASSERT_EQ(menu->entries().size(), 11u);
    EXPECT_EQ(menu->entries()[3].label, "SKU");
    EXPECT_EQ(menu->current(), 0);
    // The expected corner in screen coordinates, the bottom left of the button, because the menu
    // is a window of its own.
    const QPoint below = child("TableMakerSearchIn")->mapToGlobal(QPoint(0, child("TableMakerSearchIn")->height()));
    EXPECT_EQ(menu->geometry().topLeft(), below + QPoint(0, TableMakerChoiceMenu::kGap));
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->entryRect(3).center());
    EXPECT_FALSE(openMenu("TableMakerSearchInMenu"));
    EXPECT_EQ(text("TableMakerSearchCaption"), "Search In SKU");
    // "42-1" is part of 42-1 itself and of 42-10 to 42-19, eleven in all.
    EXPECT_EQ(text("TableMakerShowing"), "Showing 1 to 11 of 11 entries") << "re-filtered at once";

    QTest::mouseClick(child<QToolButton>("TableMakerOperator"), Qt::LeftButton);
    menu = openMenu("TableMakerOperatorMenu");
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->caption(), "Select Operators ..");
    QStringList labels;
    for (const auto &e : menu->entries()) labels << e.label;
    EXPECT_EQ(labels.join(','), "Like,Equals,Not Equals,Greater Than,Less Than,Greater Than Or Equal To,"
                                "Less Than Or Equal To");
    EXPECT_EQ(menu->current(), 0);
    // One step down from Like, the current entry, lands on Equals. Only product 1 has exactly
    // "42-1" as its SKU text, so one row is left.
    QTest::keyClick(menu, Qt::Key_Down);
    QTest::keyClick(menu, Qt::Key_Return);
    EXPECT_EQ(state->operatorKey(), "equals");
    EXPECT_EQ(text("TableMakerShowing"), "Showing 1 to 1 of 1 entries");

    QTest::mouseClick(child<QToolButton>("TableMakerOperator"), Qt::LeftButton);
    menu = openMenu("TableMakerOperatorMenu");
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->current(), 1);
    // Escape closes the menu without choosing, so the operator stays on Equals.
    QTest::keyClick(menu, Qt::Key_Escape);
    EXPECT_FALSE(openMenu("TableMakerOperatorMenu"));
    EXPECT_EQ(state->operatorKey(), "equals");
}

TEST_F(TableMakerFrameTest, PageViewOpensUnderItsButtonTogglesSavesAndClosesOutside) {
    startAndWait();
    auto *button = child<QToolButton>("TableMakerPageView");
    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_TRUE(frame->pageViewMenuOpen());
    auto *overlay = child("TableMakerPageViewOverlay");
    auto *panel = child("TableMakerPageViewPanel");
    ASSERT_TRUE(overlay && panel);
    EXPECT_EQ(overlay->geometry(), root->rect());
    // Mapped into root's coordinates, since the overlay fills root and the panel is placed within
    // it.
    const QPoint at = button->mapTo(root, QPoint(0, 0));
    EXPECT_EQ(panel->x(), at.x());
    EXPECT_EQ(panel->y(), at.y() + button->height() + 2);
    EXPECT_EQ(panel->width(), 220);
    EXPECT_EQ(text("TableMakerPageViewTitle"), "Page View");
    // One tick for each configured column, hidden ones included; Action is not among them.
    EXPECT_EQ(panel->findChildren<QCheckBox *>().size(), 13);
    EXPECT_FALSE(child<QCheckBox>("TableMakerPageViewRow_Created_At")->isChecked());

    tick("Created_At");
    EXPECT_TRUE(headerLabels().contains("Created / Updated"));
    EXPECT_TRUE(frame->pageViewMenuOpen()) << "the menu stays open while ticking";
    const auto saved = platform::Registry::preferences().getStringList("products_pageview_cols_42");
    ASSERT_TRUE(saved);
    // Created_At is also the last column in the config, so it comes last whether the list is kept
    // in column order or in ticking order.
    EXPECT_EQ(saved->back(), "Created_At");

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_TRUE(panel->isAncestorOf(QApplication::focusWidget())) << "Tab stays among the ticks";

    // The bottom right corner is far from the 220 wide panel, so the click lands on the bare
    // overlay.
    QTest::mouseClick(overlay, Qt::LeftButton, {}, QPoint(root->width() - 10, root->height() - 10));
    EXPECT_FALSE(frame->pageViewMenuOpen());

    // A new page for the store opens with the saved choice.
    auto again = table_maker_fixture::productState();
    // The same store id leads to the same saved key. The column is hidden by default, so seeing it
    // here shows that the choice was read back.
    again->setStoreId(42);
    again->loadPageViewPrefs();
    EXPECT_TRUE(again->colVisible("Created_At"));
}

TEST_F(TableMakerFrameTest, EscClosesPageViewAndDisposalRemovesIt) {
    startAndWait();
    frame->openPageViewMenu();
    ASSERT_TRUE(frame->pageViewMenuOpen());
    // A QPointer turns null when its widget is destroyed, which tells a deleted overlay from a
    // hidden one.
    QPointer<QWidget> closed = child("TableMakerPageViewOverlay");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_FALSE(frame->pageViewMenuOpen());
    // Deferred deletes wait for control to return to an event loop, which does not happen inside a
    // test body, so they are sent by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(closed) << "a closed menu is removed, not only hidden";

    frame->openPageViewMenu();
    QPointer<QWidget> overlay = child("TableMakerPageViewOverlay");
    ASSERT_TRUE(overlay);
    // No deferred pass follows this time: the overlay must be gone by the time the delete returns.
    delete frame;
    frame = nullptr;
    EXPECT_FALSE(overlay) << "closed with the page";
}

TEST_F(TableMakerFrameTest, CellsAreTheirNaturalWidthTimesTheScale) {
    startAndWait();
    // Takes the sum of the natural widths and works out the scale from the live viewport width. A
    // viewport of 1260 over 1008 would give 1.25; the limits are 0.62 and 1.35.
    const auto check = [&](double natural) {
        const double available = frame->table()->viewport()->width();
        const double f = std::clamp(available / natural, 0.62, 1.35);
        EXPECT_DOUBLE_EQ(frame->currentScale().factor, f);
        auto *header = frame->table()->horizontalHeader();
        const auto shown = state->shownColumns();
        for (int i = 0; i < int(shown.size()); ++i)
            EXPECT_NEAR(header->sectionSize(i), shown[size_t(i)]->width * f, 1.0) << shown[size_t(i)]->key.toStdString();
        EXPECT_NEAR(header->sectionSize(int(shown.size())), 168 * f, 1.0);
    };
    check(1008);
    for (const auto &c : state->config().columns) state->toggleColumn(c.key, true);
    // The columns were switched on in the state directly, past the frame's own widgets, so the
    // frame has to be told to lay itself out again.
    frame->rebuild();
    check(1408);
    // 700 over 1408 is below 0.5, so the lower limit of 0.62 applies and the columns together are
    // wider than the window.
    root->resize(700, 800);
    QCoreApplication::processEvents();
    check(1408);
    EXPECT_DOUBLE_EQ(frame->currentScale().factor, 0.62);
    EXPECT_EQ(frame->table()->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff) << "rows never scroll sideways";
}

TEST_F(TableMakerFrameTest, RowsATallerWindowBringsIntoViewHaveTheirActions) {
    // Starts short so that some rows are out of view at first; the default height would show more
    // of them from the start.
    root->resize(1280, 400);
    startAndWait();
    QTableView *table = frame->table();
    const int actionColumn = frame->tableModel()->columnCount() - 1;
    const auto lastInView = [&] {
        // rowAt gives -1 when the rows end above the bottom edge, and then the last row of the
        // page is the last in view.
        const int r = table->rowAt(table->viewport()->height() - 1);
        return r < 0 ? frame->tableModel()->rowCount() - 1 : r;
    };
    const int before = lastInView();
    root->resize(1280, 1000);
    QCoreApplication::processEvents();
    const int after = lastInView();
    // Without newly visible rows the loop below would prove nothing about them, so the test stops
    // here.
    ASSERT_GT(after, before);
    for (int r = 0; r <= after; ++r)
        EXPECT_NE(table->indexWidget(frame->tableModel()->index(r, actionColumn)), nullptr) << r;
}

TEST_F(TableMakerFrameTest, TabWalksTheToolbarInReadingOrder) {
    startAndWait();
    // Starts one stop before the page size, so that six Tabs cover the toolbar through the search
    // button.
    child("TableMakerPageView")->setFocus();
    QStringList walked;
    for (int i = 0; i < 6; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        walked << QApplication::focusWidget()->objectName();
    }
    EXPECT_EQ(walked.join(','), "TableMakerPageSize,TableMakerAdd,TableMakerSearchIn,TableMakerOperator,"
                                "TableMakerSearchField,TableMakerSearch");

    // On to the header: arrows pick an orderable column, Enter sorts by it.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QWidget *header = QApplication::focusWidget();
    ASSERT_EQ(header, frame->table()->horizontalHeader());
    QTest::keyClick(header, Qt::Key_Return);
    EXPECT_EQ(state->sortColumn(), "Product_ID") << "the first orderable column, Image is not";
    EXPECT_EQ(state->sortDirection(), "A");
    QTest::keyClick(header, Qt::Key_Right);
    // Space sorts just as Enter does.
    QTest::keyClick(header, Qt::Key_Space);
    EXPECT_EQ(state->sortColumn(), "Product_Name");
    // The first step goes back to Product ID. The second has only Image to its left, which is not
    // orderable, so the pick stays where it is.
    QTest::keyClick(header, Qt::Key_Left);
    QTest::keyClick(header, Qt::Key_Left);
    QTest::keyClick(header, Qt::Key_Return);
    EXPECT_EQ(state->sortColumn(), "Product_ID");
    // Enter again on the column already sorted by turns ascending into descending.
    QTest::keyClick(header, Qt::Key_Return);
    EXPECT_EQ(state->sortDirection(), "D");
}

TEST_F(TableMakerFrameTest, TheAddButtonRunsThePagesAction) {
    // Captured by reference, so it has to outlive the clicks; the frame is deleted only in
    // TearDown, after the last one.
    int added = 0;
    frame->setAddAction([&] { ++added; });
    startAndWait();
    auto *add = child<QPushButton>("TableMakerAdd");
    EXPECT_EQ(add->text(), "Add");
    QTest::mouseClick(add, Qt::LeftButton);
    EXPECT_EQ(added, 1);
}

} // namespace table_maker_frame_test
