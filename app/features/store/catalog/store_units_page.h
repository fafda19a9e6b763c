#pragma once
// The store's units of measure: the table maker list over catalog_units, the add and edit
// dialog, and the delete that a unit still used by products refuses.
#include "core/utils/json.h"
#include "core/widgets/table_maker.h"

#include <QCoroTask>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <memory>
#include <optional>

class ListSyncWatch;
class TableMakerFrame;

namespace store_units_detail {

// The table rules of the page, as options of the table maker core.
table_maker::TableMakerConfig config();
// search and sort text of a unit row for a column key.
QString cellText(const Json &row, const QString &key);

QString refusalText(int64_t productCount);   // "Cannot delete — n product(s) use this unit."
QString confirmText(const QString &name);    // "Delete unit \"name\"?"

} // namespace store_units_detail

class StoreUnitsPage : public QWidget {
    Q_OBJECT
public:
    static constexpr const char *kPageKey = "units";
    static constexpr const char *kTable = "catalog_units";

    explicit StoreUnitsPage(int64_t storeId, QWidget *parent = nullptr);
    ~StoreUnitsPage() override;

    int64_t storeId() const { return storeId_; }
    // Shown for another store: its units are read.
    void setStoreId(int64_t storeId);

    TableMakerFrame *frame() const { return frame_; }
    table_maker::TableMaker<Json> &state() const { return *state_; }

    // Recounts the products of each unit (a failure is ignored), reads the rows, page 1.
    QCoro::Task<void> load();
    // The add dialog (no row) or the edit dialog, then the save and a reload.
    QCoro::Task<void> edit(std::optional<Json> row);
    // Refused while products use the unit; else asked, deleted and reloaded.
    QCoro::Task<void> deleteRow(Json row);

private:
    int64_t storeId_;
    std::shared_ptr<table_maker::TableMaker<Json>> state_;
    TableMakerFrame *frame_ = nullptr;
    ListSyncWatch *syncWatch_ = nullptr;
};
