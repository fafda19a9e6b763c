/*
 * Builds the shipping page of the product editor: a shipping card paired with a payments card, and
 * a packaging card below. Tick boxes and radios pass the form to a function in shipping_rules and
 * then rebuild the page, while number fields are given the form's text members directly. Which
 * rows exist is decided on each build by the "Shown" functions of shipping_rules, so a dependent
 * row appears or goes through the rebuild and is not hidden in place.
 */
#include "features/store/products/editor/product_ship_step.h"

#include "core/theme/app_theme.h"
#include "features/store/products/rules/pricing_rules.h"
#include "features/store/products/editor/product_edit_fields.h"
#include "features/store/products/editor/product_edit_page.h"
#include "features/store/products/editor/product_edit_step_body.h"
#include "features/store/products/editor/product_price_step.h"
#include "features/store/products/rules/shipping_rules.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace fields = product_edit_fields;
namespace shipping = shipping_rules;
namespace cards = product_price_step;

namespace product_ship_step {

namespace {

using Change = void (*)(ProductEditForm &, bool);

// A tick box with its grey line under it; each change writes the form and rebuilds.
QWidget *tick(ProductEditPage &editor, const QString &title, const QString &line, bool checked, Change change,
              const char *name) {
    QPointer<ProductEditPage> page(&editor);
    // The setter gets the whole form, not a single flag, so it can adjust related fields too; the
    // rebuild after it then redraws the rows that depend on them.
    QCheckBox *box = fields::tickBox(title, checked,
                                     [page, change](bool on) {
                                         if (!page) return;
                                         change(page->form(), on);
                                         page->rebuild();
                                     },
                                     name);
    // Without a line the caller gets the tick box itself, with one a wrapper around it. Disabling
    // the result works either way, because disabling a parent disables its children.
    if (line.isEmpty()) return box;
    auto *w = new QWidget;
    auto *column = new QVBoxLayout(w);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    column->addWidget(box);
    QLabel *sub = fields::caption(line);
    sub->setContentsMargins(26, 0, 0, 0);
    column->addWidget(sub);
    return w;
}

// Takes the text by non-const reference, so callers pass the form's own member and the field can
// edit it without a setter or a rebuild.
DecoratedField *number(const fields::FieldDec &dec, std::string &value, const char *name) {
    return fields::numberField(dec, value, name, true);
}

QWidget *shippingCard(ProductEditPage &editor) {
    ProductEditForm &form = editor.form();
    QPointer<ProductEditPage> page(&editor);
    std::vector<QWidget *> children;
    // Pushed without a condition, so the product can be made purchasable again after it was
    // switched off.
    children.push_back(tick(editor, QStringLiteral("Available to Purchase Online"),
                            QStringLiteral("Disable to hide Add to Cart. Product still shows; buyers can get store "
                                           "directions."),
                            form.buyable, shipping::setBuyable, kBuyableBox));
    if (shipping::pickupAndDeliveryShown(form)) {
        children.push_back(fields::divider());
        children.push_back(tick(editor, QStringLiteral("Enable Self Pickup"), {}, form.selfPickup, shipping::setSelfPickup,
                                kSelfPickupBox));
        children.push_back(tick(editor, QStringLiteral("Enable Home Delivery"), {}, form.homeDelivery,
                                shipping::setHomeDelivery, kHomeDeliveryBox));
    }
    // This condition governs the rest of the card: with the package fields go the delivery type
    // radios, the fixed cost, and the separate and strict boxes.
    if (shipping::packageInfoShown(form)) {
        children.push_back(fields::boldLabel(QStringLiteral("Package Info")));
        children.push_back(
            fields::caption(QStringLiteral("Expected package weight and dimensions (required for shipping cost).")));
        // Designated initialisers have to follow the order in which FieldDec declares its members:
        // label, then hint, then prefix.
        children.push_back(number({.label = fields::reqLabel(QStringLiteral("Product Weight (Kilograms)")),
                                   .hint = QStringLiteral("Enter Weight")},
                                  form.weightText, kWeightField));
        auto *sizes = new QWidget;
        auto *line = new QHBoxLayout(sizes);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(AppTheme::Spacing::md);
        line->addWidget(number({.label = fields::reqLabel(QStringLiteral("Length (CM)"))}, form.lengthText, kLengthField), 1);
        line->addWidget(number({.label = fields::reqLabel(QStringLiteral("Width (CM)"))}, form.widthText, kWidthField), 1);
        line->addWidget(number({.label = fields::reqLabel(QStringLiteral("Height (CM)"))}, form.heightText, kHeightField), 1);
        children.push_back(sizes);

        children.push_back(fields::boldLabel(QStringLiteral("Shipping Cost")));
        struct Type {
            int64_t type;
            const char *title, *line;
        };
        const Type types[] = {
            {shipping::kDefaultDelivery, "Default (Recommended)", "Calculated using your shipping rules"},
            {shipping::kFreeDelivery, "Free", "No shipping cost for this product"},
            {shipping::kFixedDelivery, "Fixed Price", "Own shipping cost for all zones"},
        };
        for (const Type &t : types) {
            // Copied out of the loop, since the click handler runs after the local types array is
            // gone.
            const int64_t type = t.type;
            children.push_back(cards::radioTile(QString::fromUtf8(t.title), QString::fromUtf8(t.line),
                                                form.deliveryType == type,
                                                [page, type] {
                                                    if (!page) return;
                                                    // Goes through the rules function and not a plain
                                                    // assignment, and the rebuild then asks again
                                                    // whether the fixed cost, separate and strict rows
                                                    // apply.
                                                    shipping::chooseDeliveryType(page->form(), type);
                                                    page->rebuild();
                                                },
                                                deliveryRadioName(type)));
        }
        if (shipping::fixedCostShown(form)) {
            // Gives the hint its unit: for a unit named "KG" the hint reads "per/KG".
            const QString unit = QString::fromStdString(pricing_rules::unitName(form, form.unitId));
            children.push_back(number({.label = QStringLiteral("Fixed shipping cost"),
                                       .hint = QStringLiteral("per/") + unit,
                                       .prefix = QStringLiteral("\u20b9 ")},
                                      form.deliveryCostText, kFixedCostField));
        }
        if (shipping::separateShown(form)) {
            // Both the tick and the lock come from shipping_rules and not from a form field read
            // here. The line is empty, so tick returns the box itself and the lock acts on it
            // directly.
            QWidget *separate = tick(editor, QStringLiteral("Enable Separate Shipping"), {}, shipping::separateTicked(form),
                                     shipping::setSeparateShipping, kSeparateBox);
            // Under "Fixed Price" it is always on.
            separate->setEnabled(!shipping::separateLocked(form));
            children.push_back(separate);
        }
        if (shipping::strictShown(form))
            children.push_back(tick(editor, QStringLiteral("Enable Strict Shipping"), {}, form.strictShipping,
                                    shipping::setStrictShipping, kStrictBox));
    }
    return cards::priceSectionCard(children, QStringLiteral("Shipping"));
}

QWidget *paymentsCard(ProductEditPage &editor) {
    ProductEditForm &form = editor.form();
    std::vector<QWidget *> children;
    // The box is the reverse of the field: cod true shows it unticked, and ticking it calls
    // setDisableCod with true. The value handed over is the box's state, so it must not be read as
    // the new value of cod.
    children.push_back(tick(editor, QStringLiteral("Disable COD"), QStringLiteral("Turn off cash on delivery for this product"),
                            !form.cod, shipping::setDisableCod, kDisableCodBox));
    if (shipping::advanceShown(form))
        children.push_back(tick(editor, QStringLiteral("COD with advance payment"), {}, form.codWithAdvance,
                                shipping::setCodWithAdvance, kCodAdvanceBox));
    // Asked separately from the box above, so the percentage field has its own condition. The
    // range 1 to 50 is just hint text at this point.
    if (shipping::advancePercentShown(form))
        children.push_back(number({.label = QStringLiteral("Percentage of this product price"),
                                   .hint = QStringLiteral("1\u201350")},
                                  form.codAdvancePercentText, kAdvancePercentField));
    return cards::priceSectionCard(children, QStringLiteral("Payments"));
}

QWidget *packagingCard(ProductEditPage &editor) {
    ProductEditForm &form = editor.form();
    const auto &c = AppTheme::light().colors();
    std::vector<QWidget *> children;
    children.push_back(fields::caption(QStringLiteral("Estimated packaging cost for profit/loss. Can be adjusted at "
                                                      "packing stage.")));
    auto *cost = number({.label = QStringLiteral("Packaging Cost Amount"), .prefix = QStringLiteral("\u20b9 ")},
                        form.packagingCostText, kPackagingCostField);
    auto *box = new QFrame;
    box->setObjectName(QStringLiteral("packagingTargets"));
    // The rule names the frame, so the border is not repeated around the labels inside, which are
    // QFrames as well.
    box->setStyleSheet(QStringLiteral("QFrame#packagingTargets { border: 1px solid %1; border-radius: %2px; }")
                           .arg(AppTheme::hex(c.outline))
                           .arg(AppTheme::Radius::md));
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(AppTheme::Spacing::md, AppTheme::Spacing::sm, AppTheme::Spacing::md, AppTheme::Spacing::sm);
    column->setSpacing(AppTheme::Spacing::xs);
    column->addWidget(fields::boldLabel(QStringLiteral("Add Packaging Cost To:")));
    // These two go into the frame's own column and not into children, so they move together as the
    // second half of the pair below.
    column->addWidget(tick(editor, QStringLiteral("Self Pickup Orders"), {}, form.packagingToSelfPickup,
                           shipping::setPackagingToSelfPickup, kPackagingSelfPickupBox));
    column->addWidget(tick(editor, QStringLiteral("Home Delivery Orders"), {}, form.packagingToHomeDelivery,
                           shipping::setPackagingToHomeDelivery, kPackagingHomeDeliveryBox));
    // Has its own threshold of 640, separate from kTwoColumnsFrom, which governs the outer pair of
    // cards.
    auto *pair = new cards::SideBySide(cost, box, kPackagingSideBySideFrom);
    pair->setObjectName(QStringLiteral("packagingColumns"));
    children.push_back(pair);
    return cards::priceSectionCard(children, QStringLiteral("Packaging Cost (Optional)"));
}

} // namespace

// The number is the stored delivery type, so type 2 gives "shipDelivery_2".
QString deliveryRadioName(int64_t type) { return QStringLiteral("shipDelivery_%1").arg(type); }

QWidget *buildShipStep(ProductEditPage &editor) {
    QVBoxLayout *column = nullptr;
    QWidget *content = fields::stepColumn(
        "productShipStep", QStringLiteral("Choose delivery and payment options for this product."), "shipIntro", &column);
    // The buyable box can serve as the target in any state of the form, because it is built
    // unconditionally, while the pickup, package and cost rows depend on the form.
    content->setProperty(product_edit_steps::kFirstFocusProperty, QString::fromLatin1(kBuyableBox));
    auto *block = new cards::SideBySide(shippingCard(editor), paymentsCard(editor), cards::kTwoColumnsFrom);
    block->setObjectName(QStringLiteral("shipColumns"));
    column->addWidget(block);
    column->addWidget(packagingCard(editor));
    return content;
}

} // namespace product_ship_step
