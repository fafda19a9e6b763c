/*
 * Keeps the process's local SQLite database behind one static shared pointer and defines its
 * schema. init opens the file through openAt, which passes createSchema and upgrade on as
 * callbacks, and then installs the pointer that instance, shared and the sync_meta accessors need;
 * before init and after close these fail with StateError. The same create functions serve a new
 * file and the upgrade ladder, so a table made in an early step already has its present columns,
 * and later additions of them are ignored as duplicates. A schema change therefore belongs both in
 * the create code and in a new ladder step.
 */
#include "data/local/app_database.h"

#include "core/utils/errors.h"
#include "core/utils/time_text.h"
#include "platform/platform_services.h"

#include <QCoreApplication>
#include <QDir>

using sqldb::SqlExec;

namespace {

// An existing table is left as it is, even when its columns differ from the text given, so new
// columns reach old files through addColumns.
void createTable(SqlExec &db, const std::string &name, const std::string &columns) {
    db.executeScript("CREATE TABLE IF NOT EXISTS " + name + " (" + columns + ")");
}

void createIndex(SqlExec &db, const std::string &name, const std::string &table, const std::string &cols) {
    db.executeScript("CREATE INDEX IF NOT EXISTS " + name + " ON " + table + "(" + cols + ")");
}

// An add or delete of the ladder: a failure (the column exists already) is ignored.
void guarded(SqlExec &db, const std::string &sql) {
    // SQLite has no IF NOT EXISTS for ADD COLUMN, hence the attempt and the catch. Every SqlError
    // ends here, whatever its cause, and the caller is not told; other exceptions still leave the
    // function.
    try {
        db.executeScript(sql);
    } catch (const sqldb::SqlError &) {
    }
}

// Runs one statement per column, so that a column already there does not keep the rest from being
// added. SQLite accepts a NOT NULL column in ADD COLUMN only with a non-null default, which is why
// such definitions carry DEFAULT; existing rows then read that default.
void addColumns(SqlExec &db, const std::string &table, std::initializer_list<const char *> defs) {
    for (const char *def : defs) guarded(db, "ALTER TABLE " + table + " ADD COLUMN " + def);
}

// The present columns of catalog_products, used when the table is first made. Older files gain the
// later ones piece by piece in upgrade, so a column added here needs a ladder step with the same
// type and default, or old and new files would differ. Besides the id, an insert must supply
// store_id and synced_at; the other columns are nullable or have a default.
const char *kProductColumns =
    "id INTEGER PRIMARY KEY NOT NULL, store_id INTEGER NOT NULL, name TEXT, name_local TEXT, sku TEXT, "
    "sku_custom TEXT, stock REAL NOT NULL DEFAULT 0, published INTEGER NOT NULL DEFAULT 0, product_type TEXT, "
    "category_id INTEGER, brand_id INTEGER, unit_id INTEGER, tax_pack_id INTEGER, category_name TEXT, "
    "brand_name TEXT, unit_name TEXT, price REAL, compare_at_price REAL, cost_price REAL, tax_rate REAL, "
    "image_url TEXT, tags TEXT, description TEXT, weight REAL, packaging_cost REAL, "
    "packaging_cost_to_self_pickup INTEGER NOT NULL DEFAULT 0, "
    "packaging_cost_to_home_delivery INTEGER NOT NULL DEFAULT 0, discount_percent REAL, "
    "hide_on_out_of_stock INTEGER NOT NULL DEFAULT 0, showcase INTEGER NOT NULL DEFAULT 0, images_json TEXT, "
    "local_image_path TEXT, stock_alert REAL NOT NULL DEFAULT 0, tax_mode INTEGER NOT NULL DEFAULT 0, "
    "length REAL, width REAL, height REAL, buyable INTEGER NOT NULL DEFAULT 1, "
    "self_pickup INTEGER NOT NULL DEFAULT 1, home_delivery INTEGER NOT NULL DEFAULT 0, "
    "cod INTEGER NOT NULL DEFAULT 1, cod_with_advance INTEGER NOT NULL DEFAULT 0, "
    "cod_with_advance_percent REAL, delivery_type INTEGER NOT NULL DEFAULT 1, delivery_cost REAL, "
    "separate_shipping INTEGER NOT NULL DEFAULT 0, strict_shipping INTEGER NOT NULL DEFAULT 0, "
    "has_variants INTEGER NOT NULL DEFAULT 0, hsn_sac TEXT, mfg_date TEXT, exp_date TEXT, batch_no TEXT, "
    "batch_no_custom TEXT, secondary_unit_id INTEGER, secondary_unit_name TEXT, unit_conv_rate REAL, "
    "sec_unit_is_assortment INTEGER NOT NULL DEFAULT 0, min_buyable_qty REAL, min_buyable_qty_unit INTEGER, "
    "max_buyable_qty REAL, max_buyable_qty_unit INTEGER, bargain TEXT, listing_type TEXT, "
    "wholesale_price REAL, wholesale_min_qty REAL, wholesale_unit_id INTEGER, wholesale_packaging_cost REAL, "
    "archived INTEGER NOT NULL DEFAULT 0, updated_at TEXT, synced_at TEXT NOT NULL";

} // namespace

// A function-local static is built at the first call, so the initialisation order of other static
// objects does not matter. The returned reference lets init, close and the test hooks replace the
// pointer in place.
std::shared_ptr<sqldb::Database> &AppDatabase::handle() {
    static std::shared_ptr<sqldb::Database> h;
    return h;
}

// The reference adds no owner. shared() returns a counted pointer instead, which keeps the object
// alive even after close() has dropped the handle.
sqldb::Database &AppDatabase::instance() {
    if (!handle()) throw StateError("AppDatabase.init() not called");
    return *handle();
}

std::shared_ptr<sqldb::Database> AppDatabase::shared() {
    if (!handle()) throw StateError("AppDatabase.init() not called");
    return handle();
}

bool AppDatabase::isOpen() { return handle() != nullptr; }

// Drops this one owner without calling close() on the database; another holder of shared() keeps
// it alive.
void AppDatabase::resetForTests() { handle().reset(); }
void AppDatabase::installForTests(std::shared_ptr<sqldb::Database> db) { handle() = std::move(db); }

// The callbacks drop the arguments they do not need: createSchema builds the newest form directly,
// and upgrade climbs to the top of its ladder, so the old version is all it has to know.
QCoro::Task<std::shared_ptr<sqldb::Database>> AppDatabase::openAt(QString path) {
    return sqldb::Database::open(
        std::move(path), kVersion, [](SqlExec &db, int) { createSchema(db); },
        [](SqlExec &db, int oldVersion, int) { upgrade(db, oldVersion); });
}

QCoro::Task<void> AppDatabase::init() {
    const QString dir = platform::Registry::folders().appDataDir();
    auto db = co_await openAt(QDir(dir).filePath(QString::fromLatin1(kFileName)));
    // The handle is set only after the open has finished, so an open that throws leaves it as it
    // was, and isOpen() does not report a file that is still being opened or upgraded.
    handle() = std::move(db);
    // Closing the main window ends the event loop: from then on the file stands alone.
    static bool closesAtExit = false;
    // The signal is connected once per process, though init may run again after resetForTests. The
    // lambda looks up the handle when the loop ends, so it closes the database installed at that
    // time. Without an application object the flag stays false, and a later init can still
    // connect.
    if (auto *app = QCoreApplication::instance(); app && !closesAtExit) {
        closesAtExit = true;
        QObject::connect(app, &QCoreApplication::aboutToQuit, app, [] { AppDatabase::close(); });
    }
}

void AppDatabase::close() {
    // The handle is emptied before the close, so isOpen() is already false while the database
    // shuts down, and a second call finds null and does nothing.
    auto db = std::exchange(handle(), nullptr);
    if (db) db->close();
}

// A missing row and a null value both give nullopt, while an empty stored text is returned as a
// value. The key is taken by value because the coroutine can be suspended beyond the life of a
// caller's temporary.
QCoro::Task<std::optional<std::string>> AppDatabase::getMeta(std::string key) {
    auto &db = instance();
    Json row = co_await db.queryFirst("SELECT value FROM sync_meta WHERE key = ? LIMIT 1", sqldb::args(key));
    if (!row.is_object() || !row["value"].is_string()) co_return std::nullopt;
    co_return row["value"].get<std::string>();
}

QCoro::Task<void> AppDatabase::setMeta(std::string key, std::string value) {
    auto &db = instance();
    Json row = {{"key", key}, {"value", value}, {"updated_at", time_text::nowLocalIso()}};
    // Replace works through the primary key on key: a second write for the same key takes the
    // place of the first row. updated_at is supplied each time because the column is NOT NULL
    // without a default.
    co_await db.insert("sync_meta", std::move(row), sqldb::Conflict::Replace);
}

// Repeats the creation of the settings table on an open database. The ladder touches pos_settings
// only in steps up to 23, so a file already at that version gets columns that joined the list
// later through this call. Running it again changes nothing, because the table exists and each
// repeated ALTER is ignored.
QCoro::Task<void> AppDatabase::ensurePosSettingsSchema() {
    auto &db = instance();
    QFuture<void> done = db.run(&AppDatabase::createPosSettingsTable);
    co_await done;
}

// Builds the newest schema in one go, without the ladder. sync_meta and sync_queue are created
// here and not in upgrade, which therefore relies on an old file having them already. No table
// declares a foreign key, so the order of these calls is free, and deleting a parent row leaves
// its child rows in place.
void AppDatabase::createSchema(SqlExec &db) {
    createTable(db, "sync_meta", "key TEXT PRIMARY KEY NOT NULL, value TEXT, updated_at TEXT NOT NULL");
    // AUTOINCREMENT does not give out the id of a deleted row again, so generated ids keep rising
    // in the order in which entries were queued.
    createTable(db, "sync_queue",
                "id INTEGER PRIMARY KEY AUTOINCREMENT, entity TEXT NOT NULL, entity_id TEXT, "
                "direction TEXT NOT NULL, payload TEXT, status TEXT NOT NULL DEFAULT 'pending', "
                "created_at TEXT NOT NULL, updated_at TEXT NOT NULL");
    createCatalogTables(db);
    createOperationalTables(db);
    createHeldOrdersTable(db);
    createFloorTables(db);
    createPosEstimatesTable(db);
    createPosSettingsTable(db);
    createLocalCustomersTable(db);
}

// Runs for a new file and as the ladder's first step. Each id is a primary key by itself, without
// store_id, so two stores cannot hold rows with the same id in one of these tables.
void AppDatabase::createCatalogTables(SqlExec &db) {
    createTable(db, "catalog_categories",
                "id INTEGER PRIMARY KEY NOT NULL, store_id INTEGER NOT NULL, name TEXT, name_local TEXT, "
                "parent_id INTEGER, sort_order INTEGER NOT NULL DEFAULT 0, image TEXT, image_url TEXT, "
                "local_image_path TEXT, product_count INTEGER NOT NULL DEFAULT 0, updated_at TEXT, "
                "synced_at TEXT NOT NULL");
    createTable(db, "catalog_brands",
                "id INTEGER PRIMARY KEY NOT NULL, store_id INTEGER NOT NULL, name TEXT, name_local TEXT, "
                "description TEXT, image TEXT, image_url TEXT, local_image_path TEXT, "
                "product_count INTEGER NOT NULL DEFAULT 0, updated_at TEXT, synced_at TEXT NOT NULL");
    createLabelTemplatesTable(db);
    createTable(db, "catalog_units",
                "id INTEGER PRIMARY KEY NOT NULL, store_id INTEGER NOT NULL, name TEXT, full_name TEXT, "
                "decimal_places INTEGER NOT NULL DEFAULT 0, product_count INTEGER NOT NULL DEFAULT 0, "
                "updated_at TEXT, synced_at TEXT NOT NULL");
    createTable(db, "catalog_taxes",
                "id INTEGER PRIMARY KEY NOT NULL, store_id INTEGER NOT NULL, name TEXT, full_name TEXT, "
                "tax_type TEXT, rate REAL NOT NULL DEFAULT 0, country_code TEXT, components TEXT, "
                "product_count INTEGER NOT NULL DEFAULT 0, updated_at TEXT, synced_at TEXT NOT NULL");
    createTable(db, "catalog_products", kProductColumns);
    createVariantTables(db);
    // Each index comes after its table, since SQLite refuses an index on a missing one. They serve
    // reads by store, which the primary key on id cannot narrow.
    createIndex(db, "idx_catalog_categories_store", "catalog_categories", "store_id");
    createIndex(db, "idx_catalog_brands_store", "catalog_brands", "store_id");
    createIndex(db, "idx_catalog_units_store", "catalog_units", "store_id");
    createIndex(db, "idx_catalog_taxes_store", "catalog_taxes", "store_id");
    createIndex(db, "idx_catalog_products_store", "catalog_products", "store_id");
}

// Kept apart from the other catalog tables so that step 21 can add it to files whose catalog
// tables already exist. The defaults describe one label of 50 by 25 'mm' per row, without margins
// or gaps.
void AppDatabase::createLabelTemplatesTable(SqlExec &db) {
    createTable(db, "label_templates",
                "id INTEGER PRIMARY KEY NOT NULL, store_id INTEGER NOT NULL, name TEXT, "
                "unit TEXT NOT NULL DEFAULT 'mm', width REAL NOT NULL DEFAULT 50, height REAL NOT NULL DEFAULT 25, "
                "labels_per_row INTEGER NOT NULL DEFAULT 1, t_margin REAL NOT NULL DEFAULT 0, "
                "l_margin REAL NOT NULL DEFAULT 0, h_gap REAL NOT NULL DEFAULT 0, v_gap REAL NOT NULL DEFAULT 0, "
                "fabric_json TEXT, updated_at TEXT, synced_at TEXT NOT NULL");
    createIndex(db, "idx_label_templates_store", "label_templates", "store_id");
}

// The rows name their product, and the values also their variation, as plain integers. SQLite does
// not check or cascade them, so code that removes a product has to remove these rows as well.
void AppDatabase::createVariantTables(SqlExec &db) {
    createTable(db, "catalog_product_variations",
                "id INTEGER PRIMARY KEY NOT NULL, store_id INTEGER NOT NULL, product_id INTEGER NOT NULL, "
                "name TEXT NOT NULL, synced_at TEXT NOT NULL");
    createTable(db, "catalog_product_variation_values",
                "id INTEGER PRIMARY KEY NOT NULL, store_id INTEGER NOT NULL, product_id INTEGER NOT NULL, "
                "variation_id INTEGER NOT NULL, name TEXT NOT NULL, synced_at TEXT NOT NULL");
    createTable(db, "catalog_product_options",
                "id INTEGER PRIMARY KEY NOT NULL, store_id INTEGER NOT NULL, product_id INTEGER NOT NULL, "
                "name TEXT NOT NULL, product_name TEXT, var_details TEXT, price REAL, compare_at_price REAL, "
                "cost_per_item REAL, packaging_cost REAL, sku TEXT, sku_custom TEXT, "
                "stock REAL NOT NULL DEFAULT 0, stock_alert REAL NOT NULL DEFAULT 0, weight REAL, length REAL, "
                "width REAL, height REAL, description TEXT, highlights TEXT, specifications TEXT, "
                "images_json TEXT, local_image_path TEXT, mfg_date TEXT, exp_date TEXT, batch_no TEXT, "
                "batch_no_custom TEXT, remote_image_url TEXT, synced_at TEXT NOT NULL");
    // With store_id in front, these indexes serve a lookup of one product within a store and also
    // a read of the whole store.
    createIndex(db, "idx_cpv_store_product", "catalog_product_variations", "store_id, product_id");
    createIndex(db, "idx_cpvv_store_product", "catalog_product_variation_values", "store_id, product_id");
    createIndex(db, "idx_cpo_store_product", "catalog_product_options", "store_id, product_id");
}

// One table holds the records of different entities as text payloads. The key joins entity and id,
// so records of two entities may share id 5, but two stores may not share an id within one entity.
void AppDatabase::createOperationalTables(SqlExec &db) {
    createTable(db, "synced_records",
                "entity TEXT NOT NULL, id INTEGER NOT NULL, store_id INTEGER NOT NULL, payload TEXT NOT NULL, "
                "updated_at TEXT, synced_at TEXT NOT NULL, PRIMARY KEY (entity, id)");
    // The order queries in bill_numbers fix both store_id and entity, so this index narrows them
    // to the orders of one store.
    createIndex(db, "idx_synced_records_store", "synced_records", "store_id, entity");
}

// The id is local and, being AUTOINCREMENT, is not reused after a delete. server_id is a separate
// nullable column, so a row can be stored before it has one.
void AppDatabase::createHeldOrdersTable(SqlExec &db) {
    createTable(db, "held_orders",
                "id INTEGER PRIMARY KEY AUTOINCREMENT, store_id INTEGER NOT NULL, cart_json TEXT NOT NULL, "
                "customer_name TEXT, customer_phone TEXT, note TEXT, created_at TEXT NOT NULL, server_id INTEGER, "
                "client_ref TEXT, net_payable REAL, item_count INTEGER, floor_seat_id INTEGER, "
                "covers_entire_table INTEGER NOT NULL DEFAULT 0");
}

// A seat names its table in floor_table_id and carries its own held_ columns, so a summary can be
// read from the seat row without a join to held_orders. Unless told otherwise a new seat has the
// status 'empty' and those columns null. held_orders names a seat in floor_seat_id.
void AppDatabase::createFloorTables(SqlExec &db) {
    createTable(db, "floor_tables",
                "id INTEGER PRIMARY KEY NOT NULL, store_id INTEGER NOT NULL, name TEXT NOT NULL, zone TEXT, "
                "sort_order INTEGER NOT NULL DEFAULT 0, is_active INTEGER NOT NULL DEFAULT 1, "
                "synced_at TEXT NOT NULL");
    createIndex(db, "idx_floor_tables_store", "floor_tables", "store_id");
    createTable(db, "floor_seats",
                "id INTEGER PRIMARY KEY NOT NULL, store_id INTEGER NOT NULL, floor_table_id INTEGER NOT NULL, "
                "name TEXT NOT NULL, label TEXT, sort_order INTEGER NOT NULL DEFAULT 0, "
                "is_active INTEGER NOT NULL DEFAULT 1, status TEXT NOT NULL DEFAULT 'empty', "
                "held_server_id INTEGER, held_net_payable REAL, held_item_count INTEGER, "
                "held_customer_name TEXT, covers_entire_table INTEGER NOT NULL DEFAULT 0, "
                "is_table_bill_mirror INTEGER NOT NULL DEFAULT 0, synced_at TEXT NOT NULL");
    createIndex(db, "idx_floor_seats_store", "floor_seats", "store_id");
    createIndex(db, "idx_floor_seats_table", "floor_seats", "floor_table_id");
}

// The schema does not make estimate_no unique, so a writer has to avoid repeats itself. The index
// on store_id and status suits lists such as the open estimates of one store.
void AppDatabase::createPosEstimatesTable(SqlExec &db) {
    createTable(db, "pos_estimates",
                "id INTEGER PRIMARY KEY AUTOINCREMENT, store_id INTEGER NOT NULL, estimate_no TEXT NOT NULL, "
                "status TEXT NOT NULL DEFAULT 'open', payload_json TEXT NOT NULL, customer_name TEXT, "
                "customer_phone TEXT, staff_id INTEGER, staff_name TEXT, net_payable REAL NOT NULL DEFAULT 0, "
                "note TEXT, expires_at TEXT, created_at TEXT NOT NULL, updated_at TEXT NOT NULL, "
                "server_id INTEGER, client_ref TEXT, converted_order_uuid TEXT");
    createIndex(db, "idx_pos_estimates_store", "pos_estimates", "store_id, status");
}

// store_id is the primary key, so a store has at most one row. The other columns are nullable, so
// an insert with just the store_id is valid and takes the defaults.
void AppDatabase::createPosSettingsTable(SqlExec &db) {
    createTable(db, "pos_settings",
                "store_id INTEGER PRIMARY KEY, default_tax_id INTEGER, tax_inclusive INTEGER DEFAULT 1, "
                "default_payment TEXT DEFAULT 'CASH', auto_print INTEGER DEFAULT 0, "
                "round_off_mode TEXT DEFAULT 'auto', default_packaging_cost REAL DEFAULT 0, receipt_header TEXT, "
                "receipt_footer TEXT, sound_on_scan INTEGER DEFAULT 1, attached_offer_id INTEGER, "
                "attached_offer_name TEXT, default_discount REAL DEFAULT 0, default_sale_type INTEGER DEFAULT 1, "
                "default_delivery_type INTEGER DEFAULT 1, round_off_type INTEGER DEFAULT 4, "
                "default_country TEXT DEFAULT 'India', default_country_code TEXT DEFAULT 'IN', "
                "default_dialing_code TEXT DEFAULT '+91', default_state TEXT, default_state_code TEXT, "
                "custom_payment_methods TEXT, updated_at TEXT");
    // These additions must follow the create. An old table gains whatever it lacks. On a new one
    // the first twelve fail as duplicates, and the last five, from default_printer to
    // hold_workspace, are really added, because the create text does not have them.
    addColumns(db, "pos_settings",
               {"attached_offer_id INTEGER", "attached_offer_name TEXT", "default_discount REAL DEFAULT 0",
                "default_sale_type INTEGER DEFAULT 1", "default_delivery_type INTEGER DEFAULT 1",
                "round_off_type INTEGER DEFAULT 4", "default_country TEXT DEFAULT 'India'",
                "default_country_code TEXT DEFAULT 'IN'", "default_dialing_code TEXT DEFAULT '+91'",
                "default_state TEXT", "default_state_code TEXT", "custom_payment_methods TEXT",
                "default_printer TEXT", "receipt_paper_size TEXT DEFAULT '80mm'", "direct_print INTEGER DEFAULT 0",
                "pos_ui_mode TEXT DEFAULT 'standard'", "hold_workspace TEXT DEFAULT 'list'"});
}

// The phone may be null or repeated: the index speeds up a search by store and phone but is not
// unique.
void AppDatabase::createLocalCustomersTable(SqlExec &db) {
    createTable(db, "local_customers",
                "id INTEGER PRIMARY KEY AUTOINCREMENT, store_id INTEGER NOT NULL, name TEXT NOT NULL, phone TEXT, "
                "email TEXT, address TEXT, city TEXT, orders_count INTEGER DEFAULT 0, total_spent REAL DEFAULT 0, "
                "updated_at TEXT");
    createIndex(db, "idx_local_customers_phone", "local_customers", "store_id, phone");
}

// A file below version 13 has just got this table from createVariantTables with all ten columns,
// so every ALTER here is ignored. The additions count for a file at version 13, whose table
// already existed.
void AppDatabase::upgradeVariantOptionColumns(SqlExec &db) {
    addColumns(db, "catalog_product_options",
               {"description TEXT", "highlights TEXT", "specifications TEXT", "images_json TEXT",
                "local_image_path TEXT", "mfg_date TEXT", "exp_date TEXT", "batch_no TEXT", "batch_no_custom TEXT",
                "remote_image_url TEXT"});
}

// v is the version found in the file and stays fixed during the climb. The steps are separate ifs
// in rising order, so a file at 27 runs steps 28 and 29, and one at 12 runs the seventeen steps
// from 13 on. A schema change raises kVersion and appends a step with that number; a change to an
// old step would miss files already past it.
void AppDatabase::upgrade(SqlExec &db, int v) {
    const char *products = "catalog_products";
    if (v < 2) createCatalogTables(db);
    if (v < 3) createOperationalTables(db);
    // From version 1, step 2 has just created catalog_products with both columns, so these ALTERs
    // fail as duplicates and are ignored. From version 2 or 3 they do the work.
    if (v < 4) addColumns(db, products, {"cost_price REAL", "tax_rate REAL"});
    if (v < 5) createHeldOrdersTable(db);
    if (v < 6) {
        createPosSettingsTable(db);
        createLocalCustomersTable(db);
    }
    if (v < 7) {
        addColumns(db, "catalog_taxes", {"components TEXT", "product_count INTEGER NOT NULL DEFAULT 0"});
        addColumns(db, products, {"tax_pack_id INTEGER"});
        // Tax rows stored before this step would have null components and a product_count of 0.
        // They are dropped together with the sync_meta entries whose key contains 'taxes', so no
        // bookkeeping remains for rows that are gone.
        guarded(db, "DELETE FROM catalog_taxes");
        guarded(db, "DELETE FROM sync_meta WHERE key LIKE '%taxes%'");
    }
    if (v < 8) addColumns(db, products, {"sku_custom TEXT"});
    // In LIKE, % matches a run of characters, so sync_since_7_products is deleted while
    // sync_since_7_brands stays. The product rows themselves are kept.
    if (v < 9) guarded(db, "DELETE FROM sync_meta WHERE key LIKE 'sync_since_%_products'");
    if (v < 10)
        addColumns(db, products,
                   {"tags TEXT", "description TEXT", "weight REAL", "packaging_cost REAL", "discount_percent REAL",
                    "hide_on_out_of_stock INTEGER NOT NULL DEFAULT 0", "showcase INTEGER NOT NULL DEFAULT 0"});
    if (v < 11) addColumns(db, products, {"images_json TEXT", "local_image_path TEXT"});
    // Rows already stored read these defaults, so an old product has buyable, self_pickup and cod
    // at 1 and home_delivery at 0 until it is written again.
    if (v < 12)
        addColumns(db, products,
                   {"stock_alert REAL NOT NULL DEFAULT 0", "tax_mode INTEGER NOT NULL DEFAULT 0", "length REAL",
                    "width REAL", "height REAL", "buyable INTEGER NOT NULL DEFAULT 1",
                    "self_pickup INTEGER NOT NULL DEFAULT 1", "home_delivery INTEGER NOT NULL DEFAULT 0",
                    "cod INTEGER NOT NULL DEFAULT 1", "cod_with_advance INTEGER NOT NULL DEFAULT 0",
                    "cod_with_advance_percent REAL"});
    // Old products start with has_variants at 0, which agrees with variant tables that are created
    // empty in the same step.
    if (v < 13) {
        addColumns(db, products, {"has_variants INTEGER NOT NULL DEFAULT 0"});
        createVariantTables(db);
    }
    if (v < 14) upgradeVariantOptionColumns(db);
    if (v < 15)
        addColumns(db, products,
                   {"hsn_sac TEXT", "mfg_date TEXT", "exp_date TEXT", "batch_no TEXT", "batch_no_custom TEXT"});
    if (v < 16)
        addColumns(db, products,
                   {"secondary_unit_id INTEGER", "secondary_unit_name TEXT", "unit_conv_rate REAL",
                    "sec_unit_is_assortment INTEGER NOT NULL DEFAULT 0", "min_buyable_qty REAL",
                    "min_buyable_qty_unit INTEGER", "max_buyable_qty REAL", "max_buyable_qty_unit INTEGER",
                    "bargain TEXT", "listing_type TEXT", "wholesale_price REAL", "wholesale_min_qty REAL",
                    "wholesale_unit_id INTEGER", "wholesale_packaging_cost REAL"});
    if (v < 17)
        addColumns(db, products,
                   {"delivery_type INTEGER NOT NULL DEFAULT 1", "delivery_cost REAL",
                    "separate_shipping INTEGER NOT NULL DEFAULT 0", "strict_shipping INTEGER NOT NULL DEFAULT 0"});
    if (v < 18)
        addColumns(db, products,
                   {"packaging_cost_to_self_pickup INTEGER NOT NULL DEFAULT 0",
                    "packaging_cost_to_home_delivery INTEGER NOT NULL DEFAULT 0"});
    if (v < 19) addColumns(db, "catalog_units", {"product_count INTEGER NOT NULL DEFAULT 0"});
    if (v < 20) {
        addColumns(db, "catalog_categories", {"product_count INTEGER NOT NULL DEFAULT 0"});
        addColumns(db, "catalog_brands", {"product_count INTEGER NOT NULL DEFAULT 0", "description TEXT"});
    }
    if (v < 21) {
        addColumns(db, "catalog_brands", {"image TEXT", "image_url TEXT", "local_image_path TEXT"});
        createLabelTemplatesTable(db);
    }
    if (v < 22) addColumns(db, "catalog_categories", {"image TEXT", "image_url TEXT", "local_image_path TEXT"});
    // A file between 6 and 22 already has the table, so here the call works through the column
    // additions inside createPosSettingsTable.
    if (v < 23) createPosSettingsTable(db);
    if (v < 24) addColumns(db, products, {"archived INTEGER NOT NULL DEFAULT 0"});
    if (v < 25) createPosEstimatesTable(db);
    // For a file at 25 the create changes nothing and the ALTERs add the staff columns. For an
    // older one step 25 has already made the table with both.
    if (v < 26) {
        createPosEstimatesTable(db);
        addColumns(db, "pos_estimates", {"staff_id INTEGER", "staff_name TEXT"});
    }
    // The new columns have no default, so held orders and estimates from before this step keep
    // them null, and readers must allow for that.
    if (v < 27) {
        addColumns(db, "held_orders",
                   {"server_id INTEGER", "client_ref TEXT", "net_payable REAL", "item_count INTEGER"});
        addColumns(db, "pos_estimates", {"client_ref TEXT"});
    }
    // The floor tables are created with their present columns, including the two that step 29 adds
    // to floor_seats. Those two additions therefore count only for a file at version 28.
    if (v < 28) {
        createFloorTables(db);
        addColumns(db, "held_orders", {"floor_seat_id INTEGER"});
    }
    if (v < 29) {
        addColumns(db, "held_orders", {"covers_entire_table INTEGER NOT NULL DEFAULT 0"});
        addColumns(db, "floor_seats",
                   {"covers_entire_table INTEGER NOT NULL DEFAULT 0", "is_table_bill_mirror INTEGER NOT NULL DEFAULT 0"});
    }
}
