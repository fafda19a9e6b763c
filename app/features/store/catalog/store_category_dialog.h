#pragma once
// The add and edit dialog of a category: image, name, local name and parent.
#include "features/store/catalog/catalog_item_dialog.h"

#include <vector>

class CategoryParentPicker;
class QLineEdit;

class CategoryDialog : public CatalogItemDialog {
    Q_OBJECT
public:
    // `row`: the category being edited, none for a new one, which goes under `parentId`.
    // `categories`: the store's loaded rows, for the parent picker.
    CategoryDialog(int64_t storeId, std::vector<Json> categories, std::optional<Json> row,
                   std::optional<int64_t> parentId, ImageFetch fetch, QWidget *parent = nullptr);

    bool editing() const { return row_.has_value(); }
    QString nameText() const;
    QString nameLocalText() const;
    // As chosen: none for the top level; an edit that leaves it keeps a stored 0.
    std::optional<int64_t> parentId() const { return parentId_; }
    const std::optional<QString> &pickedPath() const;
    CategoryParentPicker *parentPicker() const { return picker_; }

protected:
    Json checkRecord() const override;
    void showOwnErrors() override;

private:
    std::optional<Json> row_;
    std::optional<int64_t> parentId_;
    CatalogImageField *image_ = nullptr;
    QLineEdit *name_ = nullptr;
    QLineEdit *nameLocal_ = nullptr;
    CategoryParentPicker *picker_ = nullptr;
};
