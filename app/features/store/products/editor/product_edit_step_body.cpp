/*
 * Builds the card for one editor step: a title from the step table, then either the content made
 * by that step's own builder or a note in its place. The page is passed on to the builder, and the
 * builder's choice of first focus is copied onto the card. The card is returned without a parent,
 * so the caller has to place it in a layout or delete it.
 */
#include "features/store/products/editor/product_edit_step_body.h"

#include "core/theme/app_theme.h"
#include "features/store/products/editor/product_edit_details_step.h"
#include "features/store/products/editor/product_edit_page.h"
#include "features/store/products/rules/product_edit_rules.h"
#include "features/store/products/editor/product_price_step.h"
#include "features/store/products/editor/product_publish_step.h"
#include "features/store/products/editor/product_settings_step.h"
#include "features/store/products/editor/product_ship_step.h"

#include <QFrame>
#include <algorithm>
#include <QLabel>
#include <QVBoxLayout>

namespace product_edit_steps {

namespace {

constexpr const char *kNotBuiltNote = "The other fields of this step are not built yet.";

} // namespace

QWidget *buildStepBody(int step, ProductEditPage &editor) {
    // A step outside the table is pulled to its nearest end: -1 gives step 0 and kStepCount gives
    // the last step. Without this kSteps would be read out of bounds.
    const int index = std::clamp(step, 0, product_edit_rules::kStepCount - 1);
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

    // Stays null for an index with no builder, such as 1, 2 or 4, and that is what leads to the
    // note below.
    QWidget *content = nullptr;
    if (index == 0) content = product_edit_details::buildDetailsStep(editor);
    if (index == 3) content = product_price_step::buildPriceStep(editor);
    if (index == 5) content = product_ship_step::buildShipStep(editor);
    if (index == 6) content = product_settings_step::buildSettingsStep(editor);
    if (index == 7) content = product_publish_step::buildPublishStep(editor);
    if (content) {
        // The step names the control that takes the focus when it is shown.
        card->setProperty(kFirstFocusProperty, content->property(kFirstFocusProperty));
        column->addWidget(content);
        column->addStretch(1);
        return card;
    }
    auto *note = new QLabel(QString::fromLatin1(kNotBuiltNote));
    AppTheme::setTextRole(note, AppTheme::TextRole::caption);
    note->setWordWrap(true);
    column->addWidget(note);
    column->addStretch(1);
    return card;
}

} // namespace product_edit_steps
