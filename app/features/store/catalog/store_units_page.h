#pragma once
// The store's units of measure: the table maker list over catalog_units, the add and edit
// dialog, and the delete that a unit still used by products refuses.
#include "core/utils/json.h"
#include "core/widgets/table/table_maker.h"
#include "features/store/catalog/catalog_table_page.h"

#include <QCoroTask>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <optional>

namespace store_units_detail {

// The table rules of the page, as options of the table maker core.
table_maker::TableMakerConfig config();
// search and sort text of a unit row for a column key.
QString cellText(const Json &row, const QString &key);

QString refusalText(int64_t productCount);   // "Cannot delete — n product(s) use this unit."
QString confirmText(const QString &name);    // "Delete unit \"name\"?"

} // namespace store_units_detail

class StoreUnitsPage : public CatalogTablePage {
    Q_OBJECT
public:
    static constexpr const char *kPageKey = "units";
    static constexpr const char *kTable = "catalog_units";

    explicit StoreUnitsPage(int64_t storeId, QWidget *parent = nullptr);

    QCoro::Task<void> edit(std::optional<Json> row) override;
    QCoro::Task<void> deleteRow(Json row) override;
};
