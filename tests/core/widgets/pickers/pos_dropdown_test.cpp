/*
 * Drives a dropdown button with key, wheel and menu events and compares two records: the values it
 * reported and the keys that fell through to the widget around it. The fixture sends events
 * straight to the button and does not write a report back, so a test calls setValue itself where
 * the next step needs a new current item. That split is what shows a pick being reported while the
 * shown text stays as it was. The last tests cover the labelled form variant and the menu's place
 * among the popups that Esc handles.
 */
#include "core/widgets/app_navigator.h"
#include "core/widgets/esc_close_dialogs.h"
#include "core/widgets/pickers/pos_dropdown.h"
#include "support/await.h"

#include <QAbstractItemView>
#include <QHBoxLayout>
#include <QLabel>
#include <QKeyEvent>
#include <QTest>
#include <gtest/gtest.h>

namespace pos_dropdown_test {

namespace {

// The panel around the dropdown: counts the keys that came out of it.
class Panel : public QWidget {
public:
    // Qt offers an ignored key event to the parent widget next, so an entry here means the button
    // did not accept that key.
    std::vector<int> keysOut;

protected:
    void keyPressEvent(QKeyEvent *e) override { keysOut.push_back(e->key()); }
};

struct Fixture {
    Panel panel;
    // Owned by the panel through Qt's parent link, so nothing deletes it here.
    PosDropdownButton<QString> *button = new PosDropdownButton<QString>(&panel);
    std::vector<std::optional<QString>> changes;

    Fixture() {
        button->setItems({{"Cash", "Cash"}, {"Card", "Card"}, {"Cheque", "Cheque"}});
        button->setOnChanged([this](std::optional<QString> v) { changes.push_back(v); });
        (new QHBoxLayout(&panel))->addWidget(button);
        panel.resize(300, 80);
        panel.show();
        button->setFocus();
    }
    // Runs before the members go, so the menu is closed while `changes`, which the callback writes
    // to, still exists.
    ~Fixture() { button->hidePopup(); }

    // sendEvent delivers at once and without looking at the focus, so both records are up to date
    // when this returns.
    bool press(Qt::Key key, const QString &text = {}, Qt::KeyboardModifiers mods = Qt::NoModifier,
               bool autoRepeat = false) {
        QKeyEvent e(QEvent::KeyPress, key, mods, text, autoRepeat);
        QApplication::sendEvent(button, &e);
        return e.isAccepted();
    }
    bool popupOpen() const { return button->view()->isVisible(); }
};

} // namespace

// All three texts start with C, so a press looks onward from the current item: Cash gives Card,
// Card gives Cheque, and Cheque wraps round to Cash.
TEST(PosDropdown, LettersStepThroughTheMatchingItemsAndOnlyReport) {
    Fixture f;
    f.button->setValue(QStringLiteral("Cash"));
    f.press(Qt::Key_C, "c");
    ASSERT_EQ(f.changes.size(), 1u);
    EXPECT_EQ(f.changes.back(), QStringLiteral("Card"));
    EXPECT_EQ(f.button->currentText(), QStringLiteral("Cash"));  // the screen has not set it yet
    f.button->setValue(QStringLiteral("Card"));
    f.press(Qt::Key_C, "C", Qt::ShiftModifier);  // Shift+C acts as C
    EXPECT_EQ(f.changes.back(), QStringLiteral("Cheque"));
    f.button->setValue(QStringLiteral("Cheque"));
    f.press(Qt::Key_C, "c");
    EXPECT_EQ(f.changes.back(), QStringLiteral("Cash"));
    // With no current item the search starts at the top, so the first match is Cash.
    f.button->setValue(std::nullopt);
    f.press(Qt::Key_C, "c");
    EXPECT_EQ(f.changes.back(), QStringLiteral("Cash"));
    EXPECT_TRUE(f.panel.keysOut.empty());
}

TEST(PosDropdown, KeysItDoesNotTakeGoOnOutwards) {
    Fixture f;
    f.button->setValue(QStringLiteral("Card"));
    struct Case {
        Qt::Key key;
        QString text;
    };
    // Covers characters that begin no item and keys such as Up and Home, which would move the
    // selection in a stock QComboBox.
    for (const Case &c : {Case{Qt::Key_Eacute, QStringLiteral("é")}, Case{Qt::Key_Exclam, QStringLiteral("!")},
                          Case{Qt::Key_X, QStringLiteral("x")}, Case{Qt::Key_Up, {}}, Case{Qt::Key_Home, {}},
                          Case{Qt::Key_End, {}}, Case{Qt::Key_PageDown, {}}, Case{Qt::Key_Tab, {}}}) {
        f.press(c.key, c.text);
    }
    EXPECT_TRUE(f.changes.empty());
    EXPECT_EQ(f.button->currentText(), QStringLiteral("Card"));
    EXPECT_FALSE(f.popupOpen());
    EXPECT_EQ(f.panel.keysOut, (std::vector<int>{Qt::Key_Eacute, Qt::Key_Exclam, Qt::Key_X, Qt::Key_Up, Qt::Key_Home,
                                                 Qt::Key_End, Qt::Key_PageDown, Qt::Key_Tab}));
    // The wheel changes nothing either.
    QWheelEvent wheel(QPointF(10, 10), f.button->mapToGlobal(QPointF(10, 10)), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    // A delta of -120 is one notch towards the user, which can step a stock QComboBox to its next
    // item.
    QApplication::sendEvent(f.button, &wheel);
    EXPECT_EQ(f.button->currentText(), QStringLiteral("Card"));
    EXPECT_TRUE(f.changes.empty());
}

TEST(PosDropdown, SpaceEnterKeypadEnterAndDownOpenTheMenuOnce) {
    Fixture f;
    struct Case {
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        QString text;
    };
    for (const Case &c : {Case{Qt::Key_Space, Qt::NoModifier, " "}, Case{Qt::Key_Return, Qt::NoModifier, "\r"},
                          Case{Qt::Key_Enter, Qt::KeypadModifier, "\r"}, Case{Qt::Key_Down, Qt::NoModifier, {}}}) {
        EXPECT_TRUE(f.press(c.key, c.text, c.mods));
        EXPECT_TRUE(f.popupOpen()) << c.key;
        // Closed again so that the next key has to open it from scratch.
        f.button->hidePopup();
    }
    f.press(Qt::Key_Down, {}, Qt::NoModifier, true);  // a repeat of a held key opens nothing
    EXPECT_FALSE(f.popupOpen());
    EXPECT_TRUE(f.changes.empty());
    // A pick in the menu is reported; the shown item waits for the screen.
    f.button->setValue(QStringLiteral("Cash"));
    f.button->showPopup();
    // Emitted by hand in place of a click; index 2 is the third item, Cheque.
    emit f.button->activated(2);
    EXPECT_EQ(f.changes.back(), QStringLiteral("Cheque"));
    EXPECT_EQ(f.button->currentText(), QStringLiteral("Cash"));
}

TEST(PosDropdown, AnItemWithAnIconIsMatchedByItsValue) {
    QWidget panel;
    PosDropdownButtonFormField<int> field(InputDecoration{QStringLiteral("Payment"), QStringLiteral("Choose"), {}, {}}, &panel);
    std::vector<std::optional<int>> changes;
    QPixmap pm(12, 12);
    pm.fill(Qt::red);
    // Value 7 with the text "Wallet" and an icon: "7" finds it, "w" does not.
    field.setItems({{3, QStringLiteral("Three")}, {7, QStringLiteral("Wallet"), QIcon(pm)}});
    field.setOnChanged([&](std::optional<int> v) { changes.push_back(v); });
    panel.show();
    auto *button = field.button();
    field.setFocus();  // the form field hands its focus to the dropdown
    EXPECT_EQ(panel.focusWidget(), button);
    EXPECT_EQ(button->objectName(), QStringLiteral("PosDropdownForm"));
    EXPECT_EQ(field.decorated()->labelWidget()->text(), QStringLiteral("Payment"));
    EXPECT_EQ(button->placeholderText(), QStringLiteral("Choose"));
    QKeyEvent w(QEvent::KeyPress, Qt::Key_W, Qt::NoModifier, QStringLiteral("w"));
    QApplication::sendEvent(button, &w);
    EXPECT_TRUE(changes.empty());
    QKeyEvent seven(QEvent::KeyPress, Qt::Key_7, Qt::NoModifier, QStringLiteral("7"));
    QApplication::sendEvent(button, &seven);
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0], 7);
    // The search begins after index 2, the last entry, and wraps: "Three" at 0 comes before "Two"
    // at 1.
    EXPECT_EQ(pos_dropdown::typeAheadIndex({"Three", "Two", "Ten"}, 2, QLatin1Char('T')), 0);
}

TEST(PosDropdown, AnOpenMenuIsAPopupThatAClickOutsideCloses) {
    // Declared before the fixture so that it is still there when the fixture's destructor hides
    // the menu.
    NavigatorState navigator(&AppNavigator::key);
    Fixture f;
    f.button->showPopup();
    NavigatorRoute *top = EscCloseDialogs::topPopup();
    ASSERT_NE(top, nullptr);
    EXPECT_TRUE(top->barrierDismissible());
    EXPECT_FALSE(EscCloseDialogs::popTopPopup());  // the menu closes on Esc by itself
    f.button->hidePopup();
    EXPECT_EQ(EscCloseDialogs::topPopup(), nullptr);
}

} // namespace pos_dropdown_test
