#pragma once
// Lets work already under way run to its end without waiting on a clock, so that a test
// can then check that something did not happen: the posted events (queued calls, layout
// requests, deferred deletes) are delivered and the database worker's queue is drained,
// a few rounds over, for work that starts more work.
#include "data/local/app_database.h"
#include "data/local/sql_database.h"
#include "support/await.h"

#include <QCoreApplication>
#include <QEvent>

namespace testing_support {

inline void deliverPostedEvents() {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

inline void settle(int rounds = 4) {
    for (int i = 0; i < rounds; ++i) {
        deliverPostedEvents();
        // The worker runs its jobs in order: this one's end means every earlier job ended,
        // and their results were posted to this thread before its own.
        if (AppDatabase::isOpen()) awaitOrFail(AppDatabase::instance().run([](sqldb::SqlExec &) { return 0; }));
        deliverPostedEvents();
    }
}

} // namespace testing_support
