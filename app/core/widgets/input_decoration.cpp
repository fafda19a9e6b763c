/*
 * Builds a form field from a label, the given widget and one line below that serves both the
 * helper and the error text. The constructor and both setters end in refresh(), which redraws
 * everything from decoration_, so that struct is the only state to change.
 */
#include "core/widgets/input_decoration.h"

#include "core/theme/app_theme.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>
#include <QVBoxLayout>

DecoratedField::DecoratedField(QWidget *field, const InputDecoration &decoration, QWidget *parent)
    : QWidget(parent), field_(field), decoration_(decoration) {
    setFocusPolicy(Qt::NoFocus);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(AppTheme::Spacing::xs + 2);
    // Our own field names, some with the styled mark of a required field.
    label_ = new QLabel(this);
    label_->setObjectName(QStringLiteral("fieldLabel"));
    AppTheme::setTextRole(label_, AppTheme::TextRole::label);
    // Helper and error texts, the server's own among them.
    below_ = new QLabel(this);
    below_->setTextFormat(Qt::PlainText);
    below_->setObjectName(QStringLiteral("fieldHelper"));
    below_->setWordWrap(true);
    layout->addWidget(label_);
    layout->addWidget(field_);
    layout->addWidget(below_);
    label_->setBuddy(field_);
    refresh();
}

void DecoratedField::setDecoration(const InputDecoration &decoration) {
    decoration_ = decoration;
    refresh();
}

void DecoratedField::setErrorText(const QString &text) {
    decoration_.errorText = text;
    refresh();
}

void DecoratedField::refresh() {
    label_->setText(decoration_.labelText);
    label_->setVisible(!decoration_.labelText.isEmpty());
    // The hint reaches only line edits and combo boxes; on another kind of field it has no effect.
    if (auto *edit = qobject_cast<QLineEdit *>(field_)) edit->setPlaceholderText(decoration_.hintText);
    if (auto *combo = qobject_cast<QComboBox *>(field_)) combo->setPlaceholderText(decoration_.hintText);
    const bool error = !decoration_.errorText.isEmpty();
    below_->setText(error ? decoration_.errorText : decoration_.helperText);
    below_->setVisible(!below_->text().isEmpty());
    below_->setProperty("errorText", error);
    if (error) {
        AppTheme::setErrorText(below_);
    } else {
        AppTheme::setTextRole(below_, AppTheme::TextRole::caption);
    }
    // A maximum still at Qt's default means no cap has been set, so this runs once: a line spacing
    // of 15 gives 32 pixels, room for two lines.
    if (below_->maximumHeight() == QWIDGETSIZE_MAX) {
        below_->setMaximumHeight(below_->fontMetrics().lineSpacing() * 2 + 2);
    }
    field_->setProperty("invalid", error);
    // Qt does not re-evaluate style sheet rules when a dynamic property changes, so the field is
    // unpolished and polished to pick up the new "invalid" value.
    field_->style()->unpolish(field_);
    field_->style()->polish(field_);
}
