/*
 * Builds the price step from the editor's form: cards for units, prices and tax, and, when they
 * apply, for listing type and wholesale prices. Choices live in the form, not in the widgets: a
 * handler writes the form and, where other parts depend on the value, has the page build the step
 * again. Chips and tiles rebuild at once, pickers and drop-downs in a later turn of the event
 * loop, and typing does not rebuild, with queued slots renewing the margin and the packaging help.
 * Handlers hold the page through a QPointer and do nothing once it is gone.
 */
#include "features/store/products/editor/product_price_step.h"

#include "core/theme/app_theme.h"
#include "core/utils/async.h"
#include "core/widgets/pickers/catalog_add_icon_button.h"
#include "core/widgets/enter_to_next.h"
#include "core/widgets/pickers/popup_list.h"
#include "core/widgets/pickers/pos_dropdown.h"
#include "core/widgets/pickers/searchable_id_picker.h"
#include "features/store/products/rules/pricing_rules.h"
#include "features/store/products/editor/product_edit_fields.h"
#include "features/store/products/editor/product_edit_page.h"
#include "features/store/products/editor/product_edit_step_body.h"
#include "features/store/products/editor/product_unit_dialogs.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QVBoxLayout>

namespace fields = product_edit_fields;
namespace pricing = pricing_rules;

namespace product_price_step {

namespace {

using OnUnit = std::function<void(std::optional<int64_t>)>;

using fields::boldLabel;
using fields::caption;
using fields::numberField;
using fields::tickBox;

QString q(const std::string &s) { return QString::fromStdString(s); }
QLineEdit *editOf(DecoratedField *f) { return fields::lineEditOf(f); }

// A tile that a click or Space activates.
class ClickFrame : public QFrame {
public:
    // A focusable tile can be reached by Tab and by click. Without focus it gets no key events, so
    // Space works only on tiles made with true.
    ClickFrame(std::function<void()> onActivate, bool focusable) : onActivate_(std::move(onActivate)) {
        setFocusPolicy(focusable ? Qt::StrongFocus : Qt::NoFocus);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    // A left press is accepted here so that it does not travel on to the parent widget. Nothing is
    // activated until the release.
    void mousePressEvent(QMouseEvent *e) override {
        if (e->button() == Qt::LeftButton) {
            e->accept();
            return;
        }
        QFrame::mousePressEvent(e);
    }
    // The tile acts on release, and only while the pointer is still inside it, so pressing and
    // then dragging off cancels the click as on an ordinary button.
    void mouseReleaseEvent(QMouseEvent *e) override {
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) {
            activate();
            return;
        }
        QFrame::mouseReleaseEvent(e);
    }
    // Key repeats are left out, so holding Space down activates the tile once and not again for
    // each repeat. Other keys go to the base class.
    void keyPressEvent(QKeyEvent *e) override {
        if (e->key() == Qt::Key_Space && !e->isAutoRepeat()) {
            activate();
            return;
        }
        QFrame::keyPressEvent(e);
    }

private:
    void activate() {
        // The handler may rebuild the step, which takes this tile away: run it last.
        auto run = onActivate_;
        // Called through the local copy: if the handler destroys this tile, onActivate_ goes with
        // it, while the copy lives until the call returns. For the same reason the event handlers
        // return right after activate() without touching a member.
        if (run) run();
    }
    std::function<void()> onActivate_;
};

// Lays widgets out side by side, aligned at the top so that items of different height start on one
// line. Items past the end of the stretch list get 1: three items with {2} share the width as 2,
// 1, 1. The layout makes the new widget the parent of each item, so they are deleted with it.
QWidget *row(const std::vector<QWidget *> &items, const std::vector<int> &stretch = {}) {
    auto *w = new QWidget;
    auto *line = new QHBoxLayout(w);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(AppTheme::Spacing::md);
    for (size_t i = 0; i < items.size(); ++i)
        line->addWidget(items[i], i < stretch.size() ? stretch[i] : 1, Qt::AlignTop);
    return w;
}

// A min, max or MOQ unit drop-down over the buyable unit choices. It shows the stored
// unit when that is a choice, else the first choice; only a pick changes the form.
QWidget *buyableDropdown(const ProductEditForm &form, const QString &label, std::optional<int64_t> stored,
                         std::function<void(int64_t)> onPick, const char *name) {
    auto *d = new PosDropdownButtonFormField<int64_t>(fields::fieldDec({.label = label}));
    d->setObjectName(QString::fromLatin1(name));
    std::vector<PosDropdownItem<int64_t>> items;
    for (const pricing::UnitChoice &c : pricing::buyableUnitChoices(form)) items.push_back({c.id, q(c.name)});
    d->setItems(std::move(items));
    d->setValue(pricing::shownBuyableUnit(form, stored));
    d->button()->setMinimumHeight(AppTheme::Size::control);
    // Names of their own: a rebuild gives the focus back by name.
    d->button()->setObjectName(QString::fromLatin1(name) + QStringLiteral("Button"));
    // Connected after the value is set, so the starting value, which may be only the first choice
    // standing in for a missing unit, does not reach the form through this handler. An empty value
    // is dropped because onPick takes a real id.
    d->setOnChanged([onPick](std::optional<int64_t> id) {
        if (id) onPick(*id);
    });
    return d;
}

// The style sheet selects the frame by its object name, so name has to be usable after a "#": a
// colon or a space in it would break the selector. The brown text colour reaches the labels at any
// depth inside the box.
QFrame *amberBox(const std::vector<QWidget *> &children, const char *name) {
    auto *box = new QFrame;
    box->setObjectName(QString::fromLatin1(name));
    box->setStyleSheet(QStringLiteral("QFrame#%1 { background: #FFF8E1; border: 1px solid #FFE082; border-radius: %2px; }"
                                      "QFrame#%1 QLabel { color: #5D4037; }")
                           .arg(QString::fromLatin1(name))
                           .arg(AppTheme::Radius::md));
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(AppTheme::Spacing::md, AppTheme::Spacing::sm, AppTheme::Spacing::md, AppTheme::Spacing::sm);
    column->setSpacing(AppTheme::Spacing::xs);
    for (QWidget *c : children) column->addWidget(c);
    return box;
}

// The handler passed in has to rebuild the step. A click toggles a checkable button at once, so
// the chosen chip would look unchecked after a second click if no new chip were built from the
// form.
QPushButton *choiceChip(const QString &text, bool selected, std::function<void()> onPick, const char *name) {
    auto *chip = new QPushButton(text);
    chip->setObjectName(QString::fromLatin1(name));
    chip->setCheckable(true);
    chip->setChecked(selected);
    chip->setMinimumHeight(AppTheme::Size::denseControl);
    chip->setMinimumWidth(96);
    AppTheme::setButtonKind(chip, selected ? AppTheme::ButtonKind::tonal : AppTheme::ButtonKind::outlined);
    // A chip stays chosen when clicked again: its state comes from the form alone.
    QObject::connect(chip, &QPushButton::clicked, chip, [onPick] { onPick(); });
    return chip;
}

// A picker reports its choice before it moves the focus on (Enter picks and moves): the
// step is shown again once that has happened, so the focus stays where it went.
void rebuildSoon(QPointer<ProductEditPage> page) {
    if (!page) return;
    // A zero delay runs the rebuild once control is back in the event loop, after the picker's own
    // code has finished. The page is the context object of the timer, so the call is dropped when
    // the page is destroyed first.
    QTimer::singleShot(0, page.data(), [page] {
        if (page) page->rebuild();
    });
}

// Writes into the form and shows the step again.
std::function<void()> thenRebuild(QPointer<ProductEditPage> page, std::function<void(ProductEditForm &)> change) {
    // The form is changed before the rebuild because the new widgets are filled from it; in the
    // other order they would show the old values. Page and change are captured by value, since the
    // function is kept in a widget long after this call has returned.
    return [page, change] {
        if (!page) return;
        change(page->form());
        page->rebuild();
    };
}

// The conversion row and the assortment box exist only while the form has a secondary unit. That
// is why a pick in the secondary picker rebuilds the step: clearing the unit takes them away and
// choosing one brings them back. A new primary unit also changes the unit names written here and
// in the price cards.
QWidget *unitsCard(ProductEditPage &editor) {
    ProductEditForm &form = editor.form();
    QPointer<ProductEditPage> page(&editor);
    std::vector<QWidget *> children;

    const OnUnit onPrimary = [page](std::optional<int64_t> id) {
        if (!page) return;
        pricing::pickPrimaryUnit(page->form(), id);
        rebuildSoon(page);
    };
    const OnUnit onSecondary = [page](std::optional<int64_t> id) {
        if (!page) return;
        pricing::pickSecondaryUnit(page->form(), id);
        rebuildSoon(page);
    };
    // The two flags are allowClear and required. The primary unit gets the required label and
    // cannot be cleared, while the secondary unit is optional and can be.
    children.push_back(row({unitDropdownRow(editor, QStringLiteral("Primary Unit"), onPrimary, form.unitId, false, true,
                                            kPrimaryUnitPicker),
                            unitDropdownRow(editor, QStringLiteral("Secondary Unit"), onSecondary, form.secondaryUnitId,
                                            true, false, kSecondaryUnitPicker)}));

    if (form.secondaryUnitId) {
        children.push_back(boldLabel(QStringLiteral("Conversion Rates")));
        // The row reads from secondary to primary: 1 on the left and 12 on the right say that one
        // secondary unit equals 12 primary units. This is the shape the assortment note below asks
        // for, with 1 on the left and a whole number of 2 or more on the right.
        auto *left = numberField({.label = q(pricing::unitName(form, form.secondaryUnitId, "Secondary"))},
                                 form.secondaryConvText, kSecondaryConvField, false);
        auto *right = numberField({.label = q(pricing::unitName(form, form.unitId, "unit"))}, form.primaryConvText,
                                  kPrimaryConvField, false);
        auto *equals = new QLabel(QStringLiteral("="));
        AppTheme::setTextRole(equals, AppTheme::TextRole::title);
        equals->setAlignment(Qt::AlignCenter);
        auto *conv = new QWidget;
        auto *line = new QHBoxLayout(conv);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(AppTheme::Spacing::md);
        line->addWidget(left, 1);
        line->addWidget(equals, 0, Qt::AlignBottom);
        line->addWidget(right, 1);
        children.push_back(conv);

        auto *assortment = tickBox(QStringLiteral("Yes \u2014 1 secondary unit = all variants (1 of each)"),
                                   form.secUnitIsAssortment,
                                   [page](bool on) {
                                       if (!page) return;
                                       pricing::setAssortment(page->form(), on);
                                       page->rebuild();
                                   },
                                   kAssortmentBox);
        auto *note = new QLabel(QStringLiteral("Use when 1 set contains every size/color once. Conversion must be 1 "
                                               "secondary = N primary (whole number, 2+)."));
        note->setWordWrap(true);
        AppTheme::setTextRole(note, AppTheme::TextRole::caption);
        children.push_back(amberBox({assortment, note}, "priceAssortmentBox"));
    }

    // Makes the pick handler for one unit field of the form. The field is given as a pointer to
    // member, so the min and the max drop-down share the code. The inner function captures by
    // value because it lives on in the drop-down after this function has returned.
    const auto pickInto = [page](std::optional<int64_t> ProductEditForm::*field) {
        return [page, field](int64_t id) {
            if (!page) return;
            page->form().*field = id;
            rebuildSoon(page);
        };
    };
    children.push_back(row({buyableDropdown(form, QStringLiteral("Min buyable unit"), form.minQtyUnitId,
                                            pickInto(&ProductEditForm::minQtyUnitId), kMinUnitDropdown),
                            numberField({.label = QStringLiteral("Min qty")}, form.minQtyText, kMinQtyField, false)}));
    children.push_back(caption(QStringLiteral("Keep this at 1 for kirana items. Use min cart value in Store Settings "
                                              "\u2192 Manage Shipping for delivery minimums.")));
    children.push_back(row({buyableDropdown(form, QStringLiteral("Max buyable unit"), form.maxQtyUnitId,
                                            pickInto(&ProductEditForm::maxQtyUnitId), kMaxUnitDropdown),
                            numberField({.label = QStringLiteral("Max qty")}, form.maxQtyText, kMaxQtyField, false)}));
    return priceSectionCard(children, QStringLiteral("Product Units"));
}

// The price fields start from texts in the form, and typing in them does not rebuild the step. The
// margin is the one part of this card that follows the typing, and it is renewed on its own.
QWidget *pricingCard(ProductEditPage &editor) {
    ProductEditForm &form = editor.form();
    QPointer<ProductEditPage> page(&editor);
    std::vector<QWidget *> children;
    // Tells which unit the prices below are for, named after the form's primary unit. It needs no
    // handler: picking another primary unit rebuilds the step and this text with it.
    auto *perUnit = new QLabel(QStringLiteral("According to per 1 ") + q(pricing::unitName(form, form.unitId)));
    perUnit->setObjectName(QString::fromLatin1(kPerUnitLabel));
    AppTheme::setTextRole(perUnit, AppTheme::TextRole::label);
    children.push_back(perUnit);

    auto *price = numberField({.label = fields::reqLabel(QStringLiteral("Selling Price")),
                               .hint = QStringLiteral("Enter Product Price"),
                               .prefix = QStringLiteral("\u20b9 ")},
                              form.priceText, kPriceField, true);
    children.push_back(price);
    children.push_back(numberField({.label = QStringLiteral("Compare at price / MRP (Optional)"),
                                    .hint = QStringLiteral("Enter Compare at price"),
                                    .prefix = QStringLiteral("\u20b9 ")},
                                   form.compareAtPriceText, kCompareAtField, true));
    children.push_back(numberField({.label = QStringLiteral("Product Discount (%) (Optional)"),
                                    .hint = QStringLiteral("e.g. 10"),
                                    .prefix = QStringLiteral("% ")},
                                   form.discountPercentText, kDiscountField, true));
    children.push_back(boldLabel(QStringLiteral("Cost per item")));
    children.push_back(
        caption(QStringLiteral("Example: you buy at \u20b980 and sell at \u20b9100 \u2014 enter 80 here.")));

    auto *margin = new QLabel;
    margin->setObjectName(QString::fromLatin1(kMarginLabel));
    margin->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    AppTheme::setTextRole(margin, AppTheme::TextRole::label);
    children.push_back(margin);
    auto *cost = numberField({.label = QStringLiteral("Cost per item"),
                              .hint = QStringLiteral("Enter your cost price"),
                              .prefix = QStringLiteral("\u20b9 ")},
                             form.costPriceText, kCostField, true);
    children.push_back(cost);
    // The margin follows the two fields as they are typed; the rest of the step does not
    // depend on them, so the fields keep their cursor.
    const auto showMargin = [page, margin] {
        if (!page) return;
        // When there is no margin text the label is emptied and hidden, so a figure from earlier
        // input does not stay beside fields it no longer fits.
        const std::optional<std::string> text = pricing::marginText(page->form());
        margin->setText(text ? q(*text) : QString());
        margin->setVisible(text.has_value());
    };
    showMargin();
    // After the field's own handler has written the text into the form.
    QObject::connect(editOf(price), &QLineEdit::textEdited, margin, showMargin, Qt::QueuedConnection);
    QObject::connect(editOf(cost), &QLineEdit::textEdited, margin, showMargin, Qt::QueuedConnection);

    // Stored without a rebuild, unlike the other two tick boxes of this step: no card built here
    // reads the bargain flag apart from this box.
    children.push_back(tickBox(QStringLiteral("Allow bargaining for this product."), form.bargain,
                               [page](bool on) {
                                   if (page) page->form().bargain = on;
                               },
                               kBargainBox));
    return priceSectionCard(children, QStringLiteral("Product Pricing"));
}

// Builds the tile of one tax pack. A click or Space anywhere on it chooses the pack; the chosen
// tile also shows that it is applied and carries its own Remove button. The id is copied into the
// handler, so pack is needed only until this function returns.
QWidget *taxTile(ProductEditPage &editor, const Json &pack, bool chosen) {
    QPointer<ProductEditPage> page(&editor);
    const auto &c = AppTheme::light().colors();
    const std::optional<int64_t> id = json_util::asIntLoose(json_util::get(pack, "id"));
    auto *tile = new ClickFrame(thenRebuild(page, [id](ProductEditForm &f) {
                                    if (id) pricing::chooseTaxPack(f, *id);
                                }),
                                true);
    // A pack without a readable id is named taxPack_0. Choosing it leaves the form as it was,
    // though the step is still built again.
    const QString name = taxTileName(id.value_or(0));
    tile->setObjectName(name);
    // The first arg call fills %1 to %3 together, and each later call takes the lowest number
    // left: the radius becomes %4 and the focus colour %5. A new placeholder has to keep to this
    // order or the values after it shift. The thicker focus border shows where the keyboard is,
    // since these tiles can be reached by Tab.
    tile->setStyleSheet(QStringLiteral("QFrame#%1 { background: %2; border: 1px solid %3; border-radius: %4px; }"
                                       "QFrame#%1:focus { border: 2px solid %5; }")
                            .arg(name, AppTheme::hex(chosen ? c.primaryContainer : c.surface),
                                 AppTheme::hex(chosen ? c.primary : c.outline))
                            .arg(AppTheme::Radius::md)
                            .arg(AppTheme::hex(c.primary)));
    auto *line = new QHBoxLayout(tile);
    line->setContentsMargins(AppTheme::Spacing::md, AppTheme::Spacing::sm, AppTheme::Spacing::sm, AppTheme::Spacing::sm);
    line->setSpacing(AppTheme::Spacing::sm);
    auto *text = new QVBoxLayout;
    text->setSpacing(2);
    auto *label = new QLabel(q(pricing::taxPackLabel(pack)));
    // The text is made from catalog data. By default QLabel guesses the format, and a pack name
    // that looks like markup would be drawn as rich text instead of as written.
    label->setTextFormat(Qt::PlainText);
    label->setObjectName(QStringLiteral("taxPackLabel"));
    // Mouse events pass the label by and go to the tile, so a click on the text chooses the pack
    // like a click on the empty space around it.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    AppTheme::setTextRole(label, chosen ? AppTheme::TextRole::label : AppTheme::TextRole::body);
    text->addWidget(label);
    if (chosen) {
        auto *applied = new QLabel(QStringLiteral("Applied on this product"));
        applied->setObjectName(QStringLiteral("taxApplied"));
        applied->setAttribute(Qt::WA_TransparentForMouseEvents);
        AppTheme::setTextRole(applied, AppTheme::TextRole::caption);
        applied->setStyleSheet(QStringLiteral("QLabel#taxApplied { color: %1; }").arg(AppTheme::hex(c.success)));
        text->addWidget(applied);
    }
    line->addLayout(text, 1);
    if (chosen) {
        auto *remove = new QPushButton(QStringLiteral("Remove"));
        remove->setObjectName(QString::fromLatin1(kTaxRemove));
        AppTheme::setButtonKind(remove, AppTheme::ButtonKind::text);
        remove->setStyleSheet(QStringLiteral("QPushButton#%1 { color: %2; }")
                                  .arg(QString::fromLatin1(kTaxRemove), AppTheme::hex(c.error)));
        // The button takes the click for itself, so the tile around it does not choose the pack
        // again at the same moment. The rebuild that follows replaces both.
        QObject::connect(remove, &QPushButton::clicked, remove, thenRebuild(page, pricing::removeTaxPack));
        line->addWidget(remove, 0, Qt::AlignVCenter);
    }
    return tile;
}

// The pack list and the exclude box are built only while Add Tax is selected. Both chips change
// the form and rebuild the step, and that is how this part appears and disappears. With Add Tax
// selected but no packs loaded, a note takes the place of the tiles and the exclude box stays.
QWidget *taxCard(ProductEditPage &editor) {
    ProductEditForm &form = editor.form();
    QPointer<ProductEditPage> page(&editor);
    std::vector<QWidget *> children;
    children.push_back(caption(QStringLiteral("Choose a catalog tax pack. Checkout uses the current pack rules for intra / "
                                              "inter / export.")));
    const bool adding = pricing::addTaxSelected(form);
    auto *chips = new QWidget;
    auto *chipRow = new QHBoxLayout(chips);
    chipRow->setContentsMargins(0, 0, 0, 0);
    chipRow->setSpacing(AppTheme::Spacing::sm);
    chipRow->addWidget(choiceChip(QStringLiteral("No Tax"), !adding, thenRebuild(page, pricing::chooseNoTax), kNoTaxChip));
    chipRow->addWidget(choiceChip(QStringLiteral("Add Tax"), adding, thenRebuild(page, pricing::chooseAddTax), kAddTaxChip));
    chipRow->addStretch(1);
    children.push_back(chips);
    if (adding) {
        if (form.taxPacks.empty()) {
            auto *note = fields::amberNote(
                QStringLiteral("No tax packs synced yet. Sync catalog or manage packs on the website."));
            note->setObjectName(QString::fromLatin1(kNoPacksNote));
            // The note's style sheet selects it by the name amberNote. Once the note is renamed,
            // the selector has to be renamed as well, or the rules written for the old name would
            // no longer apply to it.
            note->setStyleSheet(note->styleSheet().replace(QStringLiteral("#amberNote"), QStringLiteral("#") + note->objectName()));
            children.push_back(note);
        } else {
            for (const Json &pack : form.taxPacks) {
                // The first test matters when the form has no pack: two empty optionals compare
                // equal, so without it a pack whose id cannot be read would be marked as chosen.
                const bool chosen =
                    form.taxPackId && json_util::asIntLoose(json_util::get(pack, "id")) == form.taxPackId;
                children.push_back(taxTile(editor, pack, chosen));
            }
        }
        // After a click the box is built again from excludeTaxesTicked, so what it shows is the
        // form's answer and not the state the click left behind.
        children.push_back(tickBox(QStringLiteral("Exclude Taxes"), pricing::excludeTaxesTicked(form),
                                   [page](bool on) {
                                       if (!page) return;
                                       pricing::setExcludeTaxes(page->form(), on);
                                       page->rebuild();
                                   },
                                   kExcludeTaxesBox));
        children.push_back(caption(QStringLiteral("Taxes are included in selling price by default. Check to add tax "
                                                  "at checkout instead.")));
    }
    return priceSectionCard(children, QStringLiteral("Tax Settings"));
}

// Makes one radio tile for each offered type, in the order given and with equal widths. When the
// form's listing type is not among them, no tile is marked. The caller leaves this card out when
// fewer than two types are offered.
QWidget *listingCard(ProductEditPage &editor, const std::vector<std::string> &offered) {
    QPointer<ProductEditPage> page(&editor);
    std::vector<QWidget *> tiles;
    for (const std::string &type : offered) {
        // The type is copied into the handler because the list it comes from belongs to
        // buildPriceStep and is gone by the time a tile is clicked.
        tiles.push_back(radioTile(q(pricing::listingTypeLabel(type)), QString(), editor.form().listingType == type,
                                  thenRebuild(page, [type](ProductEditForm &f) { pricing::chooseListingType(f, type); }),
                                  listingTileName(q(type))));
    }
    auto *tileRow = new QWidget;
    auto *line = new QHBoxLayout(tileRow);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(AppTheme::Spacing::md);
    for (QWidget *t : tiles) line->addWidget(t, 1);
    return priceSectionCard({tileRow}, QStringLiteral("Listing Type"));
}

// Built only when the form sells wholesale. A pick of the MOQ unit rebuilds the step, while typing
// in the MOQ field renews just the help line of the packaging cost.
QWidget *wholesaleCard(ProductEditPage &editor) {
    ProductEditForm &form = editor.form();
    QPointer<ProductEditPage> page(&editor);
    std::vector<QWidget *> children;
    children.push_back(numberField({.label = fields::reqLabel(QStringLiteral("Wholesale Price")),
                                    .hint = QStringLiteral("Per ") + q(pricing::unitName(form, form.unitId)),
                                    .prefix = QStringLiteral("\u20b9 ")},
                                   form.wholesalePriceText, kWholesalePriceField, false));
    auto *moq = numberField({.label = fields::reqLabel(QStringLiteral("Minimum Order Qty (MOQ)"))},
                            form.wholesaleMinQtyText, kWholesaleMoqField, false);
    children.push_back(row({moq, buyableDropdown(form, QStringLiteral("MOQ unit"), form.wholesaleUnitId,
                                                 [page](int64_t id) {
                                                     if (!page) return;
                                                     page->form().wholesaleUnitId = id;
                                                     rebuildSoon(page);
                                                 },
                                                 kWholesaleUnitDropdown)}));
    // Kept as a value so that the handler below can copy it, replace the helper and decorate the
    // field again with the same label, hint and prefix.
    const fields::FieldDec packagingDec{.label = QStringLiteral("Wholesale Packaging Cost"),
                                        .hint = QStringLiteral("0 if included in wholesale price"),
                                        .helper = q(pricing::wholesalePackagingHelp(form)),
                                        .prefix = QStringLiteral("\u20b9 ")};
    auto *packaging = numberField(packagingDec, form.wholesalePackagingCostText, kWholesalePackagingField, false);
    children.push_back(packaging);
    // The help line names the MOQ as it is typed.
    QObject::connect(
        editOf(moq), &QLineEdit::textEdited, packaging,
        [page, packaging, packagingDec] {
            if (!page) return;
            fields::FieldDec dec = packagingDec;
            // The text is made anew from the form, which by now holds the typed quantity because
            // the slot is queued. A rebuild here would replace the field being typed in.
            dec.helper = q(pricing::wholesalePackagingHelp(page->form()));
            packaging->setDecoration(fields::fieldDec(dec));
        },
        Qt::QueuedConnection);
    return priceSectionCard(children, QStringLiteral("Wholesale Pricing (B2B)"));
}

} // namespace

// These names are also used as style sheet selectors, the listing one with "Tile" added, so they
// must stay free of colons and spaces. Pack 7 gives taxPack_7. The name from cardName has a colon
// and serves only for finding the card.
QString taxTileName(int64_t packId) { return QStringLiteral("taxPack_%1").arg(packId); }
QString listingTileName(const QString &type) { return QStringLiteral("listingType_") + type; }
QString cardName(const QString &title) { return QStringLiteral("priceCard:") + title; }

// Builds a titled card from two nested frames. The outer one has the name made from the title and
// holds the style sheet; the inner one has the fixed name that the sheet selects and so gets the
// background and border. The children are placed under the title bar in the order given and belong
// to the card from then on.
QFrame *priceSectionCard(const std::vector<QWidget *> &children, const QString &title) {
    const auto &c = AppTheme::light().colors();
    auto *card = new QFrame;
    card->setObjectName(cardName(title));
    card->setAttribute(Qt::WA_StyledBackground);
    // A placeholder that occurs more than once is filled everywhere by one value: the divider
    // colour %2 draws the card's border and the line under the title, and the radius %3 rounds the
    // card as well as the title bar's top corners, so the bar does not stick out of them.
    card->setStyleSheet(QStringLiteral("QFrame#priceSectionCard { background: %1; border: 1px solid %2; border-radius: %3px; }"
                                       "QFrame#priceSectionTitle { background: %4; border: none; border-bottom: 1px solid %2;"
                                       " border-top-left-radius: %3px; border-top-right-radius: %3px; }")
                            .arg(AppTheme::hex(c.surface), AppTheme::hex(c.divider))
                            .arg(AppTheme::Radius::md)
                            .arg(AppTheme::hex(c.surfaceVariant)));
    // The style sheet names the frame by a fixed name; the object name stays findable.
    card->setProperty("cardTitle", title);
    auto *frame = new QFrame(card);
    frame->setObjectName(QStringLiteral("priceSectionCard"));
    auto *outer = new QVBoxLayout(card);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(frame);
    auto *column = new QVBoxLayout(frame);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *bar = new QFrame;
    bar->setObjectName(QStringLiteral("priceSectionTitle"));
    auto *barLine = new QHBoxLayout(bar);
    barLine->setContentsMargins(AppTheme::Spacing::md, AppTheme::Spacing::sm, AppTheme::Spacing::md, AppTheme::Spacing::sm);
    auto *heading = new QLabel(title);
    heading->setObjectName(QStringLiteral("priceSectionHeading"));
    AppTheme::setTextRole(heading, AppTheme::TextRole::label);
    barLine->addWidget(heading);
    column->addWidget(bar);
    auto *body = new QVBoxLayout;
    body->setContentsMargins(AppTheme::Spacing::md, AppTheme::Spacing::md, AppTheme::Spacing::md, AppTheme::Spacing::md);
    body->setSpacing(AppTheme::Spacing::md);
    for (QWidget *child : children) body->addWidget(child);
    column->addLayout(body);
    return card;
}

// Each side is a block of its own for Enter: the fields of one column come before the
// other's, not in turns across the row.
SideBySide::SideBySide(QWidget *first, QWidget *second, int wideFrom, QWidget *parent)
    : QWidget(parent), first_(new EnterToNextScope(first, false, false)), second_(new EnterToNextScope(second, false, false)),
      wideFrom_(wideFrom) {
    grid_ = new QGridLayout(this);
    grid_->setContentsMargins(0, 0, 0, 0);
    grid_->setHorizontalSpacing(AppTheme::Spacing::lg);
    grid_->setVerticalSpacing(AppTheme::Spacing::lg);
    // The final width is not known yet, so the two sides start stacked. The first resize that
    // reaches wideFrom_ puts them next to each other.
    arrange(false);
}

// The grid is touched only when the limit is crossed. With a limit of 900, growing from 899 to 900
// switches to two columns, and going on to 901 changes nothing. Since arrange() records wide_
// first, a resize caused by the new layout does not arrange the same state again.
void SideBySide::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    const bool wide = width() >= wideFrom_;
    if (wide != wide_) arrange(wide);
}

// Moves the second side between row 1, column 0 when stacked and row 0, column 1 when wide. Taking
// a widget out of a layout does not delete it or change its parent, so the fields on both sides
// keep what was typed while the window is resized.
void SideBySide::arrange(bool wide) {
    wide_ = wide;
    grid_->removeWidget(first_);
    grid_->removeWidget(second_);
    grid_->addWidget(first_, 0, 0, Qt::AlignTop);
    grid_->addWidget(second_, wide ? 0 : 1, wide ? 1 : 0, Qt::AlignTop);
    grid_->setColumnStretch(0, 1);
    // The second column has to give up its stretch when stacked; empty as it is, it would
    // otherwise still claim half of the width.
    grid_->setColumnStretch(1, wide ? 1 : 0);
    // Equal halves whatever the two contents would like.
    for (QWidget *w : {first_, second_}) {
        QSizePolicy p = w->sizePolicy();
        // Ignored keeps the content's preferred width out of the sharing, which leaves the two
        // equal stretch factors to decide. When stacked, Preferred lets that width count again.
        p.setHorizontalPolicy(wide ? QSizePolicy::Ignored : QSizePolicy::Preferred);
        w->setSizePolicy(p);
    }
}

// The frame and the radio button inside it run the same onPick, so a click beside the button
// counts as well as one on it. The frame takes no focus, which leaves the keyboard a single stop
// for each choice. The ending "Tile" keeps the frame's name apart from the button's.
QFrame *radioTile(const QString &title, const QString &subline, bool checked, std::function<void()> onPick,
                  const QString &objectName) {
    const auto &c = AppTheme::light().colors();
    auto *tile = new ClickFrame(onPick, false);
    tile->setObjectName(objectName + QStringLiteral("Tile"));
    tile->setStyleSheet(QStringLiteral("QFrame#%1 { background: %2; border: 1px solid %3; border-radius: %4px; }")
                            .arg(tile->objectName(), AppTheme::hex(checked ? c.primaryContainer : c.surface),
                                 AppTheme::hex(checked ? c.primary : c.outline))
                            .arg(AppTheme::Radius::md));
    auto *column = new QVBoxLayout(tile);
    column->setContentsMargins(AppTheme::Spacing::md, AppTheme::Spacing::sm, AppTheme::Spacing::md, AppTheme::Spacing::sm);
    column->setSpacing(2);
    // A title is shown as written: an "&" in it ("Retail & Wholesale") is no shortcut mark.
    auto *radio = new QRadioButton(QString(title).replace(u'&', QStringLiteral("&&")));
    radio->setObjectName(objectName);
    radio->setAutoExclusive(false);  // the form says which one is chosen
    radio->setChecked(checked);
    QObject::connect(radio, &QRadioButton::clicked, radio, [radio, onPick] {
        // With auto-exclusion off, clicking a radio button that is already checked unchecks it, so
        // the mark is set again here. It is done before onPick, which may rebuild the step and
        // take the button away.
        radio->setChecked(true);
        onPick();
    });
    column->addWidget(radio);
    if (!subline.isEmpty()) {
        auto *sub = caption(subline);
        sub->setContentsMargins(24, 0, 0, 0);
        // As with the tax labels, a click on this line goes to the tile and picks the choice.
        sub->setAttribute(Qt::WA_TransparentForMouseEvents);
        column->addWidget(sub);
    }
    return tile;
}

// Puts a searchable unit picker and a manage button into one row. Both are given the same
// onChange, so the caller handles a unit from the list and one from the manage dialog in one
// place. The row reads the form but does not write it; storing the unit is left to onChange.
QWidget *unitDropdownRow(ProductEditPage &editor, const QString &label, std::function<void(std::optional<int64_t>)> onChange,
                         std::optional<int64_t> unitId, bool allowClear, bool required, const char *objectName) {
    const ProductEditForm &form = editor.form();
    auto *picker = new SearchableIdPicker;
    picker->setObjectName(QString::fromLatin1(objectName));
    // Its own name: a rebuild finds the focused field again by it.
    picker->field()->setObjectName(QString::fromLatin1(objectName) + QStringLiteral("Field"));
    picker->setLabelText(required ? fields::reqLabel(label) : label);
    picker->setHintText(QStringLiteral("Type symbol or name\u2026"));
    picker->setAllowClear(allowClear);
    picker->setItems(form.units);
    // An id that is not among the loaded units is shown as no choice. The form keeps its value,
    // because the change handler is connected only after this.
    picker->setValue(unitId && product_edit_form::rowById(form.units, unitId) ? unitId : std::nullopt);
    picker->setOnChanged(onChange);
    QPointer<ProductEditPage> page(&editor);
    // The manage dialog is a coroutine that nobody waits for: detached lets it run on after the
    // click has been handled. The page is tested first because it is what the dialog is opened on.
    auto *manage = new CatalogAddIconButton(QStringLiteral("Manage Product Unit"), [page, onChange] {
        if (page) async::detached(product_unit_dialogs::openManageUnitsModal(page.data(), onChange));
    });
    manage->setObjectName(QString::fromLatin1(objectName) + QStringLiteral("Manage"));
    return fields::pickerRow(picker, picker->field(), manage);
}

// Puts the cards together for the form as it is now. The listing and wholesale cards depend on the
// allowed types and on the form, so a change that affects them shows only after the step has been
// built again.
QWidget *buildPriceStep(ProductEditPage &editor) {
    // Set by stepColumn through the pointer passed to it; the cards below are added to this
    // layout, while content is the widget that is returned.
    QVBoxLayout *column = nullptr;
    QWidget *content = fields::stepColumn("productPriceStep",
                                          QStringLiteral("Set selling price, cost per item (for profit/loss reports), "
                                                         "unit, and package size."),
                                          "priceIntro", &column);
    // The selling price, which nearly every product needs: a unit picker taking the focus
    // would open its list over the step, and the next click would only close it.
    content->setProperty(product_edit_steps::kFirstFocusProperty, QString::fromLatin1(kPriceField));

    auto *left = new QWidget;
    auto *leftColumn = new QVBoxLayout(left);
    leftColumn->setContentsMargins(0, 0, 0, 0);
    leftColumn->setSpacing(AppTheme::Spacing::lg);
    leftColumn->addWidget(unitsCard(editor));
    leftColumn->addWidget(pricingCard(editor));
    // SideBySide takes exactly two widgets, so the unit and price cards are first stacked in one.
    // The tax card stands beside them from kTwoColumnsFrom pixels of width on and under them below
    // that.
    auto *block = new SideBySide(left, taxCard(editor), kTwoColumnsFrom);
    block->setObjectName(QStringLiteral("priceColumns"));
    column->addWidget(block);

    const std::vector<std::string> offered = editor.allowedListingTypes();
    // With a single allowed type there is nothing to choose, so the card appears only from two
    // types on.
    if (offered.size() >= 2) column->addWidget(listingCard(editor, offered));
    // Asked afresh in each build, so the card follows the form after the rebuild that picking a
    // listing type sets off.
    if (pricing::sellsWholesale(editor.form())) column->addWidget(wholesaleCard(editor));

    auto *required = new QLabel(QStringLiteral("Required for step 4: Primary Unit, Selling Price. Cost optional. Syncs "
                                               "with website."));
    required->setObjectName(QStringLiteral("priceRequiredNote"));
    required->setWordWrap(true);
    AppTheme::setTextRole(required, AppTheme::TextRole::caption);
    required->setStyleSheet(QStringLiteral("QLabel#priceRequiredNote { color: %1; }")
                                .arg(AppTheme::hex(AppTheme::light().colors().success)));
    column->addWidget(required);
    return content;
}

} // namespace product_price_step
