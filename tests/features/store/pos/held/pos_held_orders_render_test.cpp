// Renders the held orders list over a sale-screen stand-in, for looking at it: filled,
// with each menu open, with no match, and narrow enough to scroll sideways. The pictures
// go to $POS_HELD_RENDER_DIR when set, else into a temporary folder.
#include "core/theme/app_theme.h"
#include "core/widgets/app_navigator.h"
#include "features/store/pos/held/pos_held_orders_dialog.h"
#include "features/store/pos/held/pos_table_maker_widgets.h"
#include "support/await.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace pos_held_orders_render_test {

using namespace pos_held_table;
using testing_support::awaitOrFail;
using testing_support::pollUntil;

namespace {

// Builds 26 rows with ids falling from 26 to 1, mixing ordinary values with awkward ones. Ids with
// id % 7 == 1 have no name or note, multiples of 3 have no phone, id 22 has an empty cart and id 3
// has a date that cannot be parsed.
std::vector<Json> sampleRows() {
    const char *names[] = {"Anita Sharma", "", "Ravi Kumar", "Meera Iyer", "Walk-in", "Farhan Ali", "Priya Nair"};
    const char *notes[] = {"Table 4, extra spicy, no onion; pack the chutney separately and call before delivery at the back gate",
                           "", "Parcel", "", "₹1,250.50 advance paid", "", "Birthday cake at 8"};
    std::vector<Json> rows;
    for (int id = 26; id >= 1; --id) {
        // The cart has 1 to 4 lines. Id 26 gets 26 % 4 + 1 = 3 lines priced 305, 306 and 307 with
        // quantities 1, 2 and 1, so the amounts differ enough to make sorting visible.
        Json cart = Json::array();
        for (int i = 0; i < id % 4 + 1; ++i)
            cart.push_back({{"product_id", i + 1}, {"qty", double(i % 2 + 1)}, {"unit_price", 45.0 + id * 10 + i}});
        Json row = {{"id", id},
                    {"store_id", 7},
                    {"customer_name", names[id % 7]},
                    {"customer_phone", id % 3 ? "98450" + std::to_string(10000 + id) : ""},
                    {"cart_json", id == 22 ? std::string("[]") : cart.dump()},
                    {"note", notes[id % 7]},
                    {"created_at", id == 3 ? std::string("x") : "2025-03-08T" + std::to_string(9 + id % 12) + ":0" + std::to_string(id % 10) + ":00"}};
        rows.push_back(row);
    }
    return rows;
}

class PosHeldOrdersRenderTest : public ::testing::Test {
protected:
    QMainWindow window;
    NavigatorState navigator{&AppNavigator::key};
    // Removed with its contents when the fixture is destroyed, so pictures outlive the run only
    // when the environment variable names another folder.
    QTemporaryDir temp;
    QString dir;

    void SetUp() override {
        AppTheme::light().apply(qApp);
        dir = qEnvironmentVariableIsSet("POS_HELD_RENDER_DIR") ? qEnvironmentVariable("POS_HELD_RENDER_DIR") : temp.path();
        // QImage::save does not create folders, so the target has to exist before the first
        // picture.
        QDir().mkpath(dir);
        auto *page = new QLabel(QStringLiteral("Sale screen"));
        page->setAlignment(Qt::AlignCenter);
        page->setStyleSheet(QStringLiteral("background: #F4F6F7; color: #5D6D7E; font-size: 28px;"));
        window.setCentralWidget(page);
        window.show();
    }

    // Finds the open dialog by type, since show() hands back a task and not the dialog. Returns
    // null until one is visible, which lets the test poll it.
    static PosHeldOrdersModal *shown() {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *d = qobject_cast<PosHeldOrdersModal *>(w); d && d->isVisible()) return d;
        return nullptr;
    }

    // The window dimmed, the dialog centred on it and, when given, an open menu under its button.
    void save(PosHeldOrdersModal *d, const QString &name, QMenu *menu = nullptr, QWidget *menuButton = nullptr) {
        const QSize size = window.size();
        // Pending resize and layout events must run first, or the picture would show stale
        // geometry.
        QApplication::processEvents();
        QImage shot(size, QImage::Format_ARGB32);
        shot.fill(Qt::white);
        QPainter p(&shot);
        // This draws the window and its children. The dialog is a top-level widget of its own, so
        // it is grabbed and painted separately below.
        window.render(&p);
        p.fillRect(shot.rect(), QColor(0, 0, 0, 0x8A));
        const QPoint at((size.width() - d->width()) / 2, (size.height() - d->height()) / 2);
        p.drawPixmap(at, d->grab());
        if (menu && menuButton) {
            menu->popup(menuButton->mapToGlobal(QPoint(0, menuButton->height())));
            QApplication::processEvents();
            // The button's lower left corner in dialog coordinates; adding the dialog's offset in
            // the picture puts the menu right under its button.
            const QPoint local = menuButton->mapTo(d, QPoint(0, menuButton->height()));
            p.drawPixmap(at + local, menu->grab());
            menu->hide();
        }
        p.end();
        // The width keeps the sizes apart, as in held_filled_1280.png and held_filled_1920.png.
        const QString file = dir + "/" + name + "_" + QString::number(size.width()) + ".png";
        EXPECT_TRUE(shot.save(file)) << file.toStdString();
    }
};

} // namespace

TEST_F(PosHeldOrdersRenderTest, RenderTheList) {
    for (QSize size : {QSize(1280, 800), QSize(1920, 1080), QSize(850, 700)}) {
        window.resize(size);
        QApplication::processEvents();
        auto nothing = [](Json) -> QCoro::Task<void> { co_return; };
        // The task stays unfinished while the dialog is open, so it is kept and awaited after the
        // dialog is closed.
        QCoro::Task<void> task = PosHeldOrdersDialog::show(&window, sampleRows(), nothing, nothing);
        PosHeldOrdersModal *d = nullptr;
        ASSERT_TRUE(pollUntil([&] { return (d = shown()) != nullptr; }));
        save(d, "held_filled");
        if (size.width() != 850) {
            save(d, "held_menu_columns", d->toolbar()->searchColumnMenu(), d->toolbar()->searchColumnButton());
            save(d, "held_menu_operators", d->toolbar()->operatorMenu(), d->toolbar()->operatorButton());
            d->findChild<HeldSortHead *>("sortHead_amount")->click();
            d->footer()->onButton()->click();
            save(d, "held_page2");
            // No sample name, phone or note contains this text, so the list comes up empty.
            QTest::keyClicks(d->toolbar()->searchField(), "nobody");
            save(d, "held_no_match");
        } else {
            // The narrowest size is there to prove that the table switches to sideways scrolling.
            EXPECT_TRUE(d->table()->currentWidth().scrolls);
        }
        // Closing the dialog lets the task finish. The dialog is deleted only after that, because
        // the coroutine may still use it until then.
        d->reject();
        awaitOrFail(std::move(task));
        delete d;
    }
}

} // namespace pos_held_orders_render_test
