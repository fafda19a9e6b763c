/*
 * Checks the snack bar from two sides: the request as a sink records it (colour, duration, window)
 * and the card widget that appears. The fixture shows a 1280 x 800 window with a label in it, and
 * that label is handed over as the caller. The tests cover the colour picked from the text, the
 * card's place before and after a resize, replacement by a newer bar, the timeout and a call
 * without a caller. The last test saves a picture of the bar in four colours at two page sizes and
 * samples one pixel from each.
 */
#include "core/theme/app_theme.h"
#include "core/widgets/app_snack_bar.h"
#include "render_util.h"
#include "support/await.h"
#include "support/snack_sink.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <memory>

namespace app_snack_bar_test {

using namespace std::chrono_literals;
using testing_support::pollUntil;

namespace {

class AppSnackBarTest : public ::testing::Test {
protected:
    void SetUp() override {
        window = std::make_unique<QWidget>();
        window->resize(1280, 800);
        child = new QLabel(QStringLiteral("page"), window.get());
        window->show();
        // A failed assertion here keeps the test body from running, so no test goes on with a
        // window that is not on screen.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    void TearDown() override {
        // The bar goes first, while the window it sits in still exists; reset() then deletes the
        // window and the label with it.
        app_snack_bar::dismiss();
        window.reset();
    }

    testing_support::SnackSink sink;
    std::unique_ptr<QWidget> window;
    // Owned by the window as its parent, so it must not be deleted by hand and dangles once the
    // window is reset.
    QWidget *child = nullptr;
};

} // namespace

TEST_F(AppSnackBarTest, ColourWithoutOneOfItsOwn) {
    struct Case {
        const char *text;
        QRgb colour;
    } cases[] = {
        {"Saved & synced online successfully!", app_snack_bar::kSuccess},
        {"Item SAVED", app_snack_bar::kSuccess},
        {"unsaved changes", app_snack_bar::kSuccess},  // "saved" anywhere in the text
        {"Syncing in background", app_snack_bar::kInfo},
        {"", app_snack_bar::kInfo},
    };
    // The cases pin three rules: the word is matched in either case, it counts even inside
    // "unsaved", and a text without it, the empty one included, gets the info colour.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        showAppSnackBar(child, c.text);
        EXPECT_EQ(sink.last()->colour, QColor::fromRgba(c.colour));
        EXPECT_EQ(sink.last()->duration, 4s);
    }
    // The text alone would give the success colour and 4 s, so the error colour and 2 s show that
    // passed values win over the defaults.
    showAppSnackBar(child, "Saved", QColor::fromRgba(app_snack_bar::kError), 2s);
    EXPECT_EQ(sink.last()->colour, QColor::fromRgba(app_snack_bar::kError));
    EXPECT_EQ(sink.last()->duration, 2s);
}

TEST_F(AppSnackBarTest, CardSitsOverTheBottomOfTheCallersWindow) {
    showAppSnackBar(child, "Saved. Syncing in background\u2026");
    QWidget *card = app_snack_bar::current();
    ASSERT_TRUE(card);
    EXPECT_EQ(card->parentWidget(), window.get());
    EXPECT_EQ(sink.last()->window, window.get());
    EXPECT_TRUE(card->isVisible());
    EXPECT_EQ(card->geometry().left(), 20);
    // QRect::right() is left + width - 1, hence the extra 1: a card over columns 20 to 1259 gives
    // 1280 - 1259 - 1 = 20.
    EXPECT_EQ(window->width() - card->geometry().right() - 1, 20);
    EXPECT_EQ(window->height() - card->geometry().bottom() - 1, 24);
    auto *label = card->findChild<QLabel *>(QStringLiteral("appSnackBarText"));
    ASSERT_TRUE(label);
    EXPECT_EQ(label->font().pixelSize(), 14);
    EXPECT_EQ(label->font().weight(), QFont::DemiBold);

    window->resize(1024, 768);
    QApplication::processEvents();
    // The card follows the window: 1024 less 20 at either side is 984.
    EXPECT_EQ(card->geometry().width(), 1024 - 40);
    EXPECT_EQ(768 - card->geometry().bottom() - 1, 24);
}

TEST_F(AppSnackBarTest, NewBarReplacesTheOldAtOnceAndAnOldTimerLeavesItAlone) {
    // These 40 ms run out within the 120 ms spin below, while the second bar's 10 s do not. A
    // timer that closed whatever bar is current would take the second one down.
    showAppSnackBar(child, "first", std::nullopt, 40ms);
    // QPointer turns null when the card is deleted, so the check below can accept a deleted card
    // as well as a hidden one.
    QPointer<QWidget> first = app_snack_bar::current();
    showAppSnackBar(child, "second", std::nullopt, 10s);
    QPointer<QWidget> second = app_snack_bar::current();
    ASSERT_TRUE(second);
    EXPECT_NE(first, second);
    EXPECT_TRUE(!first || !first->isVisible());
    testing_support::spinFor(120ms);
    EXPECT_EQ(app_snack_bar::current(), second);
    EXPECT_TRUE(second->isVisible());
    int shown = 0;
    // Counts visible cards, not all that are found, since a replaced one may still be a hidden
    // child of the window.
    for (QWidget *w : window->findChildren<QWidget *>(QStringLiteral("appSnackBar"))) shown += w->isVisible();
    EXPECT_EQ(shown, 1);
}

TEST_F(AppSnackBarTest, BarLeavesAfterItsDuration) {
    showAppSnackBar(child, "short", std::nullopt, 30ms);
    QPointer<QWidget> card = app_snack_bar::current();
    ASSERT_TRUE(card);
    // The 2 s are just the limit for the wait; the bar itself asks for 30 ms.
    EXPECT_TRUE(pollUntil([&] { return !card || !card->isVisible(); }, 2s));
    EXPECT_EQ(app_snack_bar::current(), nullptr);
}

TEST_F(AppSnackBarTest, WithoutAContextTheBarGoesOnTheMainWindow) {
    // With no caller there is no widget to take the window from, so the test makes its own window
    // the active one first.
    window->activateWindow();
    showAppSnackBar(nullptr, "No context");
    ASSERT_TRUE(app_snack_bar::current());
    EXPECT_EQ(app_snack_bar::current()->window(), window.get());
}

// Each colour over a page at both window sizes, for a person to look at.
TEST_F(AppSnackBarTest, RendersEachColour) {
    struct Case {
        const char *name;
        const char *text;
        QRgb colour;
    } cases[] = {
        {"info", "Saved. Syncing in background\u2026", app_snack_bar::kInfo},
        {"success", "Saved & synced online successfully!", app_snack_bar::kSuccess},
        {"warning", "Saved locally. Website sync pending: The postal code must be 6 digits.", app_snack_bar::kWarning},
        {"error", "A Unit with this Symbol already exists.", app_snack_bar::kError},
    };
    AppTheme::light().apply(qApp);
    auto page = std::make_unique<QWidget>();
    QVBoxLayout *body = render_util::pageWithAppBar(page.get(), QStringLiteral("Demo Kirana Store \u00b7 Units"));
    auto *hint = new QLabel(QStringLiteral("Units of this store"), page.get());
    AppTheme::setTextRole(hint, AppTheme::TextRole::headline);
    body->addWidget(hint);
    body->addStretch();
    page->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(page.get()));
    for (const QSize size : {QSize(1280, 800), QSize(1920, 1080)}) {
        page->resize(size);
        for (const auto &c : cases) {
            // The hint is the caller, so the bar lands on this page and not on the fixture's
            // window.
            showAppSnackBar(hint, c.text, QColor::fromRgba(c.colour));
            // Lets the resize and the new card settle before the page is grabbed.
            QApplication::processEvents();
            const QImage shot = page->grab().toImage();
            const QString path = QDir(render_util::renderDir())
                                     .filePath(QStringLiteral("snack_%1_%2.png").arg(c.name).arg(size.width()));
            ASSERT_TRUE(shot.save(path));
            // The card's own colour is drawn inside it, above the bottom margin.
            const QPoint inside(size.width() / 2, size.height() - 24 - 6);
            // At 1280 x 800 the sample is at (640, 770), 6 px above the card's lower edge. rgb()
            // gives an opaque value on both sides, so alpha plays no part.
            EXPECT_EQ(shot.pixelColor(inside).rgb(), QColor::fromRgba(c.colour).rgb()) << c.name;
        }
    }
}

} // namespace app_snack_bar_test
