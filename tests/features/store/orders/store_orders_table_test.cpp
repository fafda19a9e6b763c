// The orders table through its real widgets: the layout and its scale, the saved column
// choice and the Page View menu, the cells of a row, the row's Action into the browser
// and its Print Invoice, completed from the fake marketplace, into a recorded print.
#include "../../../core/widgets/render_util.h"
#include "core/theme/app_theme.h"
#include "core/utils/async.h"
#include "core/utils/crash_log.h"
#include "core/widgets/table/table_maker_frame.h"
#include "core/widgets/table/table_maker_menu.h"
#include "data/api/api_client.h"
#include "data/api/desktop_store_api.h"
#include "features/store/orders/order_table_cells.h"
#include "features/store/orders/store_orders_page.h"
#include "features/store/orders/store_orders_state.h"
#include "features/store/pos/print/pos_print_preview_pane.h"
#include "features/store/pos/print/pos_receipt_preview.h"
#include "platform/platform_services.h"
#include "support/await.h"
#include "support/crash_log_entries.h"
#include "support/fake_marketplace/fake_marketplace.h"
#include "support/fake_marketplace/fake_marketplace_invoice.h"
#include "support/fake_print_service.h"
#include "support/shown_dialogs.h"
#include "support/fake_url_launcher.h"
#include "support/pos_sale_fakes.h"
#include "support/snack_sink.h"
#include "support/test_env.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoroSignal>
#include <QDir>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QStyleFactory>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <QTimer>
#include <QVBoxLayout>
#include <stdexcept>

namespace store_orders_table_test {

using namespace testing_support;
using receipt_preview::ReceiptPreviewModal;
using table_maker::CellContent;

namespace {

// The trailing 42 is the store number the fixture opens, kStore, so the two must change together.
// Tests that write this key expect the page to read it as its own saved choice.
constexpr const char *kPrefsKey = "orders_page_view_cols_42";

// Stands in for the page's order read. The rows are copied when the call runs, so a test that
// changes them later does not alter a list already handed out. With nothing to await, the task is
// finished by the time the caller gets it.
QCoro::Task<std::vector<Json>> readRows(std::vector<Json> *rows) {
    std::vector<Json> copy = *rows;
    co_return copy;
}

QCoro::Task<ApiResponse> noStats() { co_return ApiResponse{}; }

// Serves as the page's online check, with the reply already decided when it is called.
QCoro::Task<bool> answer(bool value) { co_return value; }

// Holds every invoice-detail request until released.
struct DetailGate {
    // A single timeout resumes the requests waiting on it, so a test releases them with
    // timer.start(0). Nothing starts the timer by itself, and until then the requests stay
    // suspended.
    QTimer timer;
    int calls = 0;
    DetailGate() { timer.setSingleShot(true); }
};

// The gate comes in as a pointer parameter, which the coroutine keeps in its own frame. It
// therefore does not depend on the lambda that called it, which may be destroyed with the page
// while the request is held. The gate itself has to outlive the wait.
QCoro::Task<ApiResponse> heldDetail(DetailGate *gate) {
    // Counted before the wait, so a test can poll for calls == 1 and know that the request has
    // arrived and is about to suspend.
    ++gate->calls;
    co_await qCoro(&gate->timer, &QTimer::timeout);
    co_return ApiResponse{};
}

struct ThrowingPrinter : PosInvoicePrinter {
    QCoro::Task<void> printReceipt(QPointer<QWidget>, ReceiptDocumentArgs, int64_t, bool) override {
        throw std::runtime_error("printer jammed");
        // Not reached, but it makes the function a coroutine. The exception is then kept in the
        // task and comes out where the caller awaits it, as a failure inside a real asynchronous
        // print would, instead of leaving the call directly.
        co_return;
    }
};

// Runs the event loop a few rounds because handling one event can post another, as when a resize
// leads to a layout and that to a repaint. It covers work that is already queued. For a reply or a
// window that may take longer, the tests use pollUntil instead.
void settle() {
    for (int i = 0; i < 10; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
}

// Opens the page on fake services and finds widgets in it by row and column key. The flags and
// rows below are read by the service lambdas at the moment of each call, so a test can change them
// while the page is open. The printer is the exception: services() copies the pointer, so it has
// to be replaced before the page is opened.
class StoreOrdersTableTest : public ::testing::Test {
protected:
    static constexpr int64_t kStore = 42;

    void SetUp() override {
        platform::Registry::setUrlLauncher(launcher);
        // A choice left behind by another test would change the columns, so each test starts with
        // none saved.
        prefs().remove(kPrefsKey);
    }
    void TearDown() override {
        // The page's services capture the fixture and its rows, so the page goes first, while
        // those members still exist. A test that deletes the window itself must set the pointer to
        // null, which makes this delete do nothing.
        delete window;
        window = nullptr;
        settle();
    }
    static platform::PreferenceStore &prefs() { return platform::Registry::preferences(); }

    // The invoice detail and customer lookup are left unset here. The tests that need them fill
    // them in on the returned copy.
    StoreOrdersPage::Services services() {
        StoreOrdersPage::Services s;
        s.readOrders = [this](int64_t) { return readRows(&rows); };
        s.orderStats = [](int64_t) { return noStats(); };
        s.printer = printer;
        s.printContext = [this](int64_t storeId) {
            // Thrown before a context exists, so a print fails at this step without reaching the
            // printer.
            if (accountFails) throw std::runtime_error("account unreadable");
            pos_sale_invoice::PrintContext c;
            c.storeId = storeId;
            c.baseOrigin = "http://shop.test";
            // A fixed time keeps the printed values independent of the day the test runs.
            c.now = QDateTime(QDate(2026, 1, 2), QTime(9, 0));
            return c;
        };
        s.ensureOnline = [this] { return answer(online); };
        s.baseOrigin = [] { return std::string("http://shop.test/"); };
        s.storeOrder = [this](int64_t, Json order) { return storeRow(std::move(order)); };
        return s;
    }
    // Replaces the row with the same id, or appends the order when no row has it. The write is
    // counted either way, so writes tells how often the page stored something and rows.size()
    // tells whether it added a duplicate.
    QCoro::Task<void> storeRow(Json order) {
        ++writes;
        for (Json &r : rows)
            if (r.value("id", Json()) == order["id"]) {
                r = order;
                co_return;
            }
        rows.push_back(order);
    }
    // Returns once the window is exposed, the first load has ended and the queued layout has run,
    // so geometry and cells can be read straight away. Without given services it uses services(),
    // built at this point from the current printer.
    StoreOrdersPage *open(QSize size = {1280, 800}, std::optional<StoreOrdersPage::Services> given = std::nullopt) {
        window = new QWidget;
        if (themed) {
            // The app's look on this window only: the process's own stays as other tests expect.
            window->setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
            window->setFont(AppTheme::light().font(AppTheme::TextRole::body));
            window->setStyleSheet(AppTheme::light().styleSheet());
        }
        window->resize(size);
        auto *column = new QVBoxLayout(window);
        // With no margins the page gets the whole window, so the widths passed in are the page's
        // own.
        column->setContentsMargins(0, 0, 0, 0);
        page = new StoreOrdersPage(kStore, given ? std::move(*given) : services(), window);
        column->addWidget(page);
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window));
        EXPECT_TRUE(pollUntil([&] { return !page->state().loading(); }));
        settle();
        return page;
    }
    // Fetched anew on each call rather than kept, since page changes with each open().
    QTableView *table() const { return page->frame()->table(); }
    // Turns a column key into its present position, which depends on the saved choice. Action is
    // not among shownColumns(): it sits right after them, at index cols.size(), so with 11 data
    // columns it is column 11 of 12. A hidden column gives null.
    QWidget *cellWidget(int row, const QString &key) const {
        const auto cols = page->state().shownColumns();
        for (int c = 0; c < int(cols.size()); ++c)
            if (cols[size_t(c)]->key == key) return table()->indexWidget(table()->model()->index(row, c));
        if (key == QLatin1String("Action"))
            return table()->indexWidget(table()->model()->index(row, int(cols.size())));
        return nullptr;
    }
    // OrderAction lives in the Action cell, and other names are looked for in the Order_Id cell,
    // where Print Invoice is. Null means the column is hidden or the cell has no such button.
    QPushButton *button(int row, const char *name) const {
        QWidget *cell = cellWidget(row, name == QLatin1String("OrderAction") ? QStringLiteral("Action")
                                                                             : QStringLiteral("Order_Id"));
        return cell ? cell->findChild<QPushButton *>(QString::fromLatin1(name)) : nullptr;
    }
    std::vector<QString> visible() const { return page->state().visibleCols(); }

    // Declared first, so it is set up before the members below and destroyed after them.
    TestEnv env;
    std::shared_ptr<FakeUrlLauncher> launcher = std::make_shared<FakeUrlLauncher>();
    std::shared_ptr<PosInvoicePrinter> printer = std::make_shared<FakeInvoicePrinter>();
    // The cast is unchecked: call this only while printer still holds the FakeInvoicePrinter it
    // starts with, not after a test has put another printer in its place.
    FakeInvoicePrinter &prints() { return *std::static_pointer_cast<FakeInvoicePrinter>(printer); }
    std::vector<Json> rows;
    int writes = 0;
    bool online = true;
    bool accountFails = false;
    bool themed = false;
    SnackSink snacks;
    QWidget *window = nullptr;
    StoreOrdersPage *page = nullptr;
};

// A synced order by default, its website id equal to its id. Tests take fields away or overwrite
// them to reach other states.
Json order(int64_t id, const char *status, const char *channel) {
    Json o = Json::object();
    o["id"] = id;
    o["website_order_id"] = id;
    o["status"] = status;
    o["checkout_type"] = channel;
    o["grand_total"] = 1250.5;
    // Written as local time without an offset and read back the same way, so it shows as "05 Mar,
    // 02:30 PM" whatever the machine's time zone.
    o["created_at"] = QDateTime(QDate(2025, 3, 5), QTime(14, 30)).toString(Qt::ISODate).toStdString();
    return o;
}

} // namespace

// ---- Layout.

TEST_F(StoreOrdersTableTest, NaturalWidthScaleAndSideways) {
    // The window is wider than the table's natural 1410, so the first checks on the frame see it
    // stretched rather than shrunk.
    rows = {order(1, "placed", "pos")};
    open({1700, 800});
    const StoreOrdersState &s = page->state();
    EXPECT_EQ(visible(), order_table::defaultVisibleCols());
    EXPECT_EQ(table()->model()->columnCount(), 12);
    EXPECT_DOUBLE_EQ(s.tableWidth(), 1410);
    // With room to spare the columns grow together: 1600 / 1410 is about 1.135, so nothing is left
    // empty at the right.
    EXPECT_DOUBLE_EQ(s.scale(1600).factor, 1600.0 / 1410.0);
    EXPECT_FALSE(s.scale(1600).horizontalScroll);

    // Narrower, the text columns give up room down to 0.85; the columns of
    // buttons and boxes and the action column keep their width.
    EXPECT_DOUBLE_EQ(s.scale(1300).factor, (1300.0 - 530) / 880);
    EXPECT_DOUBLE_EQ(s.scale(1300).keptFactor, 1);
    EXPECT_FALSE(s.scale(1300).horizontalScroll);
    // Here the text columns would need (1000 - 530) / 880, about 0.53, which is under the floor.
    // They stop at 0.85, the table needs 530 + 748 = 1278, and the rest is reached by scrolling.
    EXPECT_DOUBLE_EQ(s.scale(1000).factor, 0.85);
    EXPECT_TRUE(s.scale(1000).horizontalScroll);

    // The frame lays the cells out at that scale: every header section its width times f.
    const double avail = table()->viewport()->width();
    // The viewport is measured instead of assumed, because the frame around it takes some of the
    // window. The checks below allow one pixel for rounding to whole widths.
    const double f = std::max(1.0, avail / 1410.0);
    EXPECT_NEAR(table()->horizontalHeader()->sectionSize(int(s.shownColumns().size())), 100 * f, 1);
    EXPECT_NEAR(table()->horizontalHeader()->sectionSize(0), 90 * f, 1);

    window->resize(1000, 800);
    settle();
    EXPECT_EQ(table()->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_NEAR(table()->horizontalHeader()->sectionSize(0), 90 * 0.85, 1);
    // Section 1 is one of the columns that keep their width, so it stays at exactly 130 while
    // section 0 shrinks from 90 to about 76.
    EXPECT_EQ(table()->horizontalHeader()->sectionSize(1), 130);

    prefs().setString(kPrefsKey, R"(["Type"])");
    // The preference was written behind the open page's back, so the choice has to be loaded again
    // first and the frame rebuilt from it afterwards.
    page->state().loadColumnChoice();
    page->frame()->rebuild();
    EXPECT_DOUBLE_EQ(page->state().tableWidth(), 400);
    // The width of 400 sets the scale here, 1000 / 400 = 2.5.
    EXPECT_DOUBLE_EQ(page->state().scale(1000).factor, 2.5);
}

// Where a widget lies across the table's viewport, in its coordinates.
QRect inViewport(QTableView *table, QWidget *w) {
    // mapTo needs the viewport to be an ancestor of the widget, which holds for the cells' widgets
    // and what is inside them.
    return QRect(w->mapTo(table->viewport(), QPoint(0, 0)), w->size());
}

// Checks the pinned Action column in the app's own look, at several widths and sideways positions:
// its buttons stay inside the viewport, nothing scrolled beneath covers them, and neither a header
// click nor Tab reaches through or moves the table. Each width gets a fresh window.
TEST_F(StoreOrdersTableTest, TheActionColumnStaysInViewAtEveryWidth) {
    for (int i = 1; i <= 3; ++i) {
        Json o = order(i, "placed", "online");
        o["delivery_method"] = 2;
        rows.push_back(o);
    }
    themed = true;
    // The widths the page gets beside the sidebar in a window 1600 and 1280 wide, and a narrow one.
    struct Case {
        int width;
        bool fits;
    };
    // The narrowest width without scrolling is 1278, 530 kept plus 880 at 0.85. So 1340 fits,
    // while 1020 and 760 need the scroll bar.
    for (const Case c : {Case{1340, true}, Case{1020, false}, Case{760, false}}) {
        SCOPED_TRACE(c.width);
        open({c.width, 800});
        QTableView *t = table();
        QHeaderView *header = t->horizontalHeader();
        const int last = header->count() - 1;
        const int viewportWidth = t->viewport()->width();
        EXPECT_EQ(t->horizontalScrollBarPolicy() == Qt::ScrollBarAlwaysOn, !c.fits);
        if (c.fits) EXPECT_LE(header->length(), viewportWidth);
        // The columns of buttons and boxes never shrink below their natural width.
        const auto cols = page->state().shownColumns();
        for (int i = 0; i < int(cols.size()); ++i)
            if (cols[size_t(i)]->keepsWidth) EXPECT_GE(header->sectionSize(i), int(cols[size_t(i)]->width)) << i;

        QScrollBar *sideways = t->horizontalScrollBar();
        const int max = sideways->maximum();
        // The two ends and two places between them. When the columns fit there is nothing to
        // scroll, max is 0 and the four positions are the same.
        for (int value : {0, max / 3, 2 * max / 3, max}) {
            SCOPED_TRACE(value);
            sideways->setValue(value);
            // The pinned cells have to follow the new scroll value before they are measured.
            settle();
            for (int r = 0; r < 3; ++r) {
                QPushButton *action = button(r, "OrderAction");
                ASSERT_NE(action, nullptr);
                EXPECT_TRUE(action->isVisible());
                const QRect at = inViewport(t, action);
                EXPECT_GE(at.left(), 0);
                // QRect::right() is the last pixel inside the rectangle, left + width - 1, hence
                // the comparison with viewportWidth - 1.
                EXPECT_LE(at.right(), viewportWidth - 1);
                // Nothing of the columns scrolled beneath covers the action cells.
                const QRect cell = t->visualRect(t->model()->index(r, last));
                // Probes the row's middle line at steps of 7 pixels. Accepted are no child widget
                // at all, the button, its cell or something inside that cell, and the pinned band.
                // Another column's widget found there means it lies on top.
                for (int x = cell.left(); x < cell.right(); x += 7) {
                    QWidget *hit = t->viewport()->childAt(x, cell.center().y());
                    EXPECT_TRUE(!hit || hit == action || hit == cellWidget(r, QStringLiteral("Action")) ||
                                cellWidget(r, QStringLiteral("Action"))->isAncestorOf(hit) ||
                                hit->objectName() == QLatin1String("TableMakerPinnedBand"))
                        << x << " " << hit->objectName().toStdString();
                }
            }
        }

        if (!c.fits) {
            // A click on the header over the pinned "Action" sorts nothing beneath it.
            sideways->setValue(0);
            settle();
            const QString before = page->state().sortColumn();
            // Ten pixels from the right edge is well inside the pinned column, and with the table
            // scrolled to the start a data column lies under that point. The click goes to the
            // header's viewport, which is the widget that receives its mouse events.
            QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                              QPoint(viewportWidth - 10, header->height() / 2));
            settle();
            EXPECT_EQ(page->state().sortColumn(), before);
            // From the row's Print Invoice, Tab reaches its Action without a sideways jump.
            button(0, "OrderPrintInvoice")->setFocus();
            settle();
            // Read after the focus has settled, so a scroll caused by setFocus itself is not
            // blamed on the Tab that follows.
            const int kept = sideways->value();
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            EXPECT_EQ(QApplication::focusWidget(), button(0, "OrderAction"));
            EXPECT_EQ(sideways->value(), kept);
        }
        render_util::saveComposite(window, {}, QStringLiteral("orders-table-%1").arg(c.width));
        // The next width opens its own window. Clearing the pointer keeps TearDown from deleting
        // this one again after the last round.
        delete window;
        window = nullptr;
        settle();
    }
}

// ---- Header.

// How much of a header section's label is drawn in blue.
int bluePixels(QHeaderView *header, int section) {
    const QImage shot = header->grab().toImage();
    const int x0 = header->sectionViewportPosition(section);
    int blue = 0;
    for (int x = std::max(0, x0); x < std::min(shot.width(), x0 + header->sectionSize(section)); ++x)
        for (int y = 0; y < shot.height(); ++y) {
            const QColor c = shot.pixelColor(x, y);
            if (c.blue() - c.red() > 60) ++blue;
        }
    return blue;
}

TEST_F(StoreOrdersTableTest, TheSearchColumnsHeaderTurnsBlueShippingTypeForTheDeliveryMethod) {
    rows = {order(1, "placed", "pos")};
    open({1700, 800});
    // Gives the column's present index, or -1 when it is hidden, which the ASSERT_GE checks below
    // turn into a clear failure.
    const auto shownAt = [&](const char *key) {
        const auto cols = page->state().shownColumns();
        for (int i = 0; i < int(cols.size()); ++i)
            if (cols[size_t(i)]->key == QLatin1String(key)) return i;
        return -1;
    };
    // Picks an entry the way a user does, by opening the menu from its button. An ASSERT or FAIL
    // in here leaves the lambda alone, and the test itself goes on with the checks after it.
    const auto choose = [&](const QString &label) {
        QTest::mouseClick(page->findChild<QToolButton *>(QStringLiteral("TableMakerSearchIn")), Qt::LeftButton);
        TableMakerChoiceMenu *menu = nullptr;
        ASSERT_TRUE(pollUntil([&] {
            // The menu is a top-level window, not a child of the page. The visibility test passes
            // over one left from an earlier choice that is closed but not yet destroyed.
            for (QWidget *w : QApplication::topLevelWidgets())
                if (w->objectName() == "TableMakerSearchInMenu" && w->isVisible())
                    menu = qobject_cast<TableMakerChoiceMenu *>(w);
            return menu != nullptr;
        }));
        for (int i = 0; i < int(menu->entries().size()); ++i)
            if (menu->entries()[size_t(i)].label == label) return menu->choose(i);
        FAIL() << "no entry " << label.toStdString();
    };
    QHeaderView *header = table()->horizontalHeader();
    const int shipping = shownAt("Shipping_Type");
    const int status = shownAt("Order_Status");
    ASSERT_GE(shipping, 0);
    ASSERT_GE(status, 0);
    struct Case {
        const char *searchIn;
        bool shippingBlue, statusBlue;
    };
    // Delivery Method has no column of that key and marks Shipping_Type instead. Payment Method
    // marks neither of the two, which also shows that the blue of the choice before it is taken
    // away.
    for (const Case &c : {Case{"Order Status", false, true}, Case{"Delivery Method", true, false},
                          Case{"Payment Method", false, false}}) {
        SCOPED_TRACE(c.searchIn);
        choose(QString::fromLatin1(c.searchIn));
        settle();
        // The margin of 20 keeps a few tinted pixels at the edges of the letters from passing for
        // a blue label.
        EXPECT_EQ(bluePixels(header, shipping) > 20, c.shippingBlue);
        EXPECT_EQ(bluePixels(header, status) > 20, c.statusBlue);
    }
}

TEST_F(StoreOrdersTableTest, HomeDeliveryShowsWholeInItsCellWhenTheTableShrinks) {
    Json home = order(1, "placed", "online");
    home["delivery_method"] = 2;
    rows = {home, order(2, "placed", "pos")};
    themed = true;  // the app's look, its text sizes and table padding included
    open({1000, 800});  // narrower than the table: the text columns at their narrowest
    // Confirms that the text columns really are at their floor, 90 * 0.85 = 76.5. In a wider table
    // the checks below would pass without proving anything.
    ASSERT_NEAR(table()->horizontalHeader()->sectionSize(0), 90 * 0.85, 1);
    for (int row : {0, 1}) {
        SCOPED_TRACE(row);
        QWidget *cell = cellWidget(row, QStringLiteral("Shipping_Type"));
        ASSERT_NE(cell, nullptr);
        auto *text = cell->findChild<QLabel *>(QStringLiteral("OrderShippingText"));
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(text->text(), row == 0 ? "Home Delivery" : "Self Pickup");
        // The label must be at least as wide as its text drawn on one line, and the next check
        // keeps its right edge inside the cell. Together they rule out both a clipped label and
        // one that runs over the cell's border.
        EXPECT_GE(text->width(), text->fontMetrics().horizontalAdvance(text->text()));
        EXPECT_LE(text->mapTo(cell, QPoint(text->width(), 0)).x(), cell->width());
    }
}

// ---- Saved column choice.

TEST_F(StoreOrdersTableTest, SavedChoiceIsReadAfterTheFirstFrame) {
    const std::vector<QString> defaults = order_table::defaultVisibleCols();
    // Delivery_Method is taken as Shipping_Type and the unknown Nope is dropped. An empty list is
    // a valid choice that hides the data columns, whereas text that does not parse, or an object
    // in place of a list, brings back the defaults.
    const std::vector<std::pair<std::optional<std::string>, std::vector<QString>>> cases = {
        {std::nullopt, defaults},
        {"", defaults},
        {R"(["Delivery_Method","Nope"])", {"Shipping_Type"}},
        {"[]", {}},
        {"{", defaults},
        {R"({"a":1})", defaults},
    };
    for (const auto &[stored, expected] : cases) {
        SCOPED_TRACE(stored.value_or("<none>"));
        // Stored before open(), because the page reads the choice while it starts.
        if (stored) prefs().setString(kPrefsKey, *stored);
        else prefs().remove(kPrefsKey);
        open();
        EXPECT_EQ(visible(), expected);
        // The action column is always there.
        EXPECT_EQ(table()->model()->columnCount(), int(expected.size()) + 1);
        delete window;
        window = nullptr;
        settle();
    }
}

TEST_F(StoreOrdersTableTest, PageViewTicksSaveInChoiceOrderAndEscOrTheButtonClose) {
    rows = {order(1, "placed", "pos")};
    open();
    auto *pageView = page->findChild<QToolButton *>(QStringLiteral("TableMakerPageView"));
    QTest::mouseClick(pageView, Qt::LeftButton);
    ASSERT_TRUE(page->pageViewMenuOpen());
    auto *title = window->findChild<QLabel *>(QStringLiteral("OrdersPageViewTitle"));
    ASSERT_NE(title, nullptr);
    EXPECT_TRUE(title->alignment().testFlag(Qt::AlignHCenter));
    // The menu's rows are found through the window, so unlike the search menu this one is a child
    // inside it. They carry their column's key in the object name.
    auto *creator = window->findChild<QAbstractButton *>(QStringLiteral("OrdersPageViewRow_Creator"));
    ASSERT_NE(creator, nullptr);
    QTest::mouseClick(creator, Qt::LeftButton);
    std::vector<QString> expected = order_table::defaultVisibleCols();
    // A newly ticked column goes to the end of the choice, not to its place in the menu's list.
    // The visible columns, the stored text and the table's last data column all have to agree on
    // that.
    expected.push_back(QStringLiteral("Creator"));
    EXPECT_EQ(visible(), expected);
    EXPECT_EQ(prefs().getString(kPrefsKey), order_table::encodeVisibleCols(expected));
    EXPECT_EQ(page->state().shownColumns().back()->key, "Creator");
    // Enter on a row takes the tick off again.
    auto *type = window->findChild<QAbstractButton *>(QStringLiteral("OrdersPageViewRow_Type"));
    type->setFocus();
    // The menu stayed open after the first tick, so the same session can untick Type, and Escape
    // on that row then closes it.
    QTest::keyClick(type, Qt::Key_Return);
    EXPECT_FALSE(page->state().colVisible(QStringLiteral("Type")));
    QTest::keyClick(type, Qt::Key_Escape);
    EXPECT_FALSE(page->pageViewMenuOpen());

    // The button closes an open menu instead of opening another.
    page->openPageViewMenu();
    ASSERT_TRUE(page->pageViewMenuOpen());
    page->openPageViewMenu();
    EXPECT_FALSE(page->pageViewMenuOpen());
}

// ---- Rows.

TEST_F(StoreOrdersTableTest, RowCells) {
    // Three orders that take different paths through the cells: one that failed before it was
    // synced, an online home delivery and a delivered counter sale. They disagree on where the
    // item count, charges and delivery type are kept.
    Json created = order(1, "created", "pos");
    created.erase("website_order_id");
    created["pos_bill_id"] = "42-1";
    Json online = order(2, "placed", "online");
    online["delivery_type"] = 2;
    online["summary"] = Json{{"delivery_charges", 0}};
    // The count comes from product_count here, giving "1 Item". The pickup order below has no such
    // field and is counted by its two items.
    online["product_count"] = 1;
    Json pickup = order(3, "delivered", "pos");
    pickup["delivery_type"] = "2";
    pickup["delivery_charges"] = 40;
    pickup["items"] = Json::array({Json::object(), Json::object()});
    pickup["summary"] = Json{{"order_weight", 2.5}};
    rows = {created, online, pickup};
    // Creator and Amount_Paid are named here so that their cells exist. Looking up a cell widget
    // in a hidden column gives null.
    prefs().setString(kPrefsKey, order_table::encodeVisibleCols({"Type", "Order_Id", "Order_Status", "Order_Detail",
                                                                 "Shipping_Type", "Amount_Paid", "Creator"}));
    open({1600, 900});
    const StoreOrdersState &s = page->state();
    ASSERT_EQ(s.shownRowCount(), 3);
    // Rows are found by id, so the checks do not rest on the order in which the table shows them.
    const auto rowOf = [&](int64_t id) {
        for (int r = 0; r < s.shownRowCount(); ++r)
            if (s.shownRecord(r)->value("id", int64_t(0)) == id) return r;
        return -1;
    };
    const int c = rowOf(1), o = rowOf(2), p = rowOf(3);

    const CellContent failed = s.shownCell(c, "Order_Status");
    EXPECT_EQ(failed.text, "Failed");
    EXPECT_EQ(failed.color->rgba(), 0xFFD32F2Fu);
    EXPECT_EQ(failed.subText, "05 Mar, 02:30 PM");
    // A failed order has nothing on the website to act on, yet its invoice can still be printed.
    EXPECT_FALSE(button(c, "OrderAction")->isEnabled());
    EXPECT_TRUE(button(c, "OrderPrintInvoice")->isEnabled());
    EXPECT_EQ(cellWidget(c, "Order_Id")->findChild<QLabel *>("OrderBillKey")->text(), "POS #42-1");
    EXPECT_EQ(s.shownCell(c, "Type").text, "Pos");
    EXPECT_EQ(s.shownCell(c, "Amount_Paid").text, QStringLiteral("\u20B91250.50"));

    auto *buyer = cellWidget(o, "Creator")->findChild<QLabel *>("OrderCreatorText");
    EXPECT_EQ(buyer->text(), "Buyer");
    EXPECT_TRUE(buyer->styleSheet().contains("italic"));
    EXPECT_TRUE(button(o, "OrderAction")->isEnabled());
    QWidget *detail = cellWidget(o, "Order_Detail");
    EXPECT_EQ(detail->findChild<QLabel *>("OrderItemCount")->text(), "1 Item");
    QWidget *delivery = detail->findChild<QWidget *>("OrderDeliveryLine");
    ASSERT_NE(delivery, nullptr);
    QStringList texts;
    for (auto *l : delivery->findChildren<QLabel *>()) texts << l->text();
    // A charge of zero reads "Free" rather than an amount. The order of the texts is that of the
    // labels within the line.
    EXPECT_EQ(texts, QStringList({"Delivery", "Free"}));
    EXPECT_EQ(cellWidget(o, "Shipping_Type")->findChild<QLabel *>("OrderShippingText")->text(), "Home Delivery");

    // delivery_type "2" is a self pickup here: no Delivery line whatever its charge.
    EXPECT_EQ(cellWidget(p, "Shipping_Type")->findChild<QLabel *>("OrderShippingText")->text(), "Self Pickup");
    EXPECT_EQ(cellWidget(p, "Order_Detail")->findChild<QWidget *>("OrderDeliveryLine"), nullptr);
    EXPECT_EQ(cellWidget(p, "Order_Detail")->findChild<QLabel *>("OrderItemCount")->text(), "2 Items (2.50 K.G.)");
    EXPECT_EQ(cellWidget(p, "Creator")->findChild<QLabel *>("OrderCreatorText")->text(), QStringLiteral("\u2014"));
    EXPECT_FALSE(cellWidget(p, "Creator")->findChild<QLabel *>("OrderCreatorText")->styleSheet().contains("italic"));
    // Checked by position and not by order: the tint belongs to the second row shown, whichever
    // record is there.
    EXPECT_EQ(s.shownRowTint(1)->rgba(), 0xFFF8FAFCu);
}

// ---- The row's Action.

TEST_F(StoreOrdersTableTest, ActionOpensTheDashboardOrSaysWhyNot) {
    // The orders go straight to the page's method and need not be in the table, which is empty
    // here.
    Json created = order(1, "created", "pos");
    Json unsynced = order(2, "placed", "pos");
    unsynced["website_order_id"] = "abc";
    // With no id and a website id that is not a number, nothing is left to identify the order by
    // on the website.
    unsynced.erase("id");
    const Json synced = order(9001, "placed", "pos");
    open();
    // The order's number appears twice, as the search text and as action_order, and 42 is the
    // fixture's store.
    const std::string address =
        "http://shop.test/StoreDashboard/42/Orders?page=1&take=10&operator=equals&search=9001&col=Order_Id"
        "&action_order=9001";
    const QColor red = QColor::fromRgba(app_snack_bar::kError);
    struct Case {
        Json order;
        bool online;
        bool browserStarts;
        std::string text;
        bool red;
    };
    // Each case fails at a later step than the one before: the order's status, its missing number,
    // the connection, the browser. The last differs from a working call just in browserStarts, and
    // its message carries the address so the user can open it by hand.
    const std::vector<Case> cases = {
        {created, true, true, "Action not available for failed orders.", false},
        {unsynced, true, true, "Order not synced to website yet. Sync first, then try Action.", false},
        {synced, false, true, "No internet. Connect to open order Action on website.", true},
        {synced, true, false, "Could not open browser: " + address, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        snacks.clear();
        online = c.online;
        launcher->browserStarts = c.browserStarts;
        awaitOrFail(page->openOrderActionOnWeb(c.order));
        // Comparing the whole list also proves that one failure gives one message.
        ASSERT_EQ(snacks.texts(), std::vector<std::string>{c.text});
        EXPECT_EQ(snacks.last()->colour == red, c.red);
        EXPECT_EQ(snacks.last()->duration, std::chrono::milliseconds(4000));
    }
    EXPECT_EQ(launcher->opened, std::vector<std::string>{address});  // only the refused try reached it
    launcher->browserStarts = true;
    snacks.clear();
    awaitOrFail(page->openOrderActionOnWeb(synced));
    EXPECT_TRUE(snacks.bars.empty());
    // The fake records refused tries too, so the successful one is the second. It shows no
    // message.
    EXPECT_EQ(launcher->opened.size(), 2u);
}

// Six rows with two buttons make twelve stops. Focus starts on the table itself, so the first Tab
// must land on the first row's Print Invoice and the last on the sixth row's Action.
TEST_F(StoreOrdersTableTest, TabReachesEachRowsButtonsAndEnterPressesThem) {
    for (int i = 1; i <= 6; ++i) rows.push_back(order(100 + i, "placed", "pos"));
    open();
    table()->setFocus();
    std::vector<QWidget *> reached;
    for (int i = 0; i < 12; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        reached.push_back(QApplication::focusWidget());
    }
    for (int r = 0; r < 6; ++r) {
        SCOPED_TRACE(r);
        ASSERT_NE(button(r, "OrderPrintInvoice"), nullptr);
        EXPECT_EQ(reached[size_t(2 * r)], button(r, "OrderPrintInvoice"));
        EXPECT_EQ(reached[size_t(2 * r + 1)], button(r, "OrderAction"));
    }
    // Row 5 holds order 106, since the ids run from 101. Return is tried on this button and the
    // keypad's Enter on the other, as Qt reports them as different keys.
    QTest::keyClick(button(5, "OrderAction"), Qt::Key_Return);
    ASSERT_TRUE(pollUntil([&] { return launcher->opened.size() == 1; }));
    EXPECT_NE(launcher->opened.front().find("search=106"), std::string::npos);
    QTest::keyClick(button(0, "OrderPrintInvoice"), Qt::Key_Enter);
    ASSERT_TRUE(pollUntil([&] { return prints().calls.size() == 1; }));
    EXPECT_EQ(prints().calls.front().args.orderId, "101");
    EXPECT_TRUE(prints().calls.front().forceDialog);
}

// ---- Print Invoice against the fake marketplace.

class StoreOrdersReprintTest : public StoreOrdersTableTest {
protected:
    // The base goes first to install the launcher and clear the saved choice. The marketplace must
    // exist before the client, which takes its address and token from it.
    void SetUp() override {
        StoreOrdersTableTest::SetUp();
        market = std::make_unique<FakeMarketplace>();
        storeId = market->storeIds().front();
        client = std::make_unique<ApiClient>(market->origin());
        client->token = market->issueToken();
        // Bounds a request that gets no answer, so a test cannot hang on one.
        client->timeout = std::chrono::milliseconds(3000);
    }
    // Invoice detail and customer lookup go over HTTP to the fake marketplace, while the order
    // list, the stored copy, the online check and the printer stay the fixture's. The lambdas keep
    // a plain pointer to the client, which TearDown respects by deleting the page before the
    // client goes.
    StoreOrdersPage::Services marketServices() {
        StoreOrdersPage::Services s = services();
        ApiClient *c = client.get();
        s.invoiceDetail = [c](int64_t store, order_invoice::DetailKeys k) {
            return DesktopStoreApi(*c).orderInvoiceDetail(store, k.orderId, k.localKey, k.localKey);
        };
        s.customerLookup = [c](int64_t store, std::string digits) {
            return DesktopStoreApi(*c).posCustomerLookup(store, digits);
        };
        return s;
    }
    // Reads the marketplace's own record of requests, so it shows what really arrived there.
    std::vector<FakeMarketplace::Request> lookups() const {
        return market->requestsTo("GET", "/api/desktop/stores/" + std::to_string(storeId) + "/pos/customer-lookup");
    }
    // Unlike open(), this uses the marketplace's store number and does not wait for the table to
    // load. The tests here call printOrderInvoice directly and need no cells.
    StoreOrdersPage *openOnMarket() {
        window = new QWidget;
        window->resize(1280, 800);
        auto *column = new QVBoxLayout(window);
        page = new StoreOrdersPage(storeId, marketServices(), window);
        column->addWidget(page);
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window));
        return page;
    }

    std::unique_ptr<FakeMarketplace> market;
    std::unique_ptr<ApiClient> client;
    int64_t storeId = 0;
};

TEST_F(StoreOrdersReprintTest, PhoneLookupNeedsEightDigitsAndItsAddressBillsAndDelivers) {
    Json address = Json::object();
    address["is_primary"] = true;
    address["name"] = "Home";
    address["line_one"] = "12 MG Road";
    address["city"] = "Pune";
    market->addCustomer(storeId, Json{{"name", "Ravi K"}, {"phone", "9876543210"}, {"dialing_code", "91"},
                                      {"addresses", Json::array({address})}});
    openOnMarket();
    Json shortPhone = order(5, "placed", "pos");
    // Seven digits once the signs and spaces are gone, 9198765, which is one too few for a lookup.
    // The invoice still prints.
    shortPhone["customer_phone"] = "+91 98-76 5";
    awaitOrFail(page->printOrderInvoice(shortPhone));
    EXPECT_TRUE(lookups().empty());
    ASSERT_EQ(prints().calls.size(), 1u);

    Json fullPhone = order(6, "placed", "pos");
    fullPhone["customer_name"] = "Ravi";
    fullPhone["customer_phone"] = "+91 98765 43210";
    awaitOrFail(page->printOrderInvoice(fullPhone));
    ASSERT_EQ(lookups().size(), 1u);
    // The lookup sends the digits with the dialing code and without the plus: "+91 98765 43210"
    // becomes 919876543210.
    EXPECT_EQ(lookups().front().queryValue("phone"), "919876543210");
    ASSERT_EQ(prints().calls.size(), 2u);
    const ReceiptDocumentArgs &a = prints().calls.back().args;
    EXPECT_EQ(a.billingAddress, "12 MG Road, Pune");
    EXPECT_EQ(a.shippingAddress, "12 MG Road, Pune");
    // The name on the matched address replaces the order's own "Ravi". The one address serves for
    // both billing and shipping.
    EXPECT_EQ(a.billingName, "Home");
    EXPECT_EQ(prints().calls.back().storeId, storeId);
}

TEST_F(StoreOrdersReprintTest, DetailItemsAreStoredAndPrintedAgainWithTheServerStopped) {
    Json stored = order(0, "placed", "online");
    // The id comes from the marketplace, so the order, the stored row and the invoice detail refer
    // to the same record.
    stored["id"] = market->nextServerId();
    stored["website_order_id"] = stored["id"];
    // The order states two products but carries no item lines, so the lines printed below can come
    // only from the invoice detail.
    stored["product_count"] = 2;
    market->putItem(storeId, "orders", stored);
    fake_marketplace_invoice::putDetail(*market, storeId, stored["id"].get<int64_t>(),
        Json{{"items", Json::array({Json{{"name", "Tea"}, {"qty", 2}, {"price", 10.0}, {"total", 20.0}},
                                    Json{{"name", "Bun"}, {"qty", 1}, {"price", 15.0}, {"total", 15.0}}})},
             {"summary", Json{{"taxable", 35.0}}}});
    rows = {stored};
    openOnMarket();
    awaitOrFail(page->printOrderInvoice(stored));
    ASSERT_EQ(prints().calls.size(), 1u);
    const auto names = [](const ReceiptDocumentArgs &a) {
        QStringList out;
        for (const ReceiptLineItem &l : a.items) out << l.name;
        return out;
    };
    EXPECT_EQ(names(prints().calls[0].args), QStringList({"Tea", "Bun"}));
    // One write and still one row: the completed order replaced the stored one, as their ids
    // match.
    EXPECT_EQ(writes, 1);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows.front()["items"].size(), 2u);

    // The server gone: the stored order prints the same lines.
    market.reset();
    // Takes the row as the page stored it, not the original local copy, which still has no items.
    awaitOrFail(page->printOrderInvoice(rows.front()));
    ASSERT_EQ(prints().calls.size(), 2u);
    EXPECT_EQ(names(prints().calls[1].args), QStringList({"Tea", "Bun"}));
}

TEST_F(StoreOrdersReprintTest, EveryFailureSaysPrintFailedAndIsLogged) {
    const QString log = QDir(env.dataDir()).filePath("crash.log");
    const QString before = crash_log::path();
    crash_log::setPath(log);
    // Set before the page opens, because the services copy the printer pointer then.
    printer = std::make_shared<ThrowingPrinter>();
    openOnMarket();
    const QColor red = QColor::fromRgba(app_snack_bar::kError);
    awaitOrFail(page->printOrderInvoice(order(1, "placed", "pos")));
    ASSERT_EQ(snacks.texts(), std::vector<std::string>{"Print failed: printer jammed"});
    EXPECT_EQ(snacks.last()->colour, red);

    snacks.clear();
    // The services read this flag at call time, so the open page now fails while building the
    // context. The message names the account and not the jam, which shows that the printer was not
    // reached.
    accountFails = true;
    awaitOrFail(page->printOrderInvoice(order(2, "placed", "pos")));
    EXPECT_EQ(snacks.texts(), std::vector<std::string>{"Print failed: account unreadable"});
    const QStringList entries = crashLogEntries(log);
    // Put back before the next assertion, since a failing ASSERT leaves the test at once and would
    // keep the log pointed into this test's folder.
    crash_log::setPath(before);
    ASSERT_EQ(entries.size(), 2);
    EXPECT_TRUE(entries[0].contains("printer jammed"));
    EXPECT_TRUE(entries[1].contains("account unreadable"));
}

// Closes the page while its print waits for the invoice detail. Once released, the work still
// stores the order, but with the page gone it must neither print nor show a message.
TEST_F(StoreOrdersReprintTest, ClosedWhileEnrichingPrintsNothing) {
    DetailGate gate;
    StoreOrdersPage::Services s = services();
    s.invoiceDetail = [&gate](int64_t, order_invoice::DetailKeys) { return heldDetail(&gate); };
    open({1280, 800}, s);
    // Started without waiting, because it cannot finish until the gate opens and awaiting it here
    // would block the test.
    async::detached(page->printOrderInvoice(order(1, "placed", "pos")));
    ASSERT_TRUE(pollUntil([&] { return gate.calls == 1; }));
    // Destroys the page with the coroutine still suspended inside the held request. From here page
    // must not be used.
    delete window;
    window = nullptr;
    gate.timer.start(0);
    // The stored order is the sign that the coroutine resumed. It also keeps the gate alive until
    // the wait on its timer is over.
    ASSERT_TRUE(pollUntil([&] { return writes == 1; }));
    // Gives a mistaken print or message time to appear before its absence is checked.
    settle();
    EXPECT_TRUE(prints().calls.empty());
    EXPECT_TRUE(snacks.bars.empty());
}

// ---- Renders for a person to look at (run with --gtest_also_run_disabled_tests).

class StoreOrdersTableRender : public StoreOrdersTableTest, public ::testing::WithParamInterface<QSize> {};

// Passes the call on to the real receipt helper, so the render shows the actual preview dialog
// instead of a recorded call.
struct PreviewPrinter : PosInvoicePrinter {
    QCoro::Task<void> printReceipt(QPointer<QWidget> context, ReceiptDocumentArgs args, int64_t storeId,
                                   bool forceDialog) override {
        return PosReceiptHelper::printReceipt(std::move(context), std::move(args), storeId, forceDialog);
    }
};

TEST_P(StoreOrdersTableRender, DISABLED_TablePageViewAndPreview) {
    auto service = std::make_shared<FakePrintService>();
    service->printers = {{"Counter Printer", "counter_printer", true}};
    service->holdList = true;  // the printers come in after the preview shows
    platform::Registry::setPrintService(service);
    FakeMarketplace market;
    market.seedDemoOrders(40);
    rows = market.store(market.storeIds().front()).entities["orders"];
    std::reverse(rows.begin(), rows.end());
    // As with the other printers, it has to be in place before open() builds the services.
    printer = std::make_shared<PreviewPrinter>();
    open(GetParam());
    const QString w = QString::number(GetParam().width());
    render_util::saveComposite(window, {}, QStringLiteral("orders-table-") + w);
    page->openPageViewMenu();
    settle();
    render_util::saveComposite(window, {}, QStringLiteral("orders-pageview-") + w);
    page->closePageViewMenu();
    QTest::mouseClick(button(0, "OrderPrintInvoice"), Qt::LeftButton);
    ReceiptPreviewModal *preview = waitForDialog<ReceiptPreviewModal>();
    ASSERT_NE(preview, nullptr);
    // Waits until the preview has asked for the printers. Releasing the list before that request
    // would leave it nothing to answer.
    ASSERT_TRUE(pollUntil([&] { return service->waiting == 1; }));
    service->release();
    // Both the printer list and the drawn receipt must be finished, or the image would show a
    // half-built preview.
    ASSERT_TRUE(pollUntil([&] { return !preview->isLoading() && !preview->preview()->isBuilding(); }));
    settle();
    render_util::saveComposite(window, {preview}, QStringLiteral("orders-reprint-preview-") + w);
    // Closes the dialog while its window still exists, then takes the fake print service out of
    // the registry so later tests do not get it.
    preview->reject();
    platform::Registry::setPrintService(nullptr);
}

// The image names carry the width alone, so two sizes of equal width would overwrite each other's
// files.
INSTANTIATE_TEST_SUITE_P(Sizes, StoreOrdersTableRender, ::testing::Values(QSize(1280, 800), QSize(1600, 900), QSize(1920, 1080)));

} // namespace store_orders_table_test
