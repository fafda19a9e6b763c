#pragma once
// The one local SQLite database of the process: open, create, upgrade, and the
// key-value bookkeeping of sync_meta.
#include "data/local/sql_database.h"

#include <QCoroTask>
#include <memory>
#include <optional>
#include <string>

class AppDatabase {
public:
    static constexpr int kVersion = 29;
    static constexpr const char *kFileName = "corvana_windows.db";

    // Opens the file in the per-user data folder and installs the handle. When the
    // application's event loop ends, the handle is closed (close below).
    static QCoro::Task<void> init();
    // Runs what is queued, folds the write-ahead log into the file and closes it, so that
    // the file alone holds every committed change; later accesses fail as before init.
    static void close();
    // The open handle; a StateError "AppDatabase.init() not called" when there is none.
    static sqldb::Database &instance();
    static std::shared_ptr<sqldb::Database> shared();
    static bool isOpen();

    static QCoro::Task<std::optional<std::string>> getMeta(std::string key);
    static QCoro::Task<void> setMeta(std::string key, std::string value);
    static QCoro::Task<void> ensurePosSettingsSchema();

    // Create operations; each can run again on a file that already has its tables.
    static void createSchema(sqldb::SqlExec &db);
    static void createCatalogTables(sqldb::SqlExec &db);
    static void createLabelTemplatesTable(sqldb::SqlExec &db);
    static void createVariantTables(sqldb::SqlExec &db);
    static void createOperationalTables(sqldb::SqlExec &db);
    static void createHeldOrdersTable(sqldb::SqlExec &db);
    static void createFloorTables(sqldb::SqlExec &db);
    static void createPosEstimatesTable(sqldb::SqlExec &db);
    static void createPosSettingsTable(sqldb::SqlExec &db);
    static void createLocalCustomersTable(sqldb::SqlExec &db);
    static void upgradeVariantOptionColumns(sqldb::SqlExec &db);
    // The upgrade ladder from a recorded version below kVersion.
    static void upgrade(sqldb::SqlExec &db, int oldVersion);

    // Opens a given file with the schema callbacks (used by init and by tests).
    static QCoro::Task<std::shared_ptr<sqldb::Database>> openAt(QString path);
    // Tests only: forget the handle so that a new init can run.
    static void resetForTests();
    static void installForTests(std::shared_ptr<sqldb::Database> db);

private:
    static std::shared_ptr<sqldb::Database> &handle();
};
