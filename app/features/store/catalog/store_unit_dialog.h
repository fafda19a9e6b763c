#pragma once
// The add and edit dialog of a unit on the units page: symbol, formal name and the
// number of decimal places.
#include "features/store/catalog/catalog_item_dialog.h"
#include "features/store/catalog/unit_payload.h"

class QLineEdit;

class UnitDialog : public CatalogItemDialog {
    Q_OBJECT
public:
    // `row`: the unit being edited, none for a new one.
    UnitDialog(int64_t storeId, std::optional<Json> row, QWidget *parent = nullptr);

    bool editing() const { return row_.has_value(); }
    unit_payload::UnitTexts texts() const;

protected:
    Json checkRecord() const override;

private:
    std::optional<Json> row_;
    QLineEdit *symbol_ = nullptr;
    QLineEdit *formalName_ = nullptr;
    QLineEdit *decimalPlaces_ = nullptr;
};
