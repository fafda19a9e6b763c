#pragma once
// Adds a brand or a category from inside a product form: a small dialog checks the name
// (and a category's parent), the row is written locally and queued, the form's lookups
// are read again and the new row's id comes back for the form to select.
#include "core/utils/json.h"
#include "features/store/catalog/named_item_dialog.h"
#include "features/store/products/rules/product_lookups_target.h"

#include <QCoroTask>
#include <QDialog>
#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

class CategoryParentPicker;
class DecoratedField;
class QLineEdit;
class QPushButton;

namespace product_named_add {

inline constexpr const char *kBrandNote = "New brands are applied to this product form automatically.";
inline constexpr const char *kCategoryNote =
    "Choose Top Level or a Parent to create a child category. Applied to this form automatically.";

// The add dialog for brands or categories titled `title`, then the write; for units the
// add-unit dialog instead. The created row's id, none when nothing was added or the
// form closed meanwhile.
QCoro::Task<std::optional<int64_t>> quickAddNamed(ProductLookupsTarget *target, CatalogLookup table, QString title);
// The same, giving the row written (its name, a category's parent, a unit's formal name
// and decimal places) with the created id, for a form whose reload may not bring it.
QCoro::Task<std::optional<Json>> quickAddNamedRow(ProductLookupsTarget *target, CatalogLookup table, QString title);

} // namespace product_named_add

// "Add Brand" / "Add Category": a name and, for a category, its parent.
class NamedItemAddDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int kWidth = 420;

    // `categories`: all category rows of the store (the parent picker's list).
    NamedItemAddDialog(int64_t storeId, CatalogLookup table, const QString &title, std::vector<Json> categories,
                       QWidget *parent = nullptr);

    bool isCategory() const { return table_ == CatalogLookup::categories; }
    QLineEdit *nameField() const { return name_; }
    CategoryParentPicker *parentPicker() const { return parentPicker_; }
    QPushButton *addButton() const { return add_; }
    const named_item_dialog::FieldErrors &fieldErrors() const { return fieldErrors_; }
    // The row a successful "Add" closed the dialog with.
    const std::optional<Json> &payload() const { return payload_; }

    // "Add": the uniqueness check; a pass remembers the row and accepts.
    QCoro::Task<void> add();

private:
    void redraw();

    int64_t storeId_;
    CatalogLookup table_;
    std::optional<int64_t> parentId_;
    named_item_dialog::FieldErrors fieldErrors_;
    std::optional<Json> payload_;
    bool saving_ = false;

    QLineEdit *name_ = nullptr;
    DecoratedField *nameField_ = nullptr;
    CategoryParentPicker *parentPicker_ = nullptr;
    QPushButton *add_ = nullptr;
};
