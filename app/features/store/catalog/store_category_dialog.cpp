/*
 * Builds the form for adding or editing a category and gathers its values for checking. The
 * constructor fills the widgets from the stored row, or leaves them blank for a new category, and
 * the accessors read the texts back live. The parent is held in parentId_ rather than read from
 * the picker, because the picker shows a stored 0 and a missing parent alike.
 */
#include "features/store/catalog/store_category_dialog.h"

#include "core/widgets/pickers/category_parent_picker.h"
#include "core/widgets/pickers/category_tree.h"
#include "features/store/catalog/category_tree_model.h"

#include <QLineEdit>
#include <QVBoxLayout>

namespace {

QString textOf(const std::optional<Json> &row, const char *key) {
    return row ? category_tree::textField(*row, key) : QString();
}

} // namespace

// The base class is initialised before row_, so its title test still sees the argument before the
// move. The body must use row_, as row has been moved from by then.
CategoryDialog::CategoryDialog(int64_t storeId, std::vector<Json> categories, std::optional<Json> row,
                               std::optional<int64_t> parentId, ImageFetch fetch, QWidget *parent)
    : CatalogItemDialog(QStringLiteral("category"),
                        row ? QStringLiteral("Edit Product Category") : QStringLiteral("Add Product Category"), storeId,
                        "catalog_categories", parent),
      row_(std::move(row)) {
    // An edit keeps the stored parent as it is (none stays none, 0 stays 0).
    parentId_ = row_ ? category_tree::intField(*row_, "parent_id") : parentId;

    image_ = new CatalogImageField(QStringLiteral("category"), textOf(row_, "local_image_path"),
                                   textOf(row_, "image_url"), std::move(fetch), this);
    form()->addWidget(image_, 0, Qt::AlignHCenter);
    name_ = new QLineEdit(textOf(row_, "name"), this);
    name_->setObjectName(QStringLiteral("categoryName"));
    addLineField(name_, QStringLiteral("Category Name *"), QStringLiteral("Eg: Electronics, Clothing"),
                 QStringLiteral("name"));
    nameLocal_ = new QLineEdit(textOf(row_, "name_local"), this);
    nameLocal_->setObjectName(QStringLiteral("categoryNameLocal"));
    addLineField(nameLocal_, QStringLiteral("Local Name"), QStringLiteral("Category name in local language"),
                 QStringLiteral("name_local"));

    picker_ = new CategoryParentPicker(this);
    picker_->setObjectName(QStringLiteral("categoryParent"));
    picker_->setLabelText(QStringLiteral("Parent Category"));
    picker_->setHelperText(QStringLiteral("None = Top Level \u00b7 type to filter \u00b7 pick parent for Child"));
    picker_->setCategories(std::move(categories));
    if (row_) picker_->setExcludeId(category_tree::intField(*row_, "id"));
    // The callback is attached only after this first value is set, so filling the picker cannot
    // overwrite parentId_. With a stored 0 the picker gets none while parentId_ stays 0 until the
    // user picks.
    picker_->setValue(parentId_ == int64_t(0) ? std::nullopt : parentId_);
    picker_->setOnChanged([this](std::optional<int64_t> id) {
        parentId_ = id;
        picker_->setValue(id);
        // Redraws only if a parent error was actually there to remove.
        if (fieldErrors_.remove(QStringLiteral("parent_id"))) redraw();
    });
    form()->addWidget(picker_);
    finish();
}

QString CategoryDialog::nameText() const { return name_->text(); }
QString CategoryDialog::nameLocalText() const { return nameLocal_->text(); }
const std::optional<QString> &CategoryDialog::pickedPath() const { return image_->pickedPath(); }

Json CategoryDialog::checkRecord() const {
    return category_tree_model::checkRecord(row_, name_->text(), nameLocal_->text(), parentId_);
}

// The picker is not added through addLineField, so its error is passed on here. An absent key
// yields an empty string, which becomes none and clears the earlier message.
void CategoryDialog::showOwnErrors() {
    const QString error = fieldErrors_.value(QStringLiteral("parent_id"));
    picker_->setErrorText(error.isEmpty() ? std::nullopt : std::optional<QString>(error));
}
