/*
 * Builds the last view of the product editor from the editor's form. The form's published flag
 * picks one of two views: a panel that can take the product back to unpublished, or a checklist
 * with buttons to publish or save a draft. What is still missing is worked out from the form
 * alone, so the rows, the button states and the first focus agree as long as they are built
 * together. Readiness is fixed when the view is built, while the saving state can be refreshed
 * later without a rebuild.
 */
#include "features/store/products/editor/product_publish_step.h"

#include "core/theme/app_theme.h"
#include "core/utils/async.h"
#include "core/widgets/line_icons.h"
#include "features/store/products/editor/product_edit_fields.h"
#include "features/store/products/editor/product_edit_page.h"
#include "features/store/products/editor/product_edit_step_body.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace fields = product_edit_fields;

namespace product_publish_step {

namespace {

using product_edit_form::parseNumber;

// No value from parseNumber counts as 0, so it fails just as "0" or a negative number does, while
// "0.5" passes.
bool above0(const std::string &text) { return parseNumber(text).value_or(0.0) > 0; }

// The style selects by object name because QLabel is itself a QFrame: a plain QFrame rule would
// draw the border around each label inside the box too. The name must therefore be set on the box
// and match the selector.
QFrame *borderedBox(const char *name) {
    auto *box = new QFrame;
    box->setObjectName(QString::fromLatin1(name));
    box->setStyleSheet(QStringLiteral("QFrame#%1 { background: %2; border: 1px solid %3; border-radius: %4px; }")
                           .arg(QString::fromLatin1(name), AppTheme::hex(AppTheme::light().colors().surface),
                                AppTheme::hex(AppTheme::light().colors().outline))
                           .arg(AppTheme::Radius::md));
    return box;
}

// Shown while the form says published. Un-Publish clears that flag and rebuilds the page, and
// buildPublishStep then takes the checklist branch.
QWidget *publishedPanel(ProductEditPage &editor) {
    const auto &c = AppTheme::light().colors();
    QFrame *panel = borderedBox(kPublishedPanel);
    panel->setFixedHeight(140);
    auto *column = new QVBoxLayout(panel);
    column->setSpacing(AppTheme::Spacing::xs);
    column->setAlignment(Qt::AlignCenter);
    auto *check = new QLabel(QStringLiteral("\u2714"));
    check->setAlignment(Qt::AlignCenter);
    check->setStyleSheet(QStringLiteral("color: %1; font-size: 36px; border: none;").arg(AppTheme::hex(c.success)));
    column->addWidget(check);
    auto *text = fields::boldLabel(QStringLiteral("Product Published"));
    text->setAlignment(Qt::AlignCenter);
    text->setStyleSheet(QStringLiteral("border: none;"));
    column->addWidget(text);
    auto *unpublish = new QPushButton(QStringLiteral("Un-Publish"));
    unpublish->setObjectName(QString::fromLatin1(kUnpublishButton));
    AppTheme::setButtonKind(unpublish, AppTheme::ButtonKind::outlined);
    // QPointer turns null when the page is destroyed, so a late click does nothing instead of
    // reaching a dead page.
    QPointer<ProductEditPage> page(&editor);
    // Only the view changes; the next save of any kind sends it.
    QObject::connect(unpublish, &QPushButton::clicked, unpublish, [page] {
        if (!page) return;
        page->form().published = false;
        page->rebuild();
    });
    column->addWidget(unpublish, 0, Qt::AlignHCenter);
    // The stretches 1:2:1 centre the panel and give it about half the width, so roughly 400 of 800
    // pixels.
    auto *holder = new QWidget;
    auto *line = new QHBoxLayout(holder);
    line->setContentsMargins(0, 0, 0, 0);
    line->addStretch(1);
    line->addWidget(panel, 2);
    line->addStretch(1);
    return holder;
}

// One line of the checklist: number, title, a Go button only while the row is incomplete, and the
// mark.
QWidget *checkRow(ProductEditPage &editor, const CheckRow &r) {
    const auto &c = AppTheme::light().colors();
    auto *row = new QWidget;
    row->setObjectName(rowName(r.number));
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, AppTheme::Spacing::xs, 0, AppTheme::Spacing::xs);
    line->setSpacing(AppTheme::Spacing::md);
    auto *badge = new QLabel(QString::number(r.number));
    badge->setAlignment(Qt::AlignCenter);
    // The radius of 12 is half of this fixed size, which makes the badge a circle; change both
    // together.
    badge->setFixedSize(24, 24);
    badge->setStyleSheet(QStringLiteral("background: %1; color: %2; border-radius: 12px; font-weight: 700;")
                             .arg(AppTheme::hex(c.primary), AppTheme::hex(c.onPrimary)));
    line->addWidget(badge);
    auto *title = new QLabel(QString::fromUtf8(r.title));
    title->setObjectName(QStringLiteral("checkTitle"));
    line->addWidget(title, 1);
    if (!r.complete) {
        auto *go = new QPushButton(QStringLiteral("Go"));
        go->setObjectName(goName(r.number));
        AppTheme::setButtonKind(go, AppTheme::ButtonKind::text);
        QPointer<ProductEditPage> page(&editor);
        // The step is copied because r belongs to the list the caller loops over, which is gone by
        // the time of a click.
        const int step = r.goStep;
        QObject::connect(go, &QPushButton::clicked, go, [page, step] {
            if (page) page->showStep(step);
        });
        line->addWidget(go);
    }
    auto *mark = new QLabel(r.complete ? QStringLiteral("\u2714") : QStringLiteral("\u26a0"));
    mark->setObjectName(QStringLiteral("checkMark"));
    const QColor colour = r.complete ? c.success : (r.optional ? QColor(0xFF, 0xB3, 0x00) : c.warning);
    // Keeps the colour readable from the widget without parsing its style sheet.
    mark->setProperty("markColour", colour.name());
    mark->setStyleSheet(QStringLiteral("color: %1; font-size: 18px;").arg(colour.name()));
    line->addWidget(mark);
    return row;
}

QWidget *checklistView(ProductEditPage &editor) {
    const Completeness done = completeness(editor.form());
    auto *view = new QWidget;
    auto *column = new QVBoxLayout(view);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(AppTheme::Spacing::md);
    QFrame *box = borderedBox("publishChecklist");
    auto *rows = new QVBoxLayout(box);
    rows->setContentsMargins(AppTheme::Spacing::lg, AppTheme::Spacing::sm, AppTheme::Spacing::lg, AppTheme::Spacing::sm);
    rows->setSpacing(0);
    for (const CheckRow &r : checklist(editor.form())) rows->addWidget(checkRow(editor, r));
    column->addWidget(box);

    QPointer<ProductEditPage> page(&editor);
    auto *publish = new QPushButton(line_icons::icon(QStringLiteral("rocket"), AppTheme::light().colors().onPrimary, 20),
                                    QStringLiteral("Publish"));
    publish->setObjectName(QString::fromLatin1(kPublishButton));
    AppTheme::setButtonKind(publish, AppTheme::ButtonKind::filled);
    publish->setFixedHeight(46);
    // Stored so that updateButtons can enable the button again after a save without working out
    // completeness anew. It describes the form as it was at build time, so a changed form needs a
    // rebuild.
    publish->setProperty("ready", done.ready());
    publish->setEnabled(done.ready() && !editor.saving());
    QObject::connect(publish, &QPushButton::clicked, publish, [page] {
        if (page) async::detached(page->publish());
    });
    column->addWidget(publish);
    if (!done.ready()) {
        auto *red = new QLabel(QString::fromLatin1(kNotReady));
        red->setObjectName(QString::fromLatin1(kNotReadyLine));
        red->setStyleSheet(QStringLiteral("QLabel#%1 { color: %2; }")
                               .arg(QString::fromLatin1(kNotReadyLine), AppTheme::hex(AppTheme::light().colors().error)));
        column->addWidget(red);
    }
    auto *draft = new QPushButton(QStringLiteral("Save as Draft"));
    draft->setObjectName(QString::fromLatin1(kSaveDraftButton));
    AppTheme::setButtonKind(draft, AppTheme::ButtonKind::outlined);
    draft->setMinimumHeight(AppTheme::Size::control);
    // Depends on saving only: an incomplete product can still be kept as a draft.
    draft->setEnabled(!editor.saving());
    QObject::connect(draft, &QPushButton::clicked, draft, [page] {
        if (page) async::detached(page->saveAsDraft());
    });
    column->addWidget(draft);
    return view;
}

} // namespace

// Both names use the row number, which starts at 1, not the step index: "checkGo_4" opens step 3.
QString rowName(int number) { return QStringLiteral("checkRow_%1").arg(number); }
QString goName(int number) { return QStringLiteral("checkGo_%1").arg(number); }

// Judges the required parts only. A price needs a unit as well, so "10" without a unit is
// incomplete. Tax mode 0 needs no pack; other modes do. Without home delivery the measures are
// ignored; with it, weight and all three dimensions must be above 0, so a height of "0" fails
// shipping.
Completeness completeness(const ProductEditForm &form) {
    Completeness c;
    // Trimmed first, so a name made of spaces counts as missing.
    c.name = !json_util::trim(form.nameText).empty();
    c.price = above0(form.priceText) && form.unitId.has_value();
    c.tax = form.taxMode == 0 || form.taxPackId.has_value();
    c.shipping = !form.homeDelivery ||
                 (above0(form.weightText) && above0(form.lengthText) && above0(form.widthText) && above0(form.heightText));
    return c;
}

// The last value in each row is the index passed to showStep, counted from 0 and thus one below
// the row number. Row 4 joins price and tax because both are edited in the same step. Rows with a
// fixed true never hold back publishing.
std::vector<CheckRow> checklist(const ProductEditForm &form) {
    const Completeness c = completeness(form);
    return {
        {1, "Product Details", c.name, false, 0},
        {2, "Product Images (Optional)", true, true, 1},
        {3, "Product Description (Optional)", true, true, 2},
        {4, "Pricing & Package", c.price && c.tax, false, 3},
        {5, "Stock", true, false, 4},
        {6, "Shipping & Payments", c.shipping, false, 5},
        {7, "Extra Settings (Optional)", true, true, 6},
    };
}

QWidget *buildPublishStep(ProductEditPage &editor) {
    // Filled in by stepColumn through the pointer, so it can be used only after that call.
    QVBoxLayout *column = nullptr;
    QWidget *content = fields::stepColumn("productPublishStep",
                                          QStringLiteral("Review the checklist below, then publish. Published products "
                                                         "appear on your store menu/QR right away."),
                                          "publishIntro", &column);
    const bool published = editor.form().published;
    column->addWidget(published ? publishedPanel(editor) : checklistView(editor));
    // Focus goes to a button that exists in the chosen view. When the form is not ready Publish is
    // disabled and cannot take focus, so the draft button gets it.
    const char *first = published ? kUnpublishButton
                        : completeness(editor.form()).ready() ? kPublishButton
                                                              : kSaveDraftButton;
    content->setProperty(product_edit_steps::kFirstFocusProperty, QString::fromLatin1(first));
    return content;
}

// Brings the buttons in line with the saving state in place, keeping the widgets. In the published
// view neither button is found and nothing happens, as with null content.
void updateButtons(QWidget *content, const ProductEditPage &editor) {
    if (!content) return;
    if (auto *publish = content->findChild<QPushButton *>(QString::fromLatin1(kPublishButton)))
        publish->setEnabled(publish->property("ready").toBool() && !editor.saving());
    if (auto *draft = content->findChild<QPushButton *>(QString::fromLatin1(kSaveDraftButton)))
        draft->setEnabled(!editor.saving());
}

} // namespace product_publish_step
