/*
 * Checks which popup an Esc press closes and what its caller gets back, and, in the last test, how
 * wide a page body lays out its child. EscFixture nests a line edit inside the Esc layer inside a
 * KeySink, so an Esc the layer passes on raises the sink's counter. Dialogs are shown through the
 * fixture's navigator, which hands back a task; a test sends keys synchronously, then awaits that
 * task for the result. The layer's static queries follow whichever navigator is mounted under
 * AppNavigator::key, so the fixture must be alive for them to find a popup.
 */
#include "core/widgets/app_navigator.h"
#include "core/widgets/esc_close_dialogs.h"
#include "core/widgets/responsive_page_body.h"
#include "support/await.h"

#include <QDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace esc_layer_test {

using testing_support::awaitOrFail;
using testing_support::pollUntil;

namespace {

// What reaches the window behind the Esc layer.
class KeySink : public QWidget {
public:
    int escapes = 0;
    explicit KeySink(QWidget *parent = nullptr) : QWidget(parent) {}

protected:
    // The base handler is not called and the event stays accepted, so a key arriving here travels
    // no further up the widget tree.
    void keyPressEvent(QKeyEvent *e) override {
        if (e->key() == Qt::Key_Escape) ++escapes;
    }
};

// The destructor body runs before any member goes, then members go in reverse order: the navigator
// first, the window last. Dialogs are therefore deleted while the navigator is still there to see
// them go.
struct EscFixture {
    QMainWindow window;
    KeySink *sink = new KeySink;
    QLineEdit *field = nullptr;
    EscCloseDialogs *layer = nullptr;
    NavigatorState navigator{&AppNavigator::key};

    EscFixture() {
        auto *content = new QWidget;
        auto *layout = new QVBoxLayout(content);
        field = new QLineEdit(content);
        layout->addWidget(field);
        layer = new EscCloseDialogs(content, sink);
        auto *sinkLayout = new QVBoxLayout(sink);
        // Adding the layer to this layout reparents it to the sink, and setCentralWidget then
        // gives the sink to the window. The raw pointers here own nothing.
        sinkLayout->addWidget(layer);
        window.setCentralWidget(sink);
        window.resize(800, 600);
        window.show();
        field->setFocus();
    }
    ~EscFixture() {
        // A dialog is a top-level widget even with a parent, so this list finds it. The dialogs
        // from dialog() are siblings under the window, so deleting one does not delete another
        // later in the list.
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (w != &window && qobject_cast<QDialog *>(w)) delete w;
        }
    }

    // The dialog comes back hidden; showDialog is what makes it visible. It holds one line edit,
    // which gives focusIn a target.
    QDialog *dialog(const QString &name) {
        auto *d = new QDialog(&window);
        d->setObjectName(name);
        auto *l = new QVBoxLayout(d);
        auto *edit = new QLineEdit(d);
        edit->setObjectName(name + QStringLiteral("Field"));
        l->addWidget(edit);
        return d;
    }
};

// sendEvent delivers straight to the target and returns after handling, so no window focus or
// event loop is needed. An ignored key press is then offered to the parent widgets in turn, as
// with a real key.
void pressEscape(QWidget *target, bool autoRepeat = false) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier, QString(), autoRepeat);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Escape, Qt::NoModifier, QString(), autoRepeat);
    QApplication::sendEvent(target, &release);
}

QWidget *focusIn(QDialog *d) { return d->findChild<QLineEdit *>(); }

} // namespace

TEST(EscLayer, EscClosesADialogThatAClickOutsideDoesNotCloseWithNoResult) {
    EscFixture f;
    QDialog *d = f.dialog("plain");
    auto task = f.navigator.showDialog(d, RouteOptions{{}, false});
    ASSERT_TRUE(d->isVisible());
    ASSERT_EQ(EscCloseDialogs::topPopup(), f.navigator.topRoute());
    pressEscape(focusIn(d));
    EXPECT_FALSE(d->isVisible());
    // An Esc close yields nullopt, not QDialog::Rejected, so a caller can tell it from an answer
    // given in the dialog.
    EXPECT_EQ(awaitOrFail(std::move(task)), std::nullopt);
    EXPECT_EQ(EscCloseDialogs::topPopup(), nullptr);
    EXPECT_EQ(f.sink->escapes, 0);
}

TEST(EscLayer, ADismissibleDialogClosesThroughTheToolkitNotTheLayer) {
    EscFixture f;
    QDialog *d = f.dialog("dismissible");
    auto task = f.navigator.showDialog(d, RouteOptions{{}, true});
    // The result is nullopt on either path, so this refusal before the key press is what shows
    // that the layer leaves a dismissible route alone.
    EXPECT_FALSE(EscCloseDialogs::popTopPopup());
    EXPECT_TRUE(d->isVisible());
    pressEscape(focusIn(d));
    EXPECT_FALSE(d->isVisible());
    EXPECT_EQ(awaitOrFail(std::move(task)), std::nullopt);
}

TEST(EscLayer, AMarkedDialogIgnoresEscAndItsWindowCloseButton) {
    EscFixture f;
    QDialog *d = f.dialog("approval");
    auto task = f.navigator.showDialog(d, RouteOptions{EscNoHide::arguments(), false});
    EXPECT_TRUE(EscCloseDialogs::topIsEscNoHide());
    pressEscape(focusIn(d));
    pressEscape(d);
    QCloseEvent close;
    QApplication::sendEvent(d, &close);  // not spontaneous: a program's own close goes through
    EXPECT_FALSE(d->isVisible());
    // A marked dialog closed by its program reports Rejected rather than the nullopt of an Esc
    // close.
    EXPECT_EQ(awaitOrFail(std::move(task)), QDialog::Rejected);

    QDialog *d2 = f.dialog("approval2");
    auto task2 = f.navigator.showDialog(d2, RouteOptions{EscNoHide::arguments(), false});
    // Visibility is read straight after Esc, with no close event in between. The dialog then ends
    // with accept(), so Accepted proves the earlier key left no result behind.
    pressEscape(focusIn(d2));
    EXPECT_TRUE(d2->isVisible());
    EXPECT_FALSE(EscCloseDialogs::popTopPopup());
    d2->accept();
    EXPECT_EQ(awaitOrFail(std::move(task2)), QDialog::Accepted);
    EXPECT_FALSE(EscCloseDialogs::topIsEscNoHide());
}

TEST(EscLayer, MarkerTable) {
    struct Case {
        QVariant arguments;
        bool marked;
    };
    // Both key spellings count, in a map or a hash, but the value must be a real bool. QVariant
    // would convert the string "true" and the number 1 to true, so a plain toBool() would fail
    // those rows.
    const Case cases[] = {
        {EscNoHide::arguments(), true},
        {QVariantMap{{"esc_no_hide", true}}, true},
        {QVariantMap{{"escNoHide", true}}, true},
        {QVariantHash{{"escNoHide", true}}, true},
        {QVariantMap{{"escNoHide", "true"}}, false},
        {QVariantMap{{"escNoHide", 1}}, false},
        {QVariantMap{{"esc_no_hide", false}}, false},
        {QVariantMap{{"other", true}}, false},
        {QVariant(true), false},
        {QVariant(QStringLiteral("escNoHide")), false},
        {QVariant(), false},
    };
    for (const Case &c : cases) EXPECT_EQ(EscNoHide::isMarked(c.arguments), c.marked) << c.arguments.toString().toStdString();
}

TEST(EscLayer, WithNoPopupEscIsPassedOn) {
    {
        // The inner block destroys the fixture, and its navigator with it, before the checks at
        // the end that need no navigator mounted.
        EscFixture f;
        EXPECT_EQ(EscCloseDialogs::topPopup(), nullptr);  // the home route alone
        QWidget page;
        f.navigator.pushPage(&page);
        EXPECT_TRUE(f.navigator.canPop());
        EXPECT_EQ(EscCloseDialogs::topPopup(), nullptr);  // a page on top
        EXPECT_FALSE(EscCloseDialogs::popTopPopup());
        pressEscape(f.field);
        // The line edit does not use Esc and the layer has no popup to close, so the press climbs
        // to the sink and is counted once.
        EXPECT_EQ(f.sink->escapes, 1);
        f.navigator.pop();
        EXPECT_FALSE(f.navigator.canPop());
    }
    // No navigator mounted at all.
    EXPECT_EQ(AppNavigator::key.currentState(), nullptr);
    EXPECT_EQ(EscCloseDialogs::topPopup(), nullptr);
    EXPECT_FALSE(EscCloseDialogs::popTopPopup());
    EXPECT_FALSE(EscCloseDialogs::topIsEscNoHide());
}

TEST(EscLayer, HoldingEscClosesOnePopup) {
    EscFixture f;
    QDialog *lower = f.dialog("lower");
    auto lowerTask = f.navigator.showDialog(lower, RouteOptions{{}, false});
    QDialog *upper = f.dialog("upper");
    auto upperTask = f.navigator.showDialog(upper, RouteOptions{{}, false});
    pressEscape(focusIn(upper));
    // The lower dialog is now on top and would close on a fresh press. The auto-repeat flag alone
    // marks these as the same held key, so both must be ignored; the unflagged press further down
    // closes it.
    pressEscape(focusIn(lower), true);  // the key repeats while held
    pressEscape(focusIn(lower), true);
    EXPECT_FALSE(upper->isVisible());
    EXPECT_TRUE(lower->isVisible());
    EXPECT_EQ(awaitOrFail(std::move(upperTask)), std::nullopt);
    pressEscape(focusIn(lower));
    EXPECT_EQ(awaitOrFail(std::move(lowerTask)), std::nullopt);
}

TEST(EscLayer, AKeyTakenInsideThePopupNeverReachesTheLayer) {
    EscFixture f;
    QDialog *d = f.dialog("taken");
    // A control that takes Esc itself, as a picker with its list open does.
    class EscTaker : public QLineEdit {
    public:
        using QLineEdit::QLineEdit;
        int taken = 0;

    protected:
        // Accepting the event stops it from climbing to the dialog and the layer. Other keys go to
        // the base class so that typing still works.
        void keyPressEvent(QKeyEvent *e) override {
            if (e->key() == Qt::Key_Escape) {
                ++taken;
                e->accept();
                return;
            }
            QLineEdit::keyPressEvent(e);
        }
    };
    auto *taker = new EscTaker(d);
    d->layout()->addWidget(taker);
    auto task = f.navigator.showDialog(d, RouteOptions{{}, false});
    pressEscape(taker);
    EXPECT_EQ(taker->taken, 1);
    EXPECT_TRUE(d->isVisible());
    // The same press on the plain field closes the dialog, so it was the taker that kept it open
    // before.
    pressEscape(focusIn(d));
    EXPECT_EQ(awaitOrFail(std::move(task)), std::nullopt);
}

TEST(EscLayer, RoutesLeaveTheStackWhenTheirWidgetGoes) {
    EscFixture f;
    auto *d = f.dialog("gone");
    auto task = f.navigator.showDialog(d, RouteOptions{{}, false});
    // Nothing pops the route here: deleting the widget must both remove it from the stack and
    // finish the task, or the await below would never get a result.
    delete d;
    EXPECT_FALSE(f.navigator.canPop());
    EXPECT_EQ(awaitOrFail(std::move(task)), std::nullopt);
    // A self-closing popup (a menu) registered by its opener.
    QWidget menu(&f.window, Qt::Popup);
    menu.show();
    // The menu is already visible when it is registered. Hiding it is enough to drop its route,
    // although the widget itself still exists.
    f.navigator.pushPopup(&menu, RouteOptions{{}, true});
    EXPECT_NE(EscCloseDialogs::topPopup(), nullptr);
    menu.hide();
    EXPECT_EQ(EscCloseDialogs::topPopup(), nullptr);
}

TEST(ResponsivePageBody, NarrowWindowsTakeTheWidthWideOnesStayCentred) {
    struct Case {
        int window;
        int expectedWidth;
        int expectedLeft;
    };
    const int pad = 24;
    // At 900 the child gets 900 - 48 = 852 and starts at 24. At 1600 the space inside the padding
    // is 1552, over the 1200 limit, so the child gets 1200 and starts at 200.
    for (Case c : {Case{900, 900 - 2 * pad, pad}, Case{1600, 1200, (1600 - 1200) / 2}}) {
        auto *child = new QLabel(QStringLiteral("form"));
        child->setMinimumHeight(100);
        ResponsivePageBody body(child, QMargins(pad, pad, pad, pad), 1200);
        body.resize(c.window, 700);
        body.show();
        // Lets pending resize and layout events run before the geometry is read.
        QApplication::processEvents();
        EXPECT_EQ(child->width(), c.expectedWidth) << c.window;
        EXPECT_EQ(child->mapTo(&body, QPoint(0, 0)).x(), c.expectedLeft) << c.window;
        EXPECT_EQ(child->mapTo(&body, QPoint(0, 0)).y(), pad);  // at the top
    }
}

} // namespace esc_layer_test
