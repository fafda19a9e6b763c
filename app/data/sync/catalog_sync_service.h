#pragma once
// Moves one store's data between the local database and the marketplace: the push of
// the outbox row by row, and the paged pull of a list of entities with their cursors.
#include "core/utils/json.h"
#include "data/api/desktop_store_api.h"

#include <QCoroTask>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class CatalogSyncService {
public:
    // Steps done, steps in all, and the text to show.
    using Progress = std::function<void(int done, int total, std::string message)>;

    CatalogSyncService();
    explicit CatalogSyncService(DesktopStoreApi api);

    // Queues a change as a "mutation" row of the outbox.
    QCoro::Task<int64_t> enqueue(std::string op, Json payload);

    // Pushes the store's pending rows. Only one push runs in the whole application at a
    // time: a push asked for meanwhile is folded into one follow-up run, and the caller
    // returns when that run has ended. A transient failure (no connection, time-out,
    // 401, 502-504) stops the run and leaves the row pending for the next push.
    QCoro::Task<void> pushPending(int64_t storeId, Progress onProgress = nullptr);

    // Pushes, then pulls each entity page by page from its cursor. Fails (with the first
    // warning) only when no entity could be pulled.
    QCoro::Task<void> pullEntities(std::vector<std::string> entities, Progress onProgress, int64_t storeId);

    // Whether a failed reply is worth retrying later rather than a refusal of the row.
    static bool isTransient(int statusCode);

private:
    // The endpoints, copied into each run so that the run never reads this service
    // after its first wait (callers may drop the service while its task runs on).
    DesktopStoreApi endpoints() const;
    static QCoro::Task<void> pushOnce(DesktopStoreApi api, int64_t storeId, Progress onProgress);
    static QCoro::Task<void> followUp(DesktopStoreApi api, int64_t storeId, std::string op, Json payload,
                                      Json replyData);
    static QCoro::Task<void> pullEntity(DesktopStoreApi api, int64_t storeId, std::string entity, Progress onProgress,
                                        int *step, int *total);

    std::optional<DesktopStoreApi> api_;
};
