// Renders the fixture list page (the product list's columns, 26 rows) in a stand-in of
// the store shell at 1280x800 and 1920x1080: filled, with each menu open, empty and
// failed. PNGs in the temp folder for a person to look at.
#include "core/theme/app_theme.h"
#include "core/widgets/table/table_maker_fixture.h"
#include "core/widgets/table/table_maker_frame.h"
#include "core/widgets/table/table_maker_menu.h"
#include "../render_util.h"
#include "support/await.h"
#include "support/test_env.h"

#include <QApplication>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>
#include <iostream>
#include <stdexcept>

namespace table_maker_render_test {

using table_maker_fixture::Product;

namespace {

// What the next load gives: the test holds one pointer to it and the page's reader another, so a
// field changed here takes effect at the next load() and leaves the rows already shown alone.
struct Source {
    std::vector<Product> rows = table_maker_fixture::products(26);
    std::optional<std::string> failure;
};

// Runs as a coroutine because of co_return, so the throw is kept in the task and reaches whoever
// awaits it, not the caller that creates it. The pointer is taken by value, which keeps the source
// alive as long as the task.
QCoro::Task<std::vector<Product>> read(std::shared_ptr<Source> s) {
    std::vector<Product> rows = s->rows;
    const auto failure = s->failure;
    if (failure) throw std::runtime_error(*failure);
    co_return rows;
}

// The store shell around a page: the top bar, the sidebar and the page's padding.
struct Shell {
    QWidget window;
    // Owned by the widget tree (content, then window), so it is never deleted here and goes when
    // the window does.
    TableMakerFrame *frame = nullptr;
    std::shared_ptr<Source> source = std::make_shared<Source>();

    // Returns once the first load has ended, so a test can take pictures at once. The checks are
    // EXPECT because ASSERT returns from the function, which a constructor does not allow.
    explicit Shell(QSize size) {
        const auto c = AppTheme::light().colors();
        window.resize(size);
        QVBoxLayout *outer = render_util::pageWithAppBar(&window, QStringLiteral("Zentora Sellers \u00B7 Products"));
        auto *row = new QHBoxLayout;
        row->setSpacing(0);
        auto *sidebar = new QWidget(&window);
        // Fixed, so the window's size decides the table's room: 1280 - 260 - 24 of padding leaves
        // at most 996 px, 1920 leaves at most 1636.
        sidebar->setFixedWidth(260);
        // A plain child widget does not paint its palette's window colour unless this is set.
        sidebar->setAutoFillBackground(true);
        QPalette pal = sidebar->palette();
        pal.setColor(QPalette::Window, c.sidebar);
        sidebar->setPalette(pal);
        row->addWidget(sidebar);
        auto *content = new QWidget(&window);
        content->setAutoFillBackground(true);
        pal = content->palette();
        pal.setColor(QPalette::Window, c.background);
        content->setPalette(pal);
        auto *padded = new QVBoxLayout(content);
        padded->setContentsMargins(12, 10, 12, 10);
        auto state = table_maker_fixture::productState();
        state->setStoreId(42);
        frame = new TableMakerFrame(state, content);
        padded->addWidget(frame);
        row->addWidget(content, 1);
        outer->addLayout(row, 1);
        // The reader captures the shared pointer, not the shell, so it holds the source by itself.
        auto src = source;
        frame->setReader<Product>([src] { return read(src); });
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        frame->start();
        // Without this wait the first picture could be taken while the rows are still being read.
        EXPECT_TRUE(testing_support::pollUntil([&] { return !frame->state().loading(); }));
    }

    QToolButton *button(const char *name) { return window.findChild<QToolButton *>(QString::fromLatin1(name)); }
    // Searches the application's windows, since an open menu is a window of its own. Hidden ones
    // are passed over, and null means that no such menu is open.
    QWidget *popup(const char *name) {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->objectName() == QLatin1String(name) && w->isVisible()) return w;
        return nullptr;
    }
};

} // namespace

TEST(TableMakerRender, FixturePageFilledMenusEmptyAndFailed) {
    AppTheme::light().apply(qApp);
    testing_support::TestEnv env;
    QStringList written;
    for (const QSize size : {QSize(1280, 800), QSize(1920, 1080)}) {
        const QString tag = QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
        // Each size gets a new shell, because a pass leaves its page sorted, with other columns
        // and without rows.
        Shell shell(size);
        written << render_util::saveComposite(&shell.window, {}, QStringLiteral("table_maker_filled_") + tag);

        QTest::mouseClick(shell.button("TableMakerSearchIn"), Qt::LeftButton);
        QWidget *menu = shell.popup("TableMakerSearchInMenu");
        // Stops the test here, as the null menu would be drawn and sent a key next.
        ASSERT_TRUE(menu);
        written << render_util::saveComposite(&shell.window, {menu}, QStringLiteral("table_maker_search_in_") + tag);
        QTest::keyClick(menu, Qt::Key_Escape);

        QTest::mouseClick(shell.button("TableMakerOperator"), Qt::LeftButton);
        menu = shell.popup("TableMakerOperatorMenu");
        ASSERT_TRUE(menu);
        written << render_util::saveComposite(&shell.window, {menu}, QStringLiteral("table_maker_operator_") + tag);
        QTest::keyClick(menu, Qt::Key_Escape);

        QTest::mouseClick(shell.button("TableMakerPageView"), Qt::LeftButton);
        // The frame itself tells whether this menu is open, and the picture needs no extra widget
        // for it.
        ASSERT_TRUE(shell.frame->pageViewMenuOpen());
        written << render_util::saveComposite(&shell.window, {}, QStringLiteral("table_maker_page_view_") + tag);
        shell.frame->closePageViewMenu();

        // Every column, sorted by price, on the last page.
        for (const auto &c : shell.frame->state().config().columns) shell.frame->state().toggleColumn(c.key, true);
        shell.frame->state().toggleSort(QStringLiteral("Price"));
        // 26 rows by 10 make three pages, so two steps on from page 1 show the last six. The size
        // has to be set first, since setting it goes back to page 1.
        shell.frame->state().setPageSize(10);
        shell.frame->state().nextPage();
        shell.frame->state().nextPage();
        // The state was changed directly and not through the page's controls, so the widgets are
        // rebuilt before the picture.
        shell.frame->rebuild();
        written << render_util::saveComposite(&shell.window, {}, QStringLiteral("table_maker_all_columns_") + tag);

        // A failed load over the filled page: the header keeps the count of the records kept.
        shell.source->failure = "The local catalog could not be read: database disk image is malformed";
        testing_support::awaitOrFail(shell.frame->load());
        written << render_util::saveComposite(&shell.window, {}, QStringLiteral("table_maker_failed_") + tag);
        EXPECT_EQ(shell.window.findChild<QStackedWidget *>("TableMakerBody")->currentWidget()->objectName(),
                  "TableMakerError");

        // The failure has to go as well as the rows, because read() throws while it is set,
        // whatever the rows are.
        shell.source->failure.reset();
        shell.source->rows.clear();
        shell.frame->setEmptyText(QStringLiteral("No catalog yet. Click Sync All in the top bar."));
        testing_support::awaitOrFail(shell.frame->load());
        written << render_util::saveComposite(&shell.window, {}, QStringLiteral("table_maker_empty_") + tag);
    }
    // The size of a file that does not exist is 0, so a picture that was never written fails here
    // too.
    for (const QString &path : written) EXPECT_GT(QFileInfo(path).size(), 10000) << path.toStdString();
    std::cout << "renders: " << written.join(' ').toStdString() << "\n";
}

} // namespace table_maker_render_test
