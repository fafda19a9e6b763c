/*
 * Builds the card for one step of the product editor from the step table in product_edit_rules.
 * The first step gets a name field that writes straight into the caller's form; every step ends
 * with the same note.
 */
#include "features/store/products/product_edit_step_body.h"

#include "core/theme/app_theme.h"
#include "features/store/products/product_edit_rules.h"

#include <QFrame>
#include <algorithm>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace product_edit_steps {

namespace {

constexpr const char *kNotBuiltNote = "The other fields of this step are not built yet.";

// The handler keeps a reference to `value`, so the form it belongs to must outlive the field. The
// field is also the connection's context, which ends the link when the field is destroyed.
// textEdited fires for typing but not for setText, so filling the field from code does not write
// back to the form.
QLineEdit *textField(QVBoxLayout *column, const QString &label, const char *objectName, std::string &value) {
    auto *caption = new QLabel(label);
    AppTheme::setTextRole(caption, AppTheme::TextRole::label);
    auto *field = new QLineEdit(QString::fromStdString(value));
    field->setObjectName(QString::fromLatin1(objectName));
    field->setMinimumHeight(AppTheme::Size::control);
    caption->setBuddy(field);
    QObject::connect(field, &QLineEdit::textEdited, field, [&value](const QString &t) { value = t.toStdString(); });
    column->addWidget(caption);
    column->addWidget(field);
    return field;
}

} // namespace

QWidget *buildStepBody(int step, ProductEditForm &form) {
    // A step outside the table is brought to its nearest end, so the indexing below stays in
    // range: -1 gives the first step, and kStepCount gives the last.
    const int index = std::clamp(step, 0, product_edit_rules::kStepCount - 1);
    // Made without a parent; the caller must place it in a layout or delete it.
    auto *card = new QFrame;
    AppTheme::setCard(card);
    card->setObjectName(QStringLiteral("productEditStep:%1").arg(QString::fromLatin1(product_edit_rules::kSteps[index].id)));
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(AppTheme::Spacing::xl, AppTheme::Spacing::lg, AppTheme::Spacing::xl, AppTheme::Spacing::xl);
    column->setSpacing(AppTheme::Spacing::sm);

    auto *title = new QLabel(QString::fromUtf8(product_edit_rules::kSteps[index].title));
    title->setObjectName(QString::fromLatin1(kTitleName));
    AppTheme::setTextRole(title, AppTheme::TextRole::title);
    column->addWidget(title);
    column->addSpacing(AppTheme::Spacing::sm);

    if (index == 0) {
        QLineEdit *name = textField(column, QStringLiteral("Product Name *"), kNameField, form.nameText);
        name->setPlaceholderText(QStringLiteral("e.g. Masala Tea 250 g"));
        column->addSpacing(AppTheme::Spacing::sm);
    }
    auto *note = new QLabel(QString::fromLatin1(kNotBuiltNote));
    AppTheme::setTextRole(note, AppTheme::TextRole::caption);
    note->setWordWrap(true);
    column->addWidget(note);
    // The stretch takes the spare height, so the fields stay at the top of the card.
    column->addStretch(1);
    return card;
}

} // namespace product_edit_steps
