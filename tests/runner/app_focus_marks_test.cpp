// Keyboard users see where they are: every Tab stop of the store list and of the sale
// screen draws a visible mark while it has the focus, and the sidebar, which takes no
// focus, is never a stop.
#include "app_fixture.h"
#include "../core/widgets/render_util.h"
#include "features/shell/store_sidebar.h"
#include "features/store/pos/screen/pos_page.h"
#include "features/store/pos/screen/pos_product_search_bar.h"
#include "features/store/pos/sale/pos_sale_controller.h"
#include "features/store/pos/screen/pos_scan_focus.h"

#include <QAbstractButton>
#include <QApplication>
#include <QImage>
#include <QScrollArea>
#include <QTest>

namespace app_focus_marks_test {

using namespace app_test;

namespace {

QString nameOf(const QWidget *w) {
    if (!w) return QStringLiteral("(none)");
    QString n = QString::fromLatin1(w->metaObject()->className());
    if (!w->objectName().isEmpty()) n += QLatin1Char('#') + w->objectName();
    if (auto *b = qobject_cast<const QAbstractButton *>(w); b && !b->text().isEmpty()) n += " \"" + b->text() + "\"";
    if (!w->toolTip().isEmpty()) n += " [" + w->toolTip() + "]";
    return n;
}

class AppFocusMarks : public AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        view->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(view));
    }

    // The Tab stops of the window, once round from the widget that has the focus now.
    std::vector<QWidget *> tabStops() {
        std::vector<QWidget *> stops;
        for (int i = 0; i < 120; ++i) {
            QWidget *f = QApplication::focusWidget();
            if (!f) break;
            if (std::find(stops.begin(), stops.end(), f) != stops.end()) break;
            stops.push_back(f);
            QTest::keyClick(f, Qt::Key_Tab);
        }
        return stops;
    }

    // The widget's place on the window with the focus on it and with no focus at all
    // differ in more than a few pixels.
    bool showsAMark(QWidget *stop) {
        for (QWidget *p = stop->parentWidget(); p; p = p->parentWidget())
            if (auto *scroll = qobject_cast<QScrollArea *>(p)) scroll->ensureWidgetVisible(stop);
        QApplication::processEvents();
        const QRect area = QRect(stop->mapTo(view, QPoint(0, 0)), stop->size()).adjusted(-3, -3, 3, 3) & view->rect();
        stop->setFocus(Qt::TabFocusReason);
        QApplication::processEvents();
        const QImage focused = view->grab(area).toImage();
        stop->clearFocus();
        QApplication::processEvents();
        const QImage unfocused = view->grab(area).toImage();
        if (focused.size() != unfocused.size()) return true;
        int differ = 0;
        for (int y = 0; y < focused.height(); ++y)
            for (int x = 0; x < focused.width(); ++x)
                if (focused.pixel(x, y) != unfocused.pixel(x, y)) ++differ;
        return differ >= 24;
    }

    std::vector<QString> unmarkedStops(const std::vector<QWidget *> &stops) {
        std::vector<QString> out;
        for (QWidget *stop : stops)
            if (!showsAMark(stop)) out.push_back(nameOf(stop));
        return out;
    }
};

std::string joined(const std::vector<QString> &names) {
    QStringList l;
    for (const QString &n : names) l << n;
    return l.join(QStringLiteral(", ")).toStdString();
}

TEST_F(AppFocusMarks, EveryTabStopOfTheStoreListAndTheSaleScreenShowsAMarkAndTheSidebarIsNone) {
    StoreShell *shell = signInWithTheDemoLogin();
    ASSERT_NE(shell, nullptr);
    // My Stores opens with the focus in its filter.
    auto *filter = shell->storeList()->findChild<QLineEdit *>(QStringLiteral("myStoresSearch"));
    ASSERT_TRUE(pollUntil([&] { return QApplication::focusWidget() == filter; }));
    const std::vector<QWidget *> listStops = tabStops();
    ASSERT_GE(listStops.size(), 3u);
    const std::vector<QString> listUnmarked = unmarkedStops(listStops);
    EXPECT_TRUE(listUnmarked.empty()) << "no focus mark on: " << joined(listUnmarked);

    ASSERT_NE(openFirstListedStore(shell), 0);
    auto *posEntry = shell->storeBody()->sidebar()->findChild<QAbstractButton *>(QStringLiteral("sidebar:Create POS"));
    ASSERT_NE(posEntry, nullptr);
    QTest::mouseClick(posEntry, Qt::LeftButton);
    PosPage *page = nullptr;
    ASSERT_TRUE(pollUntil(
        [&] {
            page = qobject_cast<PosPage *>(shell->storeBody()->router()->page());
            return page && page->controller() && !page->controller()->loading() && page->standardLayout() &&
                   page->standardLayout()->isVisible() && page->graphicsEffect() == nullptr;
        },
        std::chrono::seconds(20)));
    // The scan field's focus request has run out, so the walk keeps the focus it moves.
    ASSERT_TRUE(pollUntil([&] { return page->searchBar()->scanField()->hasFocus(); }));
    ASSERT_TRUE(pollUntil([&] { return !page->searchBar()->scanFocus()->listening(); }, std::chrono::seconds(5)));
    const std::vector<QWidget *> saleStops = tabStops();
    ASSERT_GE(saleStops.size(), 10u);
    for (QWidget *w : saleStops) {
        EXPECT_FALSE(shell->storeBody()->sidebar()->isAncestorOf(w)) << "the sidebar took the focus: " << nameOf(w).toStdString();
    }
    const std::vector<QString> saleUnmarked = unmarkedStops(saleStops);
    EXPECT_TRUE(saleUnmarked.empty()) << "no focus mark on: " << joined(saleUnmarked);
}

} // namespace

} // namespace app_focus_marks_test
