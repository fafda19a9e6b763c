#pragma once
// Keyboard form traversal: Enter (and, when asked, the arrow keys) moves the focus to the
// next or previous field of the current dialog or page, in reading order.
#include <QString>
#include <QWidget>
#include <array>
#include <functional>
#include <vector>

class QKeyEvent;
class QLineEdit;
class QPushButton;

// Wraps a form, a dialog's content or a page body. Adds no focusable widget of its own.
class EnterToNextScope : public QWidget {
    Q_OBJECT
public:
    EnterToNextScope(QWidget *child, bool autofocusFirstInput, bool arrowTraversal, QWidget *parent = nullptr);

    QWidget *child() const { return child_; }
    bool autofocusFirstInput() const { return autofocusFirstInput_; }
    bool arrowTraversal() const { return arrowTraversal_; }
    void setArrowTraversal(bool on) { arrowTraversal_ = on; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    bool onKey(QKeyEvent *event);
    void focusFirstInput();

    QWidget *child_;
    bool autofocusFirstInput_;
    bool arrowTraversal_;
    bool focusFirstRequested_ = false;
};

namespace enter_to_next {

// The input action of a single-line field (a dynamic property of the field). Fields
// whose action is search, done, go, send or newline take Enter themselves.
enum class InputAction { unspecified, next, done, search, go, send, newline };
void setInputAction(QWidget *field, InputAction action);
InputAction inputAction(const QWidget *field);

// An explicit place in the traversal order of a scope without arrow traversal:
// such widgets come first, by ascending value; the others follow in reading order.
void setTraversalOrder(QWidget *widget, double order);

// The rule of the Enter and arrow actions for the focused widget (none: enabled).
bool isOnButton(const QWidget *focus);
bool takesEnterItself(const QWidget *focus);
bool traversalKeyEnabled(const QWidget *focus);

// The focusable widgets of `window` in traversal order (the order an enclosing scope
// sets for its own widgets, reading order elsewhere).
std::vector<QWidget *> traversalOrder(QWidget *window);
// Moves the focus of `from`'s window to the next (+1) or previous (-1) widget, wrapping
// at the ends, and scrolls it into view. False when the window has nothing to focus.
bool moveFocus(QWidget *from, int direction);

// Moves the focus on by one field in the window that holds `context`.
void focusNextField(QWidget *context);

struct SaveCancelOptions {
    QString saveLabel = QStringLiteral("Save Now");
    QString cancelLabel = QStringLiteral("Cancel");
    bool autofocusSave = false;  // the save button takes the focus when the dialog opens
};
// The standard pair of a dialog's action row: a filled save button, then a text cancel button.
std::array<QPushButton *, 2> dialogSaveCancelActions(std::function<void()> onCancel, std::function<void()> onSave,
                                                      SaveCancelOptions options = {}, QWidget *parent = nullptr);

// Arrow keys on one field: Down/Right to the next field, Up/Left to the previous one.
// `onVertical(+1 | -1)` may move the focus itself and return true. Replaces the field's
// key handler.
void bindArrowFieldTraversal(QWidget *node, std::function<bool(int direction)> onVertical = {});

} // namespace enter_to_next
