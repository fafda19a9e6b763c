#pragma once
// A picker in an edit dialog of the main window, with a field after it, as the catalog
// screens use them; the screen's side sets every reported value back on the picker.
#include "core/widgets/app_navigator.h"
#include "core/widgets/enter_to_next.h"
#include "core/widgets/esc_close_dialogs.h"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QMainWindow>
#include <QTest>
#include <QVBoxLayout>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <vector>

namespace picker_test {

template <typename Picker> struct PickerDialog {
    QMainWindow window;
    NavigatorState navigator{&AppNavigator::key};
    QDialog *dialog;
    Picker *picker;
    QLineEdit *after;
    std::vector<std::optional<int64_t>> changes;
    std::optional<QCoro::Task<std::optional<int>>> shown;

    // `setUp` gives the picker its arguments before the dialog opens.
    explicit PickerDialog(const std::function<void(Picker *)> &setUp) {
        window.setCentralWidget(new EscCloseDialogs(new QWidget));
        window.resize(1000, 700);
        window.show();
        dialog = new QDialog(&window);
        auto *content = new QWidget;
        auto *form = new QVBoxLayout(content);
        picker = new Picker(content);
        setUp(picker);
        picker->setOnChanged([this](std::optional<int64_t> id) {
            changes.push_back(id);
            picker->setValue(id);
        });
        after = new QLineEdit(content);
        after->setObjectName(QStringLiteral("after"));
        form->addWidget(picker);
        form->addWidget(after);
        (new QVBoxLayout(dialog))->addWidget(new EnterToNextScope(content, false, false));
        dialog->resize(460, 320);
        shown.emplace(navigator.showDialog(dialog, RouteOptions{{}, false}));
        QApplication::setActiveWindow(dialog);
        EXPECT_TRUE(QTest::qWaitForWindowActive(dialog));
    }
    ~PickerDialog() { delete dialog; }

    QLineEdit *field() const { return picker->field(); }
    void focusField() { field()->setFocus(Qt::TabFocusReason); }
    void key(Qt::Key k, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QTest::keyClick(dialog->focusWidget() ? dialog->focusWidget() : dialog, k, mods);
    }
    void clearAndType(const QString &text) {
        field()->selectAll();
        QTest::keyClick(field(), Qt::Key_Backspace);
        QTest::keyClicks(field(), text);
    }
};

} // namespace picker_test
