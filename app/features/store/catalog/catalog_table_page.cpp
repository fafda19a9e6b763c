/*
 * Wires a catalog table into a table maker frame and keeps it on one store. A subclass supplies
 * edit and deleteRow and calls mount, which builds the state, the frame and the sync watch and
 * then starts reading. The callbacks hold the page through a QPointer because they can fire after
 * it is gone.
 */
#include "features/store/catalog/catalog_table_page.h"

#include "core/utils/async.h"
#include "core/widgets/table/table_maker_frame.h"
#include "features/sync/app_controllers.h"
#include "features/sync/list_sync_watch.h"
#include "features/sync/sync_controller.h"

#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

using namespace table_maker;

// Only the name and store are set here. state_ and frame_ stay null until mount, which must run
// before state() or a change of store.
CatalogTablePage::CatalogTablePage(int64_t storeId, const char *pageKey, QWidget *parent)
    : QWidget(parent), storeId_(storeId) {
    setObjectName(QString::fromLatin1(pageKey));
}

CatalogTablePage::~CatalogTablePage() = default;

void CatalogTablePage::mount(TableMakerConfig config, TableMakerRowRules<Json> rules, std::string table,
                             catalog_page_flows::Recount recount) {
    QPointer<CatalogTablePage> self(this);
    // Both callbacks capture a copy of the row, so the buttons act on the row as it was when the
    // cell was built.
    rules.actionCell = [self](const Json &row, int, QWidget *parent) -> QWidget * {
        return catalog_page_flows::rowActions(
            parent,
            [self, row] {
                if (self) async::detached(self->edit(row));
            },
            [self, row] {
                if (self) async::detached(self->deleteRow(row));
            });
    };
    state_ = std::make_shared<TableMaker<Json>>(std::move(config), std::move(rules));
    // Set before the frame starts, so the first read already has its store.
    state_->setStoreId(storeId_);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    frame_ = new TableMakerFrame(state_, this);
    column->addWidget(frame_);
    frame_->setReader<Json>([self, table, recount]() -> QCoro::Task<std::vector<Json>> {
        return catalog_page_flows::readCounted(table, self ? self->storeId_ : 0, recount);
    });
    frame_->setAddAction([self] {
        if (self) async::detached(self->edit(std::nullopt));
    });
    // The label carries its own plus.
    if (auto *add = frame_->findChild<QPushButton *>(QStringLiteral("TableMakerAdd"))) add->setIcon(QIcon());
    syncWatch_ = new ListSyncWatch(frame_, AppControllers::of(this).sync);
    frame_->start();
}

void CatalogTablePage::setStoreId(int64_t storeId) {
    if (storeId == storeId_) return;
    storeId_ = storeId;
    // The state gets the new store before the reload.
    state_->setStoreId(storeId);
    frame_->reload();
}

QCoro::Task<void> CatalogTablePage::load() {
    QPointer<TableMakerFrame> frame(frame_);
    if (frame) co_await frame->load();
}
