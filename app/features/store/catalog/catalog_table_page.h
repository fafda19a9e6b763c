#pragma once
// What the brands and units pages share: the table maker list of one catalog table of
// the store, read after a recount of its product counts, each row ending in Edit and
// Delete, the add button opening the add dialog, and a reload after each sync.
#include "core/utils/json.h"
#include "core/widgets/table/table_maker.h"
#include "features/store/catalog/catalog_page_flows.h"

#include <QCoroTask>
#include <QWidget>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

class ListSyncWatch;
class TableMakerFrame;

class CatalogTablePage : public QWidget {
    Q_OBJECT
public:
    ~CatalogTablePage() override;

    int64_t storeId() const { return storeId_; }
    // Shown for another store: its rows are read.
    void setStoreId(int64_t storeId);

    TableMakerFrame *frame() const { return frame_; }
    table_maker::TableMaker<Json> &state() const { return *state_; }

    // Recounts the products of each item (a failure is ignored), reads the rows, page 1.
    QCoro::Task<void> load();
    // The add dialog (no row) or the edit dialog, then the save and a reload.
    virtual QCoro::Task<void> edit(std::optional<Json> row) = 0;
    // Refused while products use the item; else asked, deleted and reloaded.
    virtual QCoro::Task<void> deleteRow(Json row) = 0;

protected:
    CatalogTablePage(int64_t storeId, const char *pageKey, QWidget *parent);
    // Builds the frame with the page's rules over `table`; the first read follows the
    // first frame. `rules.actionCell` is the page's Edit and Delete.
    void mount(table_maker::TableMakerConfig config, table_maker::TableMakerRowRules<Json> rules, std::string table,
               catalog_page_flows::Recount recount);

    int64_t storeId_;

private:
    std::shared_ptr<table_maker::TableMaker<Json>> state_;
    TableMakerFrame *frame_ = nullptr;
    ListSyncWatch *syncWatch_ = nullptr;
};
