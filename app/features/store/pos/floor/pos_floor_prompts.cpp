/*
 * Builds three modal dialogs and reports each answer through the QDialog result code. The choice
 * dialog closes with kFirstOption plus the option's index, which chosen() turns back into an
 * index. The confirmation and the table form close as accepted or rejected, and the form's texts
 * are read through values() afterwards. The first two share a title frame; the form builds its
 * own, because its fields sit in a content widget wrapped by a scope for the Enter key.
 */
#include "features/store/pos/floor/pos_floor_prompts.h"

#include "core/theme/app_theme.h"
#include "core/widgets/enter_to_next.h"
#include "core/widgets/focus_keys.h"
#include "core/widgets/input_decoration.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace {

using Sp = AppTheme::Spacing;

// The returned layout already belongs to the dialog and starts with the title, so a caller just
// appends below it. The title is plain text, so markup characters in it are shown and not
// interpreted.
QVBoxLayout *framed(QDialog *dialog, const QString &title, const char *name, int width) {
    dialog->setObjectName(QString::fromLatin1(name));
    dialog->setModal(true);
    dialog->setWindowTitle(title);
    dialog->setFixedWidth(width);
    auto *root = new QVBoxLayout(dialog);
    root->setContentsMargins(Sp::xl, Sp::lg, Sp::xl, Sp::lg);
    root->setSpacing(Sp::md);
    auto *heading = new QLabel(title, dialog);
    heading->setObjectName(QStringLiteral("floorPromptTitle"));
    heading->setTextFormat(Qt::PlainText);
    heading->setWordWrap(true);
    AppTheme::setTextRole(heading, AppTheme::TextRole::title);
    root->addWidget(heading);
    return root;
}

// Cancel, then the confirming button, on the right; Cancel has the focus, so an Enter
// meant elsewhere confirms nothing.
std::array<QPushButton *, 2> actionRow(QDialog *dialog, QVBoxLayout *root, const QString &confirmLabel,
                                       std::function<void()> onConfirm) {
    // The helper hands back the confirming button at index 0 and Cancel at index 1, while the row
    // shows them the other way round. The confirmation dialog relies on the same indexes.
    const auto buttons = enter_to_next::dialogSaveCancelActions([dialog] { dialog->reject(); }, std::move(onConfirm),
                                                                {confirmLabel, QStringLiteral("Cancel")}, dialog);
    auto *row = new QHBoxLayout;
    row->setSpacing(Sp::sm);
    row->addStretch(1);
    row->addWidget(buttons[1]);
    row->addWidget(buttons[0]);
    root->addSpacing(Sp::xs);
    root->addLayout(row);
    return buttons;
}

} // namespace

FloorChoiceDialog::FloorChoiceDialog(const QString &title, std::vector<Option> options, QWidget *parent)
    : QDialog(parent) {
    QVBoxLayout *root = framed(this, title, "floorChoiceDialog", kWidth);
    root->setSpacing(Sp::xs);
    const auto c = AppTheme::light().colors();
    for (size_t i = 0; i < options.size(); ++i) {
        auto *b = new QPushButton(options[i].text, this);
        b->setObjectName(QStringLiteral("floorChoice%1").arg(i));
        AppTheme::setButtonKind(b, AppTheme::ButtonKind::text);
        // Push buttons in a QDialog are auto-default unless told otherwise; this keeps the dialog
        // from picking an option as its default button for Enter.
        b->setAutoDefault(false);
        b->setCursor(Qt::PointingHandCursor);
        b->setMinimumHeight(AppTheme::Size::control);
        const QColor ink = options[i].danger ? c.error : c.onSurface;
        b->setStyleSheet(QStringLiteral("QPushButton { text-align: left; padding-left: 12px; color: %1; }").arg(AppTheme::hex(ink)));
        // The third option, index 2, closes the dialog with 102. Starting at 100 keeps the codes
        // clear of QDialog's own Rejected (0) and Accepted (1).
        const int code = kFirstOption + static_cast<int>(i);
        connect(b, &QPushButton::clicked, this, [this, code] { done(code); });
        root->addWidget(b);
        buttons_.push_back(b);
    }
    // Up and Down walk the options.
    for (size_t i = 0; i < buttons_.size(); ++i) {
        // Returns true for a key it has used and false for one it leaves alone. Adding n before
        // the modulo keeps the sum from going negative: with three options, Up on the first gives
        // (0 - 1 + 3) % 3 = 2, the last, and Down on the last gives (2 + 1 + 3) % 3 = 0.
        focus_keys::setKeyHandler(buttons_[i], [this, i](QKeyEvent *e) {
            const int step = e->key() == Qt::Key_Down ? 1 : e->key() == Qt::Key_Up ? -1 : 0;
            if (step == 0 || buttons_.empty()) return false;
            const int n = static_cast<int>(buttons_.size());
            buttons_[size_t((static_cast<int>(i) + step + n) % n)]->setFocus(Qt::TabFocusReason);
            return true;
        });
    }
    if (!buttons_.empty()) buttons_.front()->setFocus(Qt::OtherFocusReason);
}

// Turns a closing code back into an option index. No result, a plain reject (0) and a code past
// the last option all give none: with three options 102 is index 2 and 103 is none.
std::optional<size_t> FloorChoiceDialog::chosen(std::optional<int> result, size_t optionCount) {
    if (!result || *result < kFirstOption) return std::nullopt;
    const size_t index = static_cast<size_t>(*result - kFirstOption);
    return index < optionCount ? std::optional<size_t>(index) : std::nullopt;
}

FloorConfirmDialog::FloorConfirmDialog(const QString &title, const QString &text, const QString &confirmLabel,
                                       bool danger, QWidget *parent)
    : QDialog(parent) {
    QVBoxLayout *root = framed(this, title, "floorConfirmDialog", kWidth);
    text_ = new QLabel(text, this);
    text_->setObjectName(QStringLiteral("floorConfirmText"));
    text_->setTextFormat(Qt::PlainText);
    text_->setWordWrap(true);
    root->addWidget(text_);
    // Accepting gives QDialog::Accepted; Cancel goes through reject() in actionRow.
    const auto buttons = actionRow(this, root, confirmLabel, [this] { accept(); });
    confirm_ = buttons[0];
    cancel_ = buttons[1];
    confirm_->setObjectName(QStringLiteral("floorConfirm"));
    cancel_->setObjectName(QStringLiteral("floorConfirmCancel"));
    if (danger) AppTheme::setButtonKind(confirm_, AppTheme::ButtonKind::danger);
    cancel_->setFocus(Qt::OtherFocusReason);
}

FloorTableFormDialog::FloorTableFormDialog(const QString &title, const QString &nameLabel, const QString &submitLabel,
                                           Values initial, const QString &seatHelp, QWidget *parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("floorTableFormDialog"));
    setModal(true);
    setWindowTitle(title);
    setFixedWidth(kWidth);
    // Created without a parent: it is filled first and then handed to the scope at the end of the
    // constructor, which takes its place in the dialog's layout.
    auto *content = new QWidget;
    auto *root = new QVBoxLayout(content);
    root->setContentsMargins(Sp::xl, Sp::lg, Sp::xl, Sp::lg);
    root->setSpacing(Sp::md);
    auto *heading = new QLabel(title, content);
    heading->setObjectName(QStringLiteral("floorPromptTitle"));
    AppTheme::setTextRole(heading, AppTheme::TextRole::title);
    root->addWidget(heading);

    // Adds one decorated input below the previous one, so the order of the calls is the order on
    // screen. Each field starts with the action "next"; the seats field is switched to "done"
    // below.
    const auto field = [content, root](const QString &text, const QString &label, const char *name,
                                       const QString &help = QString()) {
        auto *edit = new QLineEdit(text, content);
        edit->setObjectName(QString::fromLatin1(name));
        enter_to_next::setInputAction(edit, enter_to_next::InputAction::next);
        root->addWidget(new DecoratedField(edit, {label, {}, help, {}}, content));
        return edit;
    };
    name_ = field(initial.name, nameLabel, "floorTableName");
    zone_ = field(initial.zone, QStringLiteral("Zone (optional)"), "floorTableZone");
    seats_ = field(initial.seats, QStringLiteral("Virtual seats"), "floorTableSeats", seatHelp);
    // The pattern also accepts an empty text and sets no upper limit, so the caller still has to
    // turn the text into a seat count within bounds.
    seats_->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("^[0-9]*$")), seats_));
    seats_->setInputMethodHints(Qt::ImhDigitsOnly);
    // The last field submits the form.
    enter_to_next::setInputAction(seats_, enter_to_next::InputAction::done);
    // QLineEdit emits returnPressed when its validator accepts the text. An empty text passes the
    // pattern, so Enter submits a form without a seat count too.
    connect(seats_, &QLineEdit::returnPressed, this, [this] { accept(); });

    const auto buttons = enter_to_next::dialogSaveCancelActions([this] { reject(); }, [this] { accept(); },
                                                                {submitLabel, QStringLiteral("Cancel")}, content);
    submit_ = buttons[0];
    cancel_ = buttons[1];
    submit_->setObjectName(QStringLiteral("floorTableSubmit"));
    cancel_->setObjectName(QStringLiteral("floorTableCancel"));
    auto *row = new QHBoxLayout;
    row->setSpacing(Sp::sm);
    row->addStretch(1);
    row->addWidget(cancel_);
    row->addWidget(submit_);
    root->addSpacing(Sp::xs);
    root->addLayout(row);

    auto *scope = new EnterToNextScope(content, /*autofocusFirstInput=*/true, /*arrowTraversal=*/false, this);
    // The outer layout has no margins because the content's own layout already sets them.
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scope);
}

// The texts are returned as typed, neither trimmed nor checked. They come from the live fields, so
// read them before the dialog is deleted.
FloorTableFormDialog::Values FloorTableFormDialog::values() const {
    return {name_->text(), zone_->text(), seats_->text()};
}
