#pragma once
// The add and edit dialog of a brand: name, local name, description and image.
#include "features/store/catalog/catalog_item_dialog.h"

class CatalogImageField;
class QLineEdit;
class QPlainTextEdit;

class BrandDialog : public CatalogItemDialog {
    Q_OBJECT
public:
    static constexpr int kImageBox = CatalogImageField::kImageBox;
    static constexpr int kImageContent = CatalogImageField::kImageContent;

    // `row`: the brand being edited, none for a new one.
    BrandDialog(int64_t storeId, std::optional<Json> row, ImageFetch fetch, QWidget *parent = nullptr);

    bool editing() const { return row_.has_value(); }
    QString nameText() const;
    QString nameLocalText() const;
    QString descriptionText() const;
    // The file picked in this dialog; none until one was chosen.
    const std::optional<QString> &pickedPath() const;
    // "Add Image" / "Change Image": the open-file dialog; a chosen path becomes the picked one.
    QCoro::Task<void> pickImage();

protected:
    Json checkRecord() const override;

private:
    std::optional<Json> row_;
    CatalogImageField *image_ = nullptr;
    QLineEdit *name_ = nullptr;
    QLineEdit *nameLocal_ = nullptr;
    QPlainTextEdit *description_ = nullptr;
};
