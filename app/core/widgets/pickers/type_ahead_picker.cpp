/*
 * Connects a line edit and its popup list to the hooks a concrete picker overrides. Field events
 * arrive through the event filter, the textEdited signal and the key handler, and popup presses
 * through two callbacks; each ends in a virtual method. The subclass answers with showList and
 * hideList and has to keep open_ up to date itself, since nothing here sets it. A pick should
 * first ask beginSelecting.
 */
#include "core/widgets/pickers/type_ahead_picker.h"

#include "core/widgets/enter_to_next.h"
#include "core/widgets/focus_keys.h"
#include "core/widgets/pickers/popup_list.h"

#include <QAction>
#include <QEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTimer>
#include <QVBoxLayout>

TypeAheadPicker::TypeAheadPicker(const QString &fieldName, int listMaxHeight, bool monospace, QWidget *parent)
    : QWidget(parent), listMaxHeight_(listMaxHeight), monospace_(monospace) {
    setFocusPolicy(Qt::NoFocus);
    field_ = new QLineEdit(this);
    field_->setObjectName(fieldName);
    enter_to_next::setInputAction(field_, enter_to_next::InputAction::next);
    // The action starts without an icon; the subclass reaches it through trailingAction.
    trailing_ = field_->addAction(QIcon(), QLineEdit::TrailingPosition);
    decorated_ = new DecoratedField(field_, decoration_, this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(decorated_);
    setFocusProxy(field_);

    selectingTimer_ = new QTimer(this);
    selectingTimer_->setSingleShot(true);
    connect(selectingTimer_, &QTimer::timeout, this, [this] { selecting_ = false; });
    connect(field_, &QLineEdit::textEdited, this, [this](const QString &t) { onTextEdited(t); });
    field_->installEventFilter(this);
    focus_keys::setKeyHandler(field_, [this](QKeyEvent *e) { return onKey(e); });
}

// The key handler and event filter lead back to this object, so both are detached before the field
// goes. The popup is deleted here because its parent is expected to be the window, not the picker.
TypeAheadPicker::~TypeAheadPicker() {
    focus_keys::clearKeyHandler(field_);
    field_->removeEventFilter(this);
    delete list_.data();
}

PopupList *TypeAheadPicker::list() const { return list_.data(); }

void TypeAheadPicker::setLabelText(const QString &text) {
    decoration_.labelText = text;
    decorated_->setDecoration(decoration_);
}

void TypeAheadPicker::setHintText(const QString &text) {
    decoration_.hintText = text;
    decorated_->setDecoration(decoration_);
}

void TypeAheadPicker::setHelperText(const QString &text) {
    decoration_.helperText = text;
    decorated_->setDecoration(decoration_);
}

// No error is passed on as an empty string.
void TypeAheadPicker::setErrorText(const std::optional<QString> &text) {
    decoration_.errorText = text.value_or(QString());
    decorated_->setDecoration(decoration_);
}

void TypeAheadPicker::showList(std::vector<PopupListRow> rows, int highlighted, QWidget *anchor) {
    // The panel floats over the field's window; a field moved to another window gets a new one.
    if (list_ && list_->parentWidget() != field_->window()) delete list_.data();
    // The popup is built on first use and then reused, so its height, font and callbacks are set
    // once while rows and highlight are replaced on each call. The anchor affects only the
    // position; the window check above follows the field.
    if (!list_) {
        list_ = new PopupList(field_);
        list_->setMaxHeight(listMaxHeight_);
        list_->setMonospace(monospace_);
        list_->onRowPressed = [this](int row) { onRowPressed(row); };
        list_->onOutsideClick = [this] { onOutsideClick(); };
    }
    list_->setRows(std::move(rows));
    list_->setHighlighted(highlighted);
    list_->showUnder(anchor ? anchor : field_);
}

void TypeAheadPicker::setListHighlighted(int index) {
    if (list_) list_->setHighlighted(index);
}

void TypeAheadPicker::setListMarked(std::optional<int> row) {
    if (list_) list_->setMarked(row);
}

// The panel is hidden, not destroyed, and a call before the first showList does nothing.
void TypeAheadPicker::hideList() {
    if (list_) list_->hideList();
}

// A pick at 0 ms blocks one at 100 ms; after about 220 ms the timer lets the next through. A
// refused call does not restart the timer.
bool TypeAheadPicker::beginSelecting() {
    if (selecting_) return false;
    selecting_ = true;
    selectingTimer_->start(kSelectingMs);
    return true;
}

bool TypeAheadPicker::eventFilter(QObject *watched, QEvent *event) {
    if (watched != field_) return false;
    switch (event->type()) {
    case QEvent::FocusIn:
        onFocusIn();
        // onFocusIn runs first because it may create the popup that is then told about the opening
        // press.
        if (static_cast<QFocusEvent *>(event)->reason() == Qt::MouseFocusReason && list_) list_->letOpeningPressThrough();
        break;
    case QEvent::FocusOut: onFocusOut(); break;
    case QEvent::Resize: onFieldResized(); break;
    case QEvent::MouseButtonPress:
        // After the press has given the field the focus.
        if (!open_ && isEnabled()) QTimer::singleShot(0, this, [this] {
            if (!open_ && field_->hasFocus()) onClickWhileClosed();
        });
        break;
    default: break;
    }
    // The field still receives each event, as the hooks only listen.
    return false;
}
