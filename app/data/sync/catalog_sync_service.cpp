#include "data/sync/catalog_sync_service.h"

#include "data/local/outbox_repository.h"

CatalogSyncService::CatalogSyncService() = default;

QCoro::Task<int64_t> CatalogSyncService::enqueue(std::string op, Json payload) {
    OutboxRepository outbox;
    co_return co_await outbox.enqueue("mutation", std::move(op), std::move(payload));
}
