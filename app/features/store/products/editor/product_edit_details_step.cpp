/*
 * Builds the editor's first step as a widget bound to the page's form, and holds the rules for
 * what its drop-down and pickers show. buildDetailsStep fills two columns: text fields write
 * straight into the form's strings as the user types, while the drop-down and the pickers write
 * through callbacks that first check that the page still exists. The functions that work out a
 * shown value turn what is stored into something the control can display and leave the form alone.
 * The add buttons start addFromStep, which waits for a new row, puts its id in the form and has
 * the page rebuild.
 */
#include "features/store/products/editor/product_edit_details_step.h"

#include "core/theme/app_theme.h"
#include "core/utils/async.h"
#include "core/widgets/pickers/catalog_add_icon_button.h"
#include "core/widgets/enter_to_next.h"
#include "core/widgets/pickers/popup_list.h"
#include "core/widgets/pickers/pos_dropdown.h"
#include "core/widgets/pickers/searchable_id_picker.h"
#include "features/store/catalog/category_leaf_picker.h"
#include "features/store/products/editor/product_edit_fields.h"
#include "features/store/products/editor/product_edit_page.h"
#include "features/store/products/editor/product_named_add_dialog.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>
#include <algorithm>

namespace fields = product_edit_fields;
namespace form_rules = product_edit_form;

namespace product_edit_details {

namespace {

// The match is exact, case included: "new" does not count as "NEW".
bool isFixedType(const std::string &type) {
    return std::any_of(std::begin(form_rules::kFixedProductTypes), std::end(form_rules::kFixedProductTypes),
                       [&](const char *t) { return type == t; });
}

// The row's id goes through asIntLoose before it is compared as an integer. An empty list gives
// false.
bool hasRow(const std::vector<Json> &rows, int64_t id) {
    return std::any_of(rows.begin(), rows.end(),
                       [&](const Json &row) { return json_util::asIntLoose(json_util::get(row, "id")) == id; });
}

// A column whose fields Enter walks through before the next column's.
QWidget *column(QVBoxLayout **layout) {
    // The caller gets two things: the layout to fill, through the out parameter, and the scope
    // around it, as the return value. It is the scope that goes into the parent layout, since
    // inner has been handed to it.
    auto *inner = new QWidget;
    *layout = new QVBoxLayout(inner);
    (*layout)->setContentsMargins(0, 0, 0, 0);
    (*layout)->setSpacing(AppTheme::Spacing::md);
    return new EnterToNextScope(inner, /*autofocusFirstInput=*/false, /*arrowTraversal=*/false);
}

// Parameters are taken by value because the coroutine goes on after the click handler that started
// it has returned. The page may close during the wait, hence the guarded pointer and its second
// check afterwards.
QCoro::Task<void> addFromStep(QPointer<ProductEditPage> editor, CatalogLookup table, QString title) {
    if (!editor) co_return;
    ProductEditPage *target = editor.data();
    const std::optional<int64_t> id = co_await product_named_add::quickAddNamed(target, table, title);
    // Without an id the form keeps the selection it had and the rebuild is skipped.
    if (!editor || !id) co_return;
    // Any table other than brands ends up in the category; this step passes only brands and
    // categories.
    if (table == CatalogLookup::brands) {
        editor->form().brandId = *id;
    } else {
        editor->form().categoryId = *id;
    }
    // The pickers got their rows and value when the step was built, so writing the id to the form
    // does not move them by itself.
    editor->rebuild();
}

} // namespace

// With custom mode off, a stored type outside the fixed list, say "xyz", shows as "NEW" while
// form.productType still holds "xyz".
std::string shownProductType(const ProductEditForm &form) {
    if (form.customProductType) return form_rules::kCustomProductType;
    return isFixedType(form.productType) ? form.productType : std::string("NEW");
}

void chooseProductType(ProductEditForm &form, const std::optional<QString> &choice) {
    if (choice && choice->toStdString() == form_rules::kCustomProductType) {
        form.customProductType = true;
        form.productType = form_rules::kCustomProductType;
        // Picking the custom entry starts from an empty text even when custom mode was already on.
        form.customTypeText.clear();
        return;
    }
    // Leaving custom mode resets the flag but not customTypeText; that text is emptied the next
    // time the custom entry is chosen.
    form.customProductType = false;
    form.productType = choice ? choice->toStdString() : std::string("NEW");
}

QString skuHelp(const std::optional<std::string> &sku) {
    if (sku && !sku->empty()) return QStringLiteral("System SKU: ") + QString::fromStdString(*sku);
    return QStringLiteral("Leave blank to auto-generate after save");
}

// A row in either list is enough. With ids 3 and 5 in the lists and 7 in the form, the picker
// shows no selection, yet the form still holds 7.
std::optional<int64_t> shownCategory(const ProductEditForm &form, const std::vector<Json> &leafCategories) {
    if (!form.categoryId) return std::nullopt;
    if (hasRow(form.categories, *form.categoryId) || hasRow(leafCategories, *form.categoryId)) return form.categoryId;
    return std::nullopt;
}

// While the brand list is empty this gives none whatever the form holds, and the form's id is not
// cleared.
std::optional<int64_t> shownBrand(const ProductEditForm &form) {
    if (form.brandId && hasRow(form.brands, *form.brandId)) return form.brandId;
    return std::nullopt;
}

// The text fields keep references to the form's strings, so the form must outlive the returned
// widget and must not be moved meanwhile. The widget has no parent yet; the caller takes it over.
QWidget *buildDetailsStep(ProductEditPage &editor) {
    ProductEditForm &form = editor.form();
    // Copied into the callbacks below, so one that runs after the page has gone returns without
    // touching the form.
    QPointer<ProductEditPage> page(&editor);
    const auto &c = AppTheme::light().colors();

    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("productDetailsStep"));
    auto *outer = new QVBoxLayout(content);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(AppTheme::Spacing::lg);
    auto *intro = new QLabel(QStringLiteral("Product name and type are required. Category, brand, and SKU are optional "
                                            "but help customers find your item."),
                             content);
    intro->setObjectName(QStringLiteral("productDetailsIntro"));
    intro->setWordWrap(true);
    AppTheme::setTextRole(intro, AppTheme::TextRole::caption);
    outer->addWidget(intro);

    auto *columns = new QHBoxLayout;
    columns->setSpacing(AppTheme::Spacing::xl);
    outer->addLayout(columns);
    QVBoxLayout *left = nullptr;
    QVBoxLayout *right = nullptr;
    // Top-aligned: each column is as tall as its fields, so the keyboard's reading order
    // takes the whole left column, then the right one, then the bar below.
    columns->addWidget(column(&left), 1, Qt::AlignTop);
    columns->addWidget(column(&right), 1, Qt::AlignTop);

    // --- Left: names, type, codes, dates, batch --------------------------------------
    const auto text = [&](const fields::FieldDec &dec, std::string &value, const char *name, bool next = true) {
        // Each call appends to the left column, so the order of the calls below is the order on
        // screen.
        DecoratedField *f = fields::textField(dec, value, QString::fromLatin1(name), next);
        left->addWidget(f);
        return f;
    };
    text({.label = fields::reqLabel(QStringLiteral("Enter Product Name In English")), .hint = QStringLiteral("Enter Product Name")},
         form.nameText, "productName");
    text({.label = QStringLiteral("Enter Product Name In Your Local Language"), .hint = QStringLiteral("Optional")},
         form.nameLocalText, kNameLocalField);
    text({.label = QStringLiteral("Product Tags (#tags)"),
          .hint = QStringLiteral("e.g. #straightfit, #mensjeans"),
          .prefix = QStringLiteral("# ")},
         form.tagsText, kTagsField);

    auto *type = new PosDropdownButtonFormField<QString>(
        fields::fieldDec({.label = fields::reqLabel(QStringLiteral("Product Type Tag"))}));
    type->setObjectName(QString::fromLatin1(kTypeDropdown));
    std::vector<PosDropdownItem<QString>> types;
    // A fixed type uses the same text as value and as label. The custom entry differs: its value
    // is the marker that chooseProductType tests for, its label is kAddCustomLabel.
    for (const char *t : form_rules::kFixedProductTypes) types.push_back({QString::fromUtf8(t), QString::fromUtf8(t)});
    types.push_back({QString::fromLatin1(form_rules::kCustomProductType), QString::fromLatin1(kAddCustomLabel)});
    type->setItems(std::move(types));
    type->setValue(QString::fromStdString(shownProductType(form)));
    type->button()->setMinimumHeight(AppTheme::Size::control);
    fields::setFieldPrefix(type->button(), QStringLiteral("# "));
    left->addWidget(type);

    // Built in both modes and merely hidden outside custom mode, so a switch needs no rebuild. The
    // final false leaves out the action that makes Enter go to the next field.
    DecoratedField *custom = text({.hint = QStringLiteral("Enter Product Type")}, form.customTypeText, kCustomTypeField, false);
    custom->setVisible(form.customProductType);
    // textField wraps a QLineEdit, so the cast succeeds and the callback below can use the pointer
    // unchecked.
    auto *customEdit = qobject_cast<QLineEdit *>(custom->field());
    type->setOnChanged([page, type, custom, customEdit](std::optional<QString> choice) {
        if (!page) return;
        ProductEditForm &f = page->form();
        chooseProductType(f, choice);
        // Read back from the form instead of taken from the choice, so that no choice at all shows
        // as "NEW".
        type->setValue(QString::fromStdString(shownProductType(f)));
        custom->setVisible(f.customProductType);
        if (f.customProductType) {
            // clear() does not emit textEdited and so does not reach the form; chooseProductType
            // has already emptied the text there. Both steps are needed to keep field and form
            // alike.
            customEdit->clear();
            customEdit->setFocus(Qt::OtherFocusReason);
        }
    });

    text({.label = QStringLiteral("SKU/CODE/BARCODE/QR/ART.NO"),
          .hint = QStringLiteral("Optional \u2014 auto-generated if blank"),
          .helper = skuHelp(form.sku)},
         form.skuCustomText, kSkuField);
    text({.label = QStringLiteral("HSN/SAC Code"), .hint = QStringLiteral("Optional")}, form.hsnSacText, kHsnField);
    text({.label = QStringLiteral("Manufacturing Date (Optional)"), .hint = QStringLiteral("YYYY-MM-DD")}, form.mfgDateText,
         kMfgDateField);
    text({.label = QStringLiteral("Expiry Date (Optional)"), .hint = QStringLiteral("YYYY-MM-DD")}, form.expDateText,
         kExpDateField);
    text({.label = QStringLiteral("Batch Number (Optional)"), .hint = QStringLiteral("Optional")}, form.batchNoText,
         kBatchField);

    // --- Right: category, brand, the homepage note ------------------------------------
    auto *category = new CategoryLeafPicker;
    category->setObjectName(QString::fromLatin1(kCategoryPicker));
    category->setLabelText(QStringLiteral("Category"));
    category->setHintText(QStringLiteral("Final sub-category only\u2026"));
    category->setHelperText(QStringLiteral("Tree view \u00b7 only last-level (sub) categories can be selected"));
    // As tall as the step's other fields (the picker is dense by default).
    category->field()->setProperty("dense", false);
    category->setCategories(form.categories);
    // The value is set before the callback is attached, so filling the picker cannot write back to
    // the form and wipe an id that shownCategory left out.
    category->setValue(shownCategory(form, editor.leafCategories()));
    category->setOnChanged([page, category](std::optional<int64_t> id) {
        if (!page) return;
        // The choice goes to the form first and then back to the picker, so that both hold the
        // same id; none clears the form's category.
        page->form().categoryId = id;
        category->setValue(id);
    });
    auto *addCategory = new CatalogAddIconButton(QStringLiteral("Add Category"), [page] {
        // A click handler cannot wait for a coroutine, so it is started detached and checks for
        // itself whether the page is still there.
        async::detached(addFromStep(page, CatalogLookup::categories, QStringLiteral("Add Category")));
    });
    right->addWidget(fields::pickerRow(category, category->field(), addCategory));

    auto *brand = new SearchableIdPicker;
    brand->setObjectName(QString::fromLatin1(kBrandPicker));
    brand->setLabelText(QStringLiteral("Brand"));
    brand->setHintText(QStringLiteral("Type to search\u2026"));
    brand->setAllowClear(true);
    brand->setItems(form.brands);
    brand->setValue(shownBrand(form));
    brand->setOnChanged([page, brand](std::optional<int64_t> id) {
        if (!page) return;
        page->form().brandId = id;
        brand->setValue(id);
    });
    auto *addBrand = new CatalogAddIconButton(QStringLiteral("Add Brand"), [page] {
        async::detached(addFromStep(page, CatalogLookup::brands, QStringLiteral("Add Brand")));
    });
    right->addWidget(fields::pickerRow(brand, brand->field(), addBrand));

    auto *homepage = new QLabel(QStringLiteral("Homepage search categories"));
    AppTheme::setTextRole(homepage, AppTheme::TextRole::label);
    right->addWidget(homepage);
    auto *note = new QLabel(QStringLiteral("Assigned automatically from the product name when you sync with the website "
                                           "\u2014 same as web Step 1."));
    note->setObjectName(QStringLiteral("productHomepageNote"));
    note->setWordWrap(true);
    // The colours fill %1 to %3 in one arg call; the radius is a number and goes in through a
    // second, which takes the lowest marker left, %4. The object name in the selector keeps the
    // rule to this label.
    note->setStyleSheet(QStringLiteral("QLabel#productHomepageNote { background: %1; color: %2; border: 1px solid %3; "
                                       "border-radius: %4px; padding: 10px 12px; }")
                            .arg(AppTheme::hex(c.surfaceVariant), AppTheme::hex(c.onSurfaceMuted), AppTheme::hex(c.outline))
                            .arg(AppTheme::Radius::md));
    right->addWidget(note);
    return content;
}

} // namespace product_edit_details
