// The unit picker in a real X window: a person clicks into the field from another one
// and types; the list opens and keeps the letters.
#include "core/widgets/app_navigator.h"
#include "core/widgets/esc_close_dialogs.h"
#include "core/widgets/pickers/popup_list.h"
#include "core/widgets/pickers/searchable_id_picker.h"
#include "real_window/x_session.h"
#include "support/await.h"

#include <QLineEdit>
#include <QMainWindow>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace picker_click_test {

using testing_support::pollUntil;
namespace xdo = real_window::xdo;

// The picker starts on id 1 and the keys alone must bring it to id 2: "pc" begins PCS but occurs
// in neither name of KG, so Return has one match to take.
TEST(RealWindowPicker, ClickingIntoTheUnitFieldOpensItsListAndKeepsTheTyping) {
    const std::string skip = real_window::XSession::skipReason();
    if (!skip.empty()) GTEST_SKIP() << "No real window: " << skip;
    QMainWindow window;
    NavigatorState navigator(&AppNavigator::key);
    auto *content = new QWidget;
    auto *form = new QVBoxLayout(content);
    auto *before = new QLineEdit(content);
    auto *picker = new SearchableIdPicker(content);
    picker->setLabelText(QStringLiteral("Unit *"));
    picker->setItems({Json{{"id", 1}, {"name", "KG"}, {"full_name", "Kilo Gram"}},
                      Json{{"id", 2}, {"name", "PCS"}, {"full_name", "Pieces"}}});
    picker->setValue(1);
    std::vector<std::optional<int64_t>> changes;
    // Each reported id is recorded and handed back with setValue, so the picker shows the value
    // its owner now holds.
    picker->setOnChanged([&](std::optional<int64_t> id) {
        changes.push_back(id);
        picker->setValue(id);
    });
    form->addWidget(before);
    form->addWidget(picker);
    form->addStretch(1);
    window.setCentralWidget(new EscCloseDialogs(content));
    window.resize(600, 400);
    window.show();
    // The window has to be on the X display before xdotool can focus it or click into it.
    ASSERT_TRUE(pollUntil([&] { return window.windowHandle() && window.windowHandle()->isExposed(); }));
    ASSERT_TRUE(xdo::focusWindow(&window));
    // The focus starts in the other field, so the later focus check can pass only if the click
    // moved it.
    before->setFocus();
    ASSERT_TRUE(pollUntil([&] { return before->hasFocus(); }));

    // The field's point is turned into screen coordinates, which is what mousemove takes.
    const QPoint at = picker->field()->mapToGlobal(picker->field()->rect().center() - QPoint(40, 0));
    ASSERT_TRUE(xdo::run({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()),
                          QStringLiteral("click"), QStringLiteral("1")}));
    ASSERT_TRUE(pollUntil([&] { return picker->list() && picker->list()->isVisible(); }));
    EXPECT_TRUE(picker->field()->hasFocus());
    // Selecting everything makes the typed letters replace the text already there; otherwise "pc"
    // would be added to it and the exact comparison below would not hold.
    picker->field()->selectAll();
    ASSERT_TRUE(xdo::type(QStringLiteral("pc")));
    ASSERT_TRUE(pollUntil([&] { return picker->field()->text() == QLatin1String("pc"); }));
    EXPECT_TRUE(picker->list()->isVisible());
    ASSERT_TRUE(xdo::key(QStringLiteral("Return")));
    ASSERT_TRUE(pollUntil([&] { return !changes.empty(); }));
    EXPECT_EQ(changes.back(), 2);
}

} // namespace picker_click_test
