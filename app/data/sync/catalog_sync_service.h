#pragma once
// The mutation path's way into the outbox; pushing and pulling join it later.
#include "core/utils/json.h"

#include <QCoroTask>
#include <string>

class CatalogSyncService {
public:
    CatalogSyncService();

    // Queues one change under the entity label "mutation"; returns the row id.
    QCoro::Task<int64_t> enqueue(std::string op, Json payload);
};
