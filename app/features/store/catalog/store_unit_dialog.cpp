/*
 * Builds the form for adding or editing a unit from three plain text lines. The starting texts
 * come from unit_payload, and the same struct carries the typed texts back out, both to the record
 * check and to the caller that saves them.
 */
#include "features/store/catalog/store_unit_dialog.h"

#include <QLineEdit>

// The title is chosen from row before row_ takes it over; after that only row_ holds the unit.
UnitDialog::UnitDialog(int64_t storeId, std::optional<Json> row, QWidget *parent)
    : CatalogItemDialog(QStringLiteral("unit"), row ? QStringLiteral("Edit Product Unit") : QStringLiteral("Add Product Unit"),
                        storeId, "catalog_units", parent),
      row_(std::move(row)) {
    const unit_payload::UnitTexts start = unit_payload::textsOf(row_);
    symbol_ = new QLineEdit(start.symbol, this);
    symbol_->setObjectName(QStringLiteral("unitSymbol"));
    // The symbol is tied to the key "name" and the formal name to "full_name", the same keys the
    // units page reads for those columns.
    addLineField(symbol_, QStringLiteral("Unit Symbol *"), QStringLiteral("Eg: KG, M, Pcs"), QStringLiteral("name"));
    formalName_ = new QLineEdit(start.formalName, this);
    formalName_->setObjectName(QStringLiteral("unitFormalName"));
    addLineField(formalName_, QStringLiteral("Unit Formal Name *"), QStringLiteral("Eg: Kilo Gram, Meter, piece"),
                 QStringLiteral("full_name"));
    decimalPlaces_ = new QLineEdit(start.decimalPlaces, this);
    decimalPlaces_->setObjectName(QStringLiteral("unitDecimalPlaces"));
    // A number keyboard where there is one; what is typed is not filtered.
    decimalPlaces_->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    addLineField(decimalPlaces_, QStringLiteral("Number of Decimal Places *"), QStringLiteral("Eg: for KG 3, for Box 0"));
    finish();
}

// Returns the texts exactly as typed, untrimmed and unparsed.
unit_payload::UnitTexts UnitDialog::texts() const {
    return {symbol_->text(), formalName_->text(), decimalPlaces_->text()};
}

Json UnitDialog::checkRecord() const { return unit_payload::checkRecord(row_, texts()); }
