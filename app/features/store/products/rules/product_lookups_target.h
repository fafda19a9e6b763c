#pragma once
// The product form that the add-brand, add-category and unit dialogs work for: one
// store, the lookup rows the form offers and their reload. The form's widget stands for
// the form being open: once it is gone a dialog's flow writes nothing more for it.
#include "core/utils/json.h"

#include <QCoroTask>
#include <cstdint>
#include <vector>

class QWidget;

// The catalog tables a form's lookups come from and the dialogs add to. Our own names:
// no outside text ever picks a table or an operation.
enum class CatalogLookup { units, brands, categories };

namespace catalog_lookup {

constexpr const char *tableName(CatalogLookup t) {
    switch (t) {
    case CatalogLookup::units: return "catalog_units";
    case CatalogLookup::brands: return "catalog_brands";
    case CatalogLookup::categories: return "catalog_categories";
    }
    return "catalog_units";
}

constexpr const char *upsertOp(CatalogLookup t) {
    switch (t) {
    case CatalogLookup::units: return "unit.upsert";
    case CatalogLookup::brands: return "brand.upsert";
    case CatalogLookup::categories: return "category.upsert";
    }
    return "unit.upsert";
}

} // namespace catalog_lookup

class ProductLookupsTarget {
public:
    // The form's widget: the dialogs' parent and the context of their writes.
    virtual QWidget *lookupsWidget() = 0;
    virtual int64_t lookupsStoreId() const = 0;
    // The rows the form offers now (as CatalogRepository::tableRows gives them).
    virtual const std::vector<Json> &lookupRows(CatalogLookup table) const = 0;
    // Reads the lists again from the local tables and shows them.
    virtual QCoro::Task<void> reloadLookups() = 0;

protected:
    ~ProductLookupsTarget() = default;
};
