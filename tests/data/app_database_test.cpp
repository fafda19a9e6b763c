/*
 * Checks the local SQLite database from creation through upgrade to everyday use. Expected columns
 * and indexes are kept as tables of constants, and the helpers compare them with what SQLite
 * reports about the open file. Upgrade tests first write a file in an older or newer shape with
 * writeFixture, then let openDatabase bring it up and look at the result. That order matters,
 * because the fixture must be finished and closed before AppDatabase opens the same path. The
 * remaining tests cover the meta store, access before init, transactions and the building of
 * result rows.
 */
#include "core/utils/errors.h"
#include "data/local/app_database.h"
#include "support/await.h"
#include "support/test_env.h"

#include <QDir>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <vector>

namespace app_database_test {

using testing_support::awaitOrFail;
using sqldb::SqlExec;

namespace {

// One expected column in the form SQLite's table_info reports it, so that the comparison needs no
// parsing of CREATE statements.
struct ColumnSpec {
    const char *table;
    const char *column;
    const char *type;
    bool notNull;
    // The default as SQL text, so a string default keeps its quotes, as in 'CASH'. An empty string
    // here means that the column has no default.
    const char *defaultValue;
    // Place of the column in the primary key, counted from 1, or 0 when it is not part of it. For
    // PRIMARY KEY (entity, id), entity has 1 and id has 2.
    int pk;
};

// Within one table the rows must follow the column order of a new file, because the exact-order
// check compares them by position.
const ColumnSpec kExpectedColumns[] = {
#include "schema_expected.inc"
};

struct IndexSpec {
    const char *name;
    const char *table;
    // Column names in index order, joined by commas without spaces; expectIndexes builds the same
    // text from the database.
    const char *columns;
};

// The number of entries is checked too, so a new index in the schema needs a row here as well.
const IndexSpec kExpectedIndexes[] = {
    {"idx_catalog_categories_store", "catalog_categories", "store_id"},
    {"idx_catalog_brands_store", "catalog_brands", "store_id"},
    {"idx_catalog_units_store", "catalog_units", "store_id"},
    {"idx_catalog_taxes_store", "catalog_taxes", "store_id"},
    {"idx_catalog_products_store", "catalog_products", "store_id"},
    {"idx_label_templates_store", "label_templates", "store_id"},
    {"idx_cpv_store_product", "catalog_product_variations", "store_id,product_id"},
    {"idx_cpvv_store_product", "catalog_product_variation_values", "store_id,product_id"},
    {"idx_cpo_store_product", "catalog_product_options", "store_id,product_id"},
    {"idx_synced_records_store", "synced_records", "store_id,entity"},
    {"idx_floor_tables_store", "floor_tables", "store_id"},
    {"idx_floor_seats_store", "floor_seats", "store_id"},
    {"idx_floor_seats_table", "floor_seats", "floor_table_id"},
    {"idx_pos_estimates_store", "pos_estimates", "store_id,status"},
    {"idx_local_customers_phone", "local_customers", "store_id,phone"},
};

// Lists the tables in the order they were created, which the rowid of sqlite_master gives for a
// new file. The name filter leaves out SQLite's own tables, such as sqlite_sequence, which
// AUTOINCREMENT brings with it.
std::vector<std::string> userTables(sqldb::Database &db) {
    std::vector<std::string> out;
    auto rows = awaitOrFail(db.query(
        "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%' ORDER BY rowid"));
    for (auto &r : rows) out.push_back(r["name"].get<std::string>());
    return out;
}

// Puts the whole schema into one string, so two states of a file can be compared at once. Indexes
// that SQLite makes for itself have no SQL text, hence the IFNULL; sorting by name keeps the
// result independent of creation order.
std::string schemaText(sqldb::Database &db) {
    auto rows = awaitOrFail(db.query("SELECT type, name, IFNULL(sql, '') AS sql FROM sqlite_master ORDER BY name"));
    std::string s;
    for (auto &r : rows) s += r.dump() + "\n";
    return s;
}

int userVersion(sqldb::Database &db) {
    auto row = awaitOrFail(db.queryFirst("PRAGMA user_version"));
    return row["user_version"].get<int>();
}

// Must name the file that openDatabase will open, or the upgrade tests would write their fixture
// to one file and check another.
QString dbPath(testing_support::TestEnv &env) { return QDir(env.dataDir()).filePath(AppDatabase::kFileName); }

// Writes a fixture file with raw statements and a recorded version, then closes it.
void writeFixture(const QString &path, int version, const std::function<void(SqlExec &)> &fill) {
    auto db = awaitOrFail(sqldb::Database::open(path, 1, nullptr, nullptr));
    QFuture<void> done = db->run([&](SqlExec &ex) {
        fill(ex);
        // The version is written after fill, so it replaces whatever version the file had on
        // opening and decides which upgrade steps run later.
        ex.setUserVersion(version);
    });
    // The lambda holds fill and version by reference, so the function must not return before the
    // work is done.
    awaitOrFail(done);
}

// Compares every expected table column by column. exactOrder is true only for a new file: an
// upgrade appends columns with ALTER TABLE, so an upgraded file has the same columns in another
// order. A fatal check in here leaves only this helper, and the calling test runs on.
void expectCurrentColumnsPresent(sqldb::Database &db, bool exactOrder) {
    std::map<std::string, std::vector<const ColumnSpec *>> byTable;
    // The pointers lead into the constant array, which outlives the map.
    for (const auto &c : kExpectedColumns) byTable[c.table].push_back(&c);
    for (const auto &[table, cols] : byTable) {
        auto info = awaitOrFail(db.query("SELECT name, type, \"notnull\", dflt_value, pk FROM pragma_table_info(?)",
                                         sqldb::args(table)));
        // Equal counts, together with finding each expected name below, rule out extra columns.
        ASSERT_EQ(info.size(), cols.size()) << table;
        std::map<std::string, Json> actual;
        for (auto &r : info) actual[r["name"].get<std::string>()] = r;
        for (size_t i = 0; i < cols.size(); ++i) {
            const ColumnSpec &e = *cols[i];
            SCOPED_TRACE(std::string(table) + "." + e.column);
            if (exactOrder) {
                EXPECT_EQ(info[i]["name"], e.column);
            }
            ASSERT_TRUE(actual.count(e.column));
            const Json &r = actual[e.column];
            EXPECT_EQ(r["type"], e.type);
            EXPECT_EQ(r["notnull"].get<int>() == 1, e.notNull);
            // No default is reported as NULL and is turned into "" to match the expected form. A
            // default of empty text would be reported as two quotes, so the two cases stay apart.
            const std::string dflt = r["dflt_value"].is_null() ? "" : r["dflt_value"].get<std::string>();
            EXPECT_EQ(dflt, e.defaultValue);
            EXPECT_EQ(r["pk"].get<int>(), e.pk);
        }
    }
}

// Checks that the file has the expected indexes and no more, each with its columns in the right
// order and on the right table. Names beginning with sqlite_ are skipped, since SQLite makes those
// indexes itself for keys.
void expectIndexes(sqldb::Database &db) {
    auto rows = awaitOrFail(db.query("SELECT name, tbl_name FROM sqlite_master WHERE type = 'index' AND name NOT LIKE "
                                     "'sqlite_%' ORDER BY name"));
    EXPECT_EQ(rows.size(), std::size(kExpectedIndexes));
    for (const auto &ix : kExpectedIndexes) {
        SCOPED_TRACE(ix.name);
        // Column order is part of the check: an index on store_id,product_id serves a search by
        // store alone, while the reverse order would not.
        auto info = awaitOrFail(db.query("SELECT name FROM pragma_index_info(?) ORDER BY seqno", sqldb::args(ix.name)));
        std::string cols;
        for (auto &c : info) cols += (cols.empty() ? "" : ",") + c["name"].get<std::string>();
        EXPECT_EQ(cols, ix.columns);
        // Asking for the list of ix.table also proves that the index belongs to that table; on
        // another table the result would be empty.
        auto list = awaitOrFail(db.query("SELECT \"unique\" FROM pragma_index_list(?) WHERE name = ?",
                                         sqldb::args(ix.table, ix.name)));
        ASSERT_EQ(list.size(), 1u);
        // None of these indexes may be unique, since many rows share a store.
        EXPECT_EQ(list[0]["unique"].get<int>(), 0);
    }
}

} // namespace

TEST(AppDatabaseSchema, NewFileHasExactlyTheTablesColumnsAndIndexes) {
    testing_support::TestEnv env;
    env.openDatabase();
    auto &db = AppDatabase::instance();
    EXPECT_EQ(userVersion(db), 29);
    // The order of creation, not the alphabet. A table added to the schema must be entered at the
    // place where createSchema makes it.
    const std::vector<std::string> expectedOrder = {
        "sync_meta",          "sync_queue",       "catalog_categories",
        "catalog_brands",     "label_templates",  "catalog_units",
        "catalog_taxes",      "catalog_products", "catalog_product_variations",
        "catalog_product_variation_values", "catalog_product_options", "synced_records",
        "held_orders",        "floor_tables",     "floor_seats",
        "pos_estimates",      "pos_settings",     "local_customers"};
    EXPECT_EQ(userTables(db), expectedOrder);
    expectCurrentColumnsPresent(db, true);
    expectIndexes(db);

    auto cols = awaitOrFail(db.query("SELECT name FROM pragma_table_info('pos_settings')"));
    // Without this check a shorter list would make size() - 5 wrap around to a huge unsigned
    // number.
    ASSERT_GE(cols.size(), 5u);
    std::vector<std::string> tail;
    for (size_t i = cols.size() - 5; i < cols.size(); ++i) tail.push_back(cols[i]["name"].get<std::string>());
    // The order at the end matters to the repair test further down, which drops hold_workspace and
    // expects it back in the last place.
    EXPECT_EQ(tail, (std::vector<std::string>{"default_printer", "receipt_paper_size", "direct_print", "pos_ui_mode",
                                              "hold_workspace"}));
}

TEST(AppDatabaseSchema, TableRulesHold) {
    testing_support::TestEnv env;
    env.openDatabase();
    auto &db = AppDatabase::instance();
    // AUTOINCREMENT never hands out an id twice, even after the last row was deleted.
    awaitOrFail(db.execute("INSERT INTO sync_queue (entity, direction, created_at, updated_at) VALUES ('m','op','t','t')"));
    awaitOrFail(db.execute("DELETE FROM sync_queue"));
    // The deleted row had id 1. AUTOINCREMENT remembers the highest id given, so this row gets 2;
    // a plain integer key would start at 1 again.
    const int64_t id = awaitOrFail(
        db.insert("sync_queue", Json{{"entity", "m"}, {"direction", "op"}, {"created_at", "t"}, {"updated_at", "t"}}));
    EXPECT_EQ(id, 2);
    // One id may stand once per entity.
    awaitOrFail(db.execute("INSERT INTO synced_records (entity, id, store_id, payload, synced_at) VALUES "
                           "('orders', 5, 1, '{}', 't'), ('customers', 5, 1, '{}', 't')"));
    // The key is entity and id without the store, so order 5 of store 2 collides with order 5 of
    // store 1.
    EXPECT_THROW(awaitOrFail(db.execute("INSERT INTO synced_records (entity, id, store_id, payload, synced_at) "
                                        "VALUES ('orders', 5, 2, '{}', 't')")),
                 sqldb::SqlError);
    // A settings row may hold only its store; the table's defaults fill the rest.
    awaitOrFail(db.execute("INSERT INTO pos_settings (store_id) VALUES (9)"));
    auto row = awaitOrFail(db.queryFirst("SELECT * FROM pos_settings WHERE store_id = 9"));
    EXPECT_EQ(row["default_payment"], "CASH");
    EXPECT_EQ(row["round_off_mode"], "auto");
    EXPECT_EQ(row["round_off_type"], 4);
    EXPECT_EQ(row["default_country"], "India");
    EXPECT_EQ(row["default_country_code"], "IN");
    EXPECT_EQ(row["default_dialing_code"], "+91");
    EXPECT_EQ(row["receipt_paper_size"], "80mm");
    EXPECT_EQ(row["pos_ui_mode"], "standard");
    EXPECT_EQ(row["hold_workspace"], "list");
    // Yes and no values are stored as the integers 1 and 0, so they are compared with numbers.
    EXPECT_EQ(row["tax_inclusive"], 1);
    EXPECT_EQ(row["sound_on_scan"], 1);
    EXPECT_EQ(row["direct_print"], 0);
}

TEST(AppDatabaseUpgrade, Version28GainsOnlyTheLastStepAndReopensUnchanged) {
    testing_support::TestEnv env;
    const QString path = dbPath(env);
    // Builds the version 28 shape backwards: the current schema less the three columns that the
    // step to 29 adds. When a later version adds more, this fixture has to drop those as well.
    writeFixture(path, 28, [](SqlExec &ex) {
        AppDatabase::createSchema(ex);
        ex.executeScript("ALTER TABLE held_orders DROP COLUMN covers_entire_table");
        ex.executeScript("ALTER TABLE floor_seats DROP COLUMN covers_entire_table");
        ex.executeScript("ALTER TABLE floor_seats DROP COLUMN is_table_bill_mirror");
        ex.executeScript("INSERT INTO held_orders (store_id, cart_json, created_at) VALUES (3, '[]', 't')");
        // What the destructive steps of old versions drop must survive a later upgrade.
        ex.executeScript("INSERT INTO catalog_taxes (id, store_id, name, synced_at) VALUES (1, 7, 'GST 5', 't')");
        ex.executeScript("INSERT INTO sync_meta (key, value, updated_at) VALUES ('sync_since_7_taxes', 'a', 't'), "
                         "('sync_since_7_products', 'b', 't'), ('sync_since_7Xproducts', 'c', 't')");
    });
    env.openDatabase();
    auto &db = AppDatabase::instance();
    EXPECT_EQ(userVersion(db), 29);
    // The tax row and all three cursors are still there, so the steps that clear them did not run
    // for a file at 28.
    EXPECT_EQ(awaitOrFail(db.query("SELECT id FROM catalog_taxes")).size(), 1u);
    EXPECT_EQ(awaitOrFail(db.query("SELECT key FROM sync_meta WHERE key LIKE 'sync_since_%'")).size(), 3u);
    // Order is not compared here, because the added columns stand at the end and not where a new
    // file has them.
    expectCurrentColumnsPresent(db, false);
    // The columns the last step adds stand at the end of their tables.
    auto seats = awaitOrFail(db.query("SELECT name FROM pragma_table_info('floor_seats')"));
    ASSERT_GE(seats.size(), 2u);
    EXPECT_EQ(seats[seats.size() - 2]["name"], "covers_entire_table");
    EXPECT_EQ(seats.back()["name"], "is_table_bill_mirror");
    auto held = awaitOrFail(db.queryFirst("SELECT store_id, covers_entire_table FROM held_orders"));
    EXPECT_EQ(held["store_id"], 3);
    // The held order was written before the column existed, so its 0 comes from the default of the
    // added column.
    EXPECT_EQ(held["covers_entire_table"], 0);

    const std::string before = schemaText(db);
    // Lets go of the open database so that the next call opens the same file again, now at version
    // 29. An unchanged schema text shows that the second opening added nothing.
    AppDatabase::resetForTests();
    env.openDatabase();
    EXPECT_EQ(schemaText(AppDatabase::instance()), before);
}

TEST(AppDatabaseUpgrade, Version6DropsTaxesAndCursorsAndGainsEveryColumn) {
    testing_support::TestEnv env;
    // The old tables are spelled out because createSchema only makes the current ones. The rows at
    // the end give the destructive steps something to remove and something to keep.
    writeFixture(dbPath(env), 6, [](SqlExec &ex) {
        ex.executeScript(R"(
CREATE TABLE sync_meta (key TEXT PRIMARY KEY NOT NULL, value TEXT, updated_at TEXT NOT NULL);
CREATE TABLE sync_queue (id INTEGER PRIMARY KEY AUTOINCREMENT, entity TEXT NOT NULL, entity_id TEXT,
  direction TEXT NOT NULL, payload TEXT, status TEXT NOT NULL DEFAULT 'pending', created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL);
CREATE TABLE catalog_categories (id INTEGER PRIMARY KEY NOT NULL, store_id INTEGER NOT NULL, name TEXT,
  name_local TEXT, parent_id INTEGER, sort_order INTEGER NOT NULL DEFAULT 0, updated_at TEXT, synced_at TEXT NOT NULL);
CREATE TABLE catalog_brands (id INTEGER PRIMARY KEY NOT NULL, store_id INTEGER NOT NULL, name TEXT,
  name_local TEXT, updated_at TEXT, synced_at TEXT NOT NULL);
CREATE TABLE catalog_units (id INTEGER PRIMARY KEY NOT NULL, store_id INTEGER NOT NULL, name TEXT, full_name TEXT,
  decimal_places INTEGER NOT NULL DEFAULT 0, updated_at TEXT, synced_at TEXT NOT NULL);
CREATE TABLE catalog_taxes (id INTEGER PRIMARY KEY NOT NULL, store_id INTEGER NOT NULL, name TEXT, full_name TEXT,
  tax_type TEXT, rate REAL NOT NULL DEFAULT 0, country_code TEXT, updated_at TEXT, synced_at TEXT NOT NULL);
CREATE TABLE catalog_products (id INTEGER PRIMARY KEY NOT NULL, store_id INTEGER NOT NULL, name TEXT,
  name_local TEXT, sku TEXT, stock REAL NOT NULL DEFAULT 0, published INTEGER NOT NULL DEFAULT 0,
  product_type TEXT, category_id INTEGER, brand_id INTEGER, unit_id INTEGER, category_name TEXT,
  brand_name TEXT, unit_name TEXT, price REAL, compare_at_price REAL, image_url TEXT, updated_at TEXT,
  synced_at TEXT NOT NULL, cost_price REAL, tax_rate REAL);
CREATE TABLE synced_records (entity TEXT NOT NULL, id INTEGER NOT NULL, store_id INTEGER NOT NULL,
  payload TEXT NOT NULL, updated_at TEXT, synced_at TEXT NOT NULL, PRIMARY KEY (entity, id));
CREATE TABLE held_orders (id INTEGER PRIMARY KEY AUTOINCREMENT, store_id INTEGER NOT NULL,
  cart_json TEXT NOT NULL, customer_name TEXT, customer_phone TEXT, note TEXT, created_at TEXT NOT NULL);
CREATE TABLE pos_settings (store_id INTEGER PRIMARY KEY, default_tax_id INTEGER, tax_inclusive INTEGER DEFAULT 1,
  default_payment TEXT DEFAULT 'CASH', auto_print INTEGER DEFAULT 0, round_off_mode TEXT DEFAULT 'auto',
  default_packaging_cost REAL DEFAULT 0, receipt_header TEXT, receipt_footer TEXT, sound_on_scan INTEGER DEFAULT 1,
  updated_at TEXT);
CREATE TABLE local_customers (id INTEGER PRIMARY KEY AUTOINCREMENT, store_id INTEGER NOT NULL, name TEXT NOT NULL,
  phone TEXT, email TEXT, address TEXT, city TEXT, orders_count INTEGER DEFAULT 0, total_spent REAL DEFAULT 0,
  updated_at TEXT);
CREATE INDEX idx_catalog_categories_store ON catalog_categories(store_id);
CREATE INDEX idx_catalog_brands_store ON catalog_brands(store_id);
CREATE INDEX idx_catalog_units_store ON catalog_units(store_id);
CREATE INDEX idx_catalog_taxes_store ON catalog_taxes(store_id);
CREATE INDEX idx_catalog_products_store ON catalog_products(store_id);
CREATE INDEX idx_synced_records_store ON synced_records(store_id, entity);
CREATE INDEX idx_local_customers_phone ON local_customers(store_id, phone);
INSERT INTO catalog_taxes (id, store_id, name, synced_at) VALUES (1, 7, 'GST 5', 't'), (2, 8, 'GST 12', 't');
INSERT INTO catalog_products (id, store_id, name, synced_at) VALUES (15, 7, 'Tea', 't');
INSERT INTO sync_meta (key, value, updated_at) VALUES
  ('sync_since_7_taxes', 'a', 't'), ('old_taxes_note', 'b', 't'), ('sync_since_7_products', 'c', 't'),
  ('sync_since_7Xproducts', 'd', 't'), ('sync_since_7_brands', 'e', 't'), ('last_sync_at_7', 'f', 't');
)");
    });
    env.openDatabase();
    auto &db = AppDatabase::instance();
    EXPECT_EQ(userVersion(db), 29);
    // The fixture starts with 11 tables, so the upgrade has to create the other seven, among them
    // label_templates, floor_tables and pos_estimates.
    EXPECT_EQ(userTables(db).size(), 18u);
    expectCurrentColumnsPresent(db, false);
    // Seven indexes come from the fixture; the other eight of the expected fifteen are made by the
    // upgrade.
    expectIndexes(db);
    // The taxes of both stores are gone, not only those of store 7.
    EXPECT_TRUE(awaitOrFail(db.query("SELECT * FROM catalog_taxes")).empty());
    auto keys = awaitOrFail(db.query("SELECT key FROM sync_meta ORDER BY key"));
    std::vector<std::string> left;
    for (auto &k : keys) left.push_back(k["key"].get<std::string>());
    // Two of six keys remain. The cleanup goes by pattern and not by exact key: old_taxes_note
    // goes as well, and so does sync_since_7Xproducts, since an underscore in LIKE matches any one
    // character. A cursor kept for the emptied taxes would make the next pull bring only later
    // changes.
    EXPECT_EQ(left, (std::vector<std::string>{"last_sync_at_7", "sync_since_7_brands"}));
    // The product row outlives the upgrade although its cursor is removed, and the new columns
    // take their defaults: buyable 1, archived 0.
    auto product = awaitOrFail(db.queryFirst("SELECT name, buyable, archived, has_variants FROM catalog_products"));
    EXPECT_EQ(product["name"], "Tea");
    EXPECT_EQ(product["buyable"], 1);
    EXPECT_EQ(product["archived"], 0);
}

TEST(AppDatabaseUpgrade, NewerFileOpensUnchangedAndRecords29) {
    testing_support::TestEnv env;
    // The file claims version 30 and has both an extra table and a missing column, so a step or
    // repair that touched either would be noticed.
    writeFixture(dbPath(env), 30, [](SqlExec &ex) {
        AppDatabase::createSchema(ex);
        ex.executeScript("CREATE TABLE from_the_future (x TEXT)");
        ex.executeScript("ALTER TABLE held_orders DROP COLUMN covers_entire_table");
    });
    env.openDatabase();
    auto &db = AppDatabase::instance();
    // Opening writes 29 over the 30, so the recorded number no longer tells that the file was
    // newer.
    EXPECT_EQ(userVersion(db), 29);
    auto tables = userTables(db);
    EXPECT_NE(std::find(tables.begin(), tables.end(), "from_the_future"), tables.end());
    auto cols = awaitOrFail(db.query("SELECT name FROM pragma_table_info('held_orders') WHERE name = 'covers_entire_table'"));
    // The missing column is not added back: no upgrade step runs when the recorded version is
    // above the current one.
    EXPECT_TRUE(cols.empty());
}

TEST(AppDatabaseMeta, SetTwiceKeepsOneRowWithTheSecondValue) {
    testing_support::TestEnv env;
    env.openDatabase();
    // A key that was not set gives an empty optional, not an error or an empty string.
    EXPECT_EQ(awaitOrFail(AppDatabase::getMeta("never_set")), std::nullopt);
    awaitOrFail(AppDatabase::setMeta("last_sync_at_4", "one"));
    awaitOrFail(AppDatabase::setMeta("last_sync_at_4", "two"));
    EXPECT_EQ(awaitOrFail(AppDatabase::getMeta("last_sync_at_4")), std::optional<std::string>("two"));
    auto rows = awaitOrFail(AppDatabase::instance().query("SELECT * FROM sync_meta WHERE key = 'last_sync_at_4'"));
    // The second write replaces the first; a plain insert would fail on the primary key.
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]["updated_at"].get<std::string>().substr(0, 4), "2026");
}

TEST(AppDatabaseMeta, PosSettingsRepairLeavesACurrentTableAlone) {
    testing_support::TestEnv env;
    env.openDatabase();
    auto &db = AppDatabase::instance();
    const std::string before = schemaText(db);
    // On a complete table the repair must change nothing, so it can be called on a file that is
    // already current.
    awaitOrFail(AppDatabase::ensurePosSettingsSchema());
    EXPECT_EQ(schemaText(db), before);
    // A table that lost its late columns gets them back at its end.
    awaitOrFail(db.execute("ALTER TABLE pos_settings DROP COLUMN hold_workspace"));
    awaitOrFail(AppDatabase::ensurePosSettingsSchema());
    // The text can match exactly only because hold_workspace is the last column. SQLite appends an
    // added column, so one dropped from the middle would come back in another place.
    EXPECT_EQ(schemaText(db), before);
}

TEST(AppDatabaseMeta, EveryAccessBeforeInitFailsWithTheStateError) {
    // The environment is made but openDatabase is deliberately not called.
    testing_support::TestEnv env;
    // Runs one access and expects StateError. It covers a call that throws at once as well as one
    // whose future fails, since the wait happens inside f. Another exception type is not caught
    // here and fails the test.
    const auto expectNotCalled = [](const std::function<void()> &f) {
        try {
            f();
            ADD_FAILURE() << "no error";
        } catch (const StateError &e) {
            EXPECT_STREQ(e.what(), "AppDatabase.init() not called");
        }
    };
    expectNotCalled([] { AppDatabase::instance(); });
    expectNotCalled([] { awaitOrFail(AppDatabase::getMeta("k")); });
    expectNotCalled([] { awaitOrFail(AppDatabase::setMeta("k", "v")); });
    expectNotCalled([] { awaitOrFail(AppDatabase::ensurePosSettingsSchema()); });
}

TEST(SqlDatabase, TransactionRollsBackWholeOnFailureAndValuesStayValues) {
    testing_support::TestEnv env;
    env.openDatabase();
    auto &db = AppDatabase::instance();
    // The insert succeeds before the throw, so there is something to undo. The exception comes out
    // of the future with its type kept, and key "a" must not exist afterwards.
    QFuture<void> failing = db.transaction([](SqlExec &ex) {
        ex.insert("sync_meta", Json{{"key", "a"}, {"value", "1"}, {"updated_at", "t"}});
        throw std::runtime_error("boom");
    });
    EXPECT_THROW(awaitOrFail(failing), std::runtime_error);
    EXPECT_EQ(awaitOrFail(AppDatabase::getMeta("a")), std::nullopt);
    // Outside text is a value, never SQL.
    const std::string hostile = "x'); DROP TABLE sync_meta; --";
    // The hostile text is the key itself, so it passes through both the write and the lookup.
    // Finding it again also shows that sync_meta still exists.
    awaitOrFail(AppDatabase::setMeta(hostile, "v"));
    EXPECT_EQ(awaitOrFail(AppDatabase::getMeta(hostile)), std::optional<std::string>("v"));
    // Reals stay reals, integers stay integers.
    awaitOrFail(db.execute("INSERT INTO catalog_units (id, store_id, name, synced_at) VALUES (?, ?, ?, ?)",
                           sqldb::args(1, 2, "kg", "t")));
    awaitOrFail(db.execute("UPDATE catalog_units SET decimal_places = ? WHERE id = 1", sqldb::args(3)));
    auto row = awaitOrFail(db.queryFirst("SELECT decimal_places, name FROM catalog_units"));
    // The bound 3 must come back as an integer and not as 3.0.
    EXPECT_TRUE(row["decimal_places"].is_number_integer());
}

// Rows are built in place and reused from row to row: every row still holds its own
// values and types, a name given twice keeps the last column's value, and a text is
// never left over from the row before.
TEST(SqlDatabase, EveryRowHoldsItsOwnValuesWhateverTheRowBeforeHeld) {
    testing_support::TestEnv env;
    env.openDatabase();
    auto &db = AppDatabase::instance();
    // Neighbouring rows differ on purpose: column t goes from long text to short text to NULL to
    // text, and r goes from real to NULL to integer to text. Anything left over from the row
    // before would show in the exact dumps below.
    const auto rows = awaitOrFail(db.query(
        "SELECT * FROM (SELECT 1 AS n, 'a long text that needs its own buffer' AS t, 2.5 AS r UNION ALL "
        "SELECT 2, 'b', NULL UNION ALL SELECT 3, NULL, 7 UNION ALL SELECT 4, 'c', 'text') ORDER BY n"));
    ASSERT_EQ(rows.size(), 4u);
    // The dump also fixes the order of the columns: n, t, r is not alphabetical, so Json must keep
    // the order in which the keys were added.
    EXPECT_EQ(rows[0].dump(), R"({"n":1,"t":"a long text that needs its own buffer","r":2.5})");
    EXPECT_EQ(rows[1].dump(), R"({"n":2,"t":"b","r":null})");
    EXPECT_EQ(rows[2].dump(), R"({"n":3,"t":null,"r":7})");
    EXPECT_EQ(rows[3].dump(), R"({"n":4,"t":"c","r":"text"})");
    // The repeated name keeps its first place but takes the last value, so a is 3 and still stands
    // before b.
    EXPECT_EQ(awaitOrFail(db.queryFirst("SELECT 1 AS a, 2 AS b, 3 AS a")).dump(), R"({"a":3,"b":2})");

    // Read one at a time: a row kept (copied) or taken (moved) stays as it was read.
    const auto walked = awaitOrFail(db.run([](SqlExec &ex) {
        std::vector<Json> kept;
        ex.each("SELECT value AS v, 'x' || value AS t FROM json_each('[1,2,3,4]')", {}, [&kept](Json &row) {
            // Rows 2 and 4 are moved out and rows 1 and 3 are copied. Row 3 is therefore built
            // after its object was emptied by a move, and row 2 after one that was left as it was.
            if (row["v"].get<int64_t>() % 2 == 0) kept.push_back(std::move(row));
            else kept.push_back(row);
        });
        return kept;
    }));
    ASSERT_EQ(walked.size(), 4u);
    // Row i holds v = i + 1 and the matching text, so the first is 1 with "x1" and the last 4 with
    // "x4". If kept rows shared storage with the reused one, the earlier ones would show later
    // values.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(walked[size_t(i)].dump(), Json({{"v", i + 1}, {"t", "x" + std::to_string(i + 1)}}).dump());
}

} // namespace app_database_test
