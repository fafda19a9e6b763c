// After a push: rows made offline move to their server ids, and everything that names
// them follows. Also the product counts of units, brands and categories.
#include "data/local/catalog_repository.h"

#include "core/utils/time_text.h"
#include "data/local/app_database.h"
#include "data/local/catalog_sql.h"
#include "data/local/local_ids.h"
#include "data/local/outbox_repository.h"
#include "data/local/product_image_service.h"
#include "data/local/product_sku.h"
#include "data/local/synced_record_repository.h"

#include <map>
#include <set>
#include <unordered_map>

namespace {

using json_util::get;

bool nonEmpty(const std::optional<std::string> &s) { return s && !s->empty(); }

// Codes that are ours, not the seller's, never survive as the custom SKU.
bool usableBarcode(const std::optional<std::string> &code, const std::string &systemSku, int64_t localId,
                   int64_t storeId) {
    if (!code || json_util::trim(*code).empty()) return false;
    if (product_sku::skuEquals(*code, systemSku)) return false;
    if (product_sku::isProvisionalLocalSku(code, storeId, localId)) return false;
    if (product_sku::isStoreSystemSkuForm(code, storeId)) return false;
    return true;
}

std::optional<Json> moveProduct(sqldb::SqlExec &ex, int64_t a, int64_t b, const std::optional<std::string> &k,
                                const std::optional<std::string> &givenCustom, int64_t s, const std::string &now) {
    Json row = ex.queryFirst("SELECT * FROM catalog_products WHERE store_id = ? AND id = ? LIMIT 1", sqldb::args(s, a));
    if (row.is_null()) return std::nullopt;

    const std::string systemSku = nonEmpty(k) ? *k : product_sku::generateDefaultProductSku(b, s);
    std::optional<std::string> c = givenCustom;
    if (c && json_util::trim(*c).empty()) c.reset();
    const auto rowCustom = json_util::asText(get(row, "sku_custom"));
    const auto rowSku = json_util::asText(get(row, "sku"));
    std::optional<std::string> candidates[2] = {c ? c : rowCustom, c ? rowCustom : rowSku};
    std::optional<std::string> custom;
    for (const auto &candidate : candidates) {
        if (usableBarcode(candidate, systemSku, a, s)) {
            custom = candidate;
            break;
        }
    }

    row["id"] = b;
    row["sku"] = systemSku;
    row["sku_custom"] = custom ? Json(*custom) : Json(nullptr);
    row["synced_at"] = now;
    ex.remove("catalog_products", "store_id = ? AND id = ?", sqldb::args(s, a));
    ex.insert("catalog_products", row, sqldb::Conflict::Replace);
    for (const char *table : {"catalog_product_variations", "catalog_product_variation_values", "catalog_product_options"}) {
        Json values = Json::object();
        values["product_id"] = b;
        ex.update(table, values, "store_id = ? AND product_id = ?", sqldb::args(s, a));
    }
    return row;
}

// The reply keys a remap copies, in this order.
const char *const kReturnedFields[] = {"name",   "full_name",     "name_local", "description", "decimal_places",
                                       "product_count", "rate", "tax_type", "image",       "image_url",
                                       "width",  "height",        "labels_per_row", "t_margin", "l_margin",
                                       "h_gap",  "v_gap",         "unit",       "fabric_json"};

struct ColumnInfo {
    std::set<std::string> all, notNull;
};

ColumnInfo columnsOf(sqldb::SqlExec &ex, const std::string &table) {
    ColumnInfo out;
    for (const Json &r : ex.query("SELECT name, \"notnull\" AS nn FROM pragma_table_info(?)", sqldb::args(table))) {
        const std::string name = get(r, "name").get<std::string>();
        out.all.insert(name);
        if (json_util::asInt(get(r, "nn")).value_or(0) != 0) out.notNull.insert(name);
    }
    return out;
}

// Only keys that are columns of the table are taken over: a reply may describe the item
// with more fields than this machine stores. A null for a column that cannot hold one
// keeps the local value rather than failing the whole move.
void copyReturned(Json &target, const Json &reply, const ColumnInfo &cols) {
    if (!reply.is_object()) return;
    for (const char *key : kReturnedFields) {
        auto it = reply.find(key);
        if (it == reply.end() || !cols.all.count(key)) continue;
        const Json &v = *it;
        if (v.is_null() && cols.notNull.count(key)) continue;
        if (std::string(key) == "fabric_json") {
            target[key] = v.is_null() ? Json(nullptr) : v.is_string() ? v : Json(v.dump());
        } else {
            target[key] = v;
        }
    }
}

struct Reference {
    std::string op;
    std::vector<std::string> keys;
};

// What names an item of each table: product columns, and the pending payloads that
// will still reach the server.
std::vector<std::string> productColumnsNaming(const std::string &table) {
    if (table == "catalog_units")
        return {"unit_id", "secondary_unit_id", "min_buyable_qty_unit", "max_buyable_qty_unit", "wholesale_unit_id"};
    if (table == "catalog_categories") return {"category_id"};
    if (table == "catalog_brands") return {"brand_id"};
    return {};
}

// The operation prefix of the table's own rows ("unit" for "unit.upsert").
const char *operationKind(const std::string &table) {
    if (table == "catalog_units") return "unit";
    if (table == "catalog_brands") return "brand";
    if (table == "catalog_categories") return "category";
    if (table == "catalog_taxes") return "tax";
    return "label";
}

std::vector<Reference> pendingReferences(const std::string &table) {
    const std::string kind = operationKind(table);
    // A later edit or delete of the item itself: with the local id the server would
    // make a second item, or delete none.
    std::vector<Reference> out = {{kind + ".upsert", {"id"}}, {kind + ".delete", {"id"}}};
    const auto productKeys = productColumnsNaming(table);
    if (!productKeys.empty()) out.push_back({"product.upsert", productKeys});
    if (table == "catalog_categories") out.push_back({"category.upsert", {"parent_id"}});
    return out;
}

// Like the product moves: a temporary table, as long as the connection, rolled back with
// the transaction that made the move.
void ensureNamedMoveTableIn(sqldb::SqlExec &ex) {
    ex.executeScript("CREATE TEMP TABLE IF NOT EXISTS named_item_moves (tbl TEXT NOT NULL, store_id INTEGER NOT NULL, "
                     "local_id INTEGER NOT NULL, server_id INTEGER NOT NULL, PRIMARY KEY (tbl, store_id, local_id))");
}

bool namedRowExists(sqldb::SqlExec &ex, const std::string &table, int64_t storeId, int64_t id) {
    return !ex.queryFirst("SELECT 1 AS x FROM " + sqldb::quoteIdent(table) + " WHERE store_id = ? AND id = ? LIMIT 1",
                          sqldb::args(storeId, id))
                .is_null();
}

std::optional<int64_t> moveNamedItem(sqldb::SqlExec &ex, const std::string &table, int64_t a, const Json &reply,
                                     int64_t b, int64_t s, const std::string &now) {
    const std::string quoted = sqldb::quoteIdent(table);
    Json row = ex.queryFirst("SELECT * FROM " + quoted + " WHERE store_id = ? AND id = ? LIMIT 1", sqldb::args(s, a));
    // A row deleted here while its create was on its way is not brought back, but what
    // still names it (the queued delete above all) follows it all the same.
    const bool gone = row.is_null();
    if (gone && a >= 0) return std::nullopt;
    if (!gone) {
        row["id"] = b;
        row["synced_at"] = now;
        copyReturned(row, reply, columnsOf(ex, table));
        ex.remove(table, "store_id = ? AND id = ?", sqldb::args(s, a));
        ex.insert(table, row, sqldb::Conflict::Replace);
    }
    if (a < 0 && b > 0) {
        ensureNamedMoveTableIn(ex);
        ex.execute("INSERT OR REPLACE INTO named_item_moves (tbl, store_id, local_id, server_id) VALUES (?, ?, ?, ?)",
                   sqldb::args(table, s, a, b));
    }

    for (const std::string &column : productColumnsNaming(table)) {
        Json values = Json::object();
        values[column] = b;
        ex.update("catalog_products", values, "store_id = ? AND " + sqldb::quoteIdent(column) + " = ?",
                  sqldb::args(s, a));
    }
    // A child made offline under a parent made offline must not keep the parent's dead id.
    if (table == "catalog_categories") {
        Json values = Json::object();
        values["parent_id"] = b;
        ex.update("catalog_categories", values, "store_id = ? AND parent_id = ?", sqldb::args(s, a));
    }
    for (const Reference &ref : pendingReferences(table))
        OutboxRepository::remapPayloadIdsIn(ex, s, ref.op, ref.keys, a, b, now);
    if (gone) return std::nullopt;
    return b;
}

bool followKey(Json &object, const char *key, int64_t localId, int64_t serverId) {
    auto it = object.find(key);
    return it != object.end() && local_ids::follow(*it, localId, serverId);
}

// A later edit, archive or delete of the product queued while it was still local: with
// the dead id the server would make a second product, or archive and delete none. Its
// provisional system SKU gives way to the one the server gave.
void remapLaterProductRowsIn(sqldb::SqlExec &ex, int64_t storeId, int64_t localId, int64_t serverId,
                             const std::string &serverSku, const std::string &now) {
    OutboxRepository::rewritePendingIn(ex, storeId, [&](const std::string &op, Json &payload) {
        if (op == "product.archive" || op == "product.delete") return followKey(payload, "id", localId, serverId);
        if (op != "product.upsert") return false;
        const bool byId = followKey(payload, "id", localId, serverId);
        const bool byLocalId = followKey(payload, "client_local_id", localId, serverId);
        if (!byId && !byLocalId) return false;
        auto sku = payload.find("sku");
        if (sku != payload.end() && sku->is_string() && !serverSku.empty() &&
            product_sku::isProvisionalLocalSku(sku->get<std::string>(), storeId, localId))
            *sku = serverSku;
        return true;
    }, now);
}

bool followCartLines(Json &cart, int64_t localId, int64_t serverId) {
    if (!cart.is_array()) return false;
    bool touched = false;
    for (Json &line : cart)
        if (line.is_object() && followKey(line, "product_id", localId, serverId)) touched = true;
    return touched;
}

// Carts parked on this computer, held bills and estimates, name the product in their lines.
void remapProductInCartsIn(sqldb::SqlExec &ex, int64_t storeId, int64_t localId, int64_t serverId) {
    const std::string needle = std::to_string(localId);
    for (const Json &row : ex.query("SELECT id, cart_json FROM held_orders WHERE store_id = ? AND instr(cart_json, ?) > 0",
                                    sqldb::args(storeId, needle))) {
        const auto text = json_util::asText(get(row, "cart_json"));
        if (!text) continue;
        Json cart = json_util::parseLenient(*text);
        if (!followCartLines(cart, localId, serverId)) continue;
        ex.execute("UPDATE held_orders SET cart_json = ? WHERE id = ?", sqldb::args(cart.dump(), get(row, "id")));
    }
    for (const Json &row :
         ex.query("SELECT id, payload_json FROM pos_estimates WHERE store_id = ? AND instr(payload_json, ?) > 0",
                  sqldb::args(storeId, needle))) {
        const auto text = json_util::asText(get(row, "payload_json"));
        if (!text) continue;
        Json document = json_util::parseLenient(*text);
        if (!document.is_object()) continue;
        auto cart = document.find("cart");
        if (cart == document.end() || !followCartLines(*cart, localId, serverId)) continue;
        ex.execute("UPDATE pos_estimates SET payload_json = ? WHERE id = ?", sqldb::args(document.dump(), get(row, "id")));
    }
}

// `columns`: the product columns that name the item; a product naming it in any of them
// counts once.
void recountNamedProductCountsIn(sqldb::SqlExec &ex, const std::vector<std::string> &columns, int64_t storeId,
                                 const std::string &table) {
    const std::string quoted = sqldb::quoteIdent(table);
    // One grouped pass over the store's products instead of a count per item: only the
    // store's index exists on the products, so each count would read all of them. A
    // column holding what an earlier one holds adds nothing: the product counts once.
    std::string grouped;
    for (size_t i = 0; i < columns.size(); ++i) {
        const std::string named = sqldb::quoteIdent(columns[i]);
        std::string part = "SELECT " + named + " AS k FROM catalog_products WHERE store_id = ? AND " + named +
                           " IS NOT NULL";
        for (size_t j = 0; j < i; ++j) part += " AND " + named + " IS NOT " + sqldb::quoteIdent(columns[j]);
        grouped += (i ? " UNION ALL " : "") + part;
    }
    sqldb::Params groupedArgs;
    for (size_t i = 0; i < columns.size(); ++i) groupedArgs.emplace_back(storeId);
    std::unordered_map<int64_t, int64_t> counts;
    ex.each("SELECT k, COUNT(*) AS c FROM (" + grouped + ") GROUP BY k", groupedArgs, [&counts](Json &row) {
        // Only an integer equals an item's id, as the comparison by id would find.
        const Json &k = get(row, "k");
        if (!k.is_number_integer()) return;
        counts[k.get<int64_t>()] = json_util::asInt(get(row, "c")).value_or(0);
    });
    // An item whose count is already right is not written again.
    const std::string setSql = "UPDATE " + quoted +
                               " SET product_count = ? WHERE store_id = ? AND id = ? AND product_count IS NOT ?";
    for (const Json &row : ex.query("SELECT id FROM " + quoted + " WHERE store_id = ?", sqldb::args(storeId))) {
        const auto id = json_util::asInt(get(row, "id"));
        if (!id) continue;
        const auto found = counts.find(*id);
        const int64_t n = found == counts.end() ? 0 : found->second;
        ex.execute(setSql, sqldb::args(n, storeId, *id, n));
    }
}

QCoro::Task<void> recountNamedProductCounts(std::vector<std::string> columns, int64_t storeId, std::string table) {
    auto &db = AppDatabase::instance();
    // One worker job and one commit for every item of the table.
    auto f = db.transaction([columns = std::move(columns), table = std::move(table), storeId](sqldb::SqlExec &ex) {
        recountNamedProductCountsIn(ex, columns, storeId, table);
    });
    co_await f;
}

} // namespace

std::optional<Json> CatalogRepository::remapProductIn(sqldb::SqlExec &ex, int64_t localId, int64_t serverId,
                                                     const std::optional<std::string> &serverSku,
                                                     const std::optional<std::string> &serverSkuCustom,
                                                     int64_t storeId, const std::string &now) {
    if (serverId < 1) return std::nullopt;
    noteProductsWritten(storeId, serverId == localId ? std::vector<int64_t>{serverId}
                                                     : std::vector<int64_t>{localId, serverId});
    if (serverId == localId) {
        const std::string sql = "SELECT * FROM catalog_products WHERE store_id = ? AND id = ? LIMIT 1";
        if (ex.queryFirst(sql, sqldb::args(storeId, serverId)).is_null()) return std::nullopt;
        Json changes = Json::object();
        if (nonEmpty(serverSku)) changes["sku"] = *serverSku;
        if (serverSkuCustom) changes["sku_custom"] = *serverSkuCustom;
        if (!changes.empty()) {
            changes["synced_at"] = now;
            ex.update("catalog_products", changes, "store_id = ? AND id = ?", sqldb::args(storeId, serverId));
        }
        Json row = ex.queryFirst(sql, sqldb::args(storeId, serverId));
        if (row.is_null()) return std::nullopt;
        return row;
    }
    auto moved = moveProduct(ex, localId, serverId, serverSku, serverSkuCustom, storeId, now);
    // A product deleted here while its create was on its way is not brought back, but
    // what still names it (the queued delete above all) follows it all the same.
    if (!moved && localId >= 0) return std::nullopt;
    recordProductMoveIn(ex, storeId, localId, serverId);
    // What still names the local id follows; a failure here leaves the move standing.
    catalog_sql::attempt(ex, [&] { OutboxRepository::remapProductIdIn(ex, localId, serverId, now, storeId); });
    const std::string movedSku =
        moved ? json_util::asText(get(*moved, "sku")).value_or("") : serverSku.value_or("");
    catalog_sql::attempt(ex, [&] { remapLaterProductRowsIn(ex, storeId, localId, serverId, movedSku, now); });
    catalog_sql::attempt(ex, [&] { SyncedRecordRepository::remapProductInOrdersIn(ex, storeId, localId, serverId, now); });
    catalog_sql::attempt(ex, [&] { remapProductInCartsIn(ex, storeId, localId, serverId); });
    return moved;
}

namespace {

// A temporary table: the moves live as long as the connection and roll back with the
// transaction that made them.
void ensureMoveTableIn(sqldb::SqlExec &ex) {
    ex.executeScript("CREATE TEMP TABLE IF NOT EXISTS product_moves (store_id INTEGER NOT NULL, "
                     "local_id INTEGER NOT NULL, server_id INTEGER NOT NULL, PRIMARY KEY (store_id, local_id))");
}

bool productRowExists(sqldb::SqlExec &ex, int64_t storeId, int64_t id) {
    return !ex.queryFirst("SELECT 1 AS x FROM catalog_products WHERE store_id = ? AND id = ? LIMIT 1",
                          sqldb::args(storeId, id))
                .is_null();
}

} // namespace

void CatalogRepository::recordProductMoveIn(sqldb::SqlExec &ex, int64_t storeId, int64_t localId, int64_t serverId) {
    if (localId >= 0 || serverId < 1 || localId == serverId) return;
    ensureMoveTableIn(ex);
    ex.execute("INSERT OR REPLACE INTO product_moves (store_id, local_id, server_id) VALUES (?, ?, ?)",
               sqldb::args(storeId, localId, serverId));
}

int64_t CatalogRepository::followProductMoveIn(sqldb::SqlExec &ex, int64_t storeId, int64_t id) {
    if (id >= 0 || productRowExists(ex, storeId, id)) return id;
    ensureMoveTableIn(ex);
    int64_t current = id;
    // A moved id is positive, so the walk ends after one step; the cap guards bad rows.
    for (int hops = 0; hops < 8 && current < 0; ++hops) {
        const Json row = ex.queryFirst("SELECT server_id FROM product_moves WHERE store_id = ? AND local_id = ?",
                                       sqldb::args(storeId, current));
        const auto next = json_util::asInt(get(row, "server_id"));
        if (!next) break;
        current = *next;
    }
    return current != id && productRowExists(ex, storeId, current) ? current : id;
}

void CatalogRepository::followProductMovesInQueuedIn(sqldb::SqlExec &ex, int64_t storeId, const Json &payload,
                                                     const std::string &now) {
    ensureMoveTableIn(ex);
    const auto moves =
        ex.query("SELECT local_id, server_id FROM product_moves WHERE store_id = ?", sqldb::args(storeId));
    if (moves.empty()) return;
    const std::string text = payload.dump(-1, ' ', false, Json::error_handler_t::replace);
    for (const Json &move : moves) {
        const int64_t localId = json_util::asInt(get(move, "local_id")).value_or(0);
        const int64_t serverId = json_util::asInt(get(move, "server_id")).value_or(0);
        // Most changes name no moved product: those are left without a look at the outbox.
        if (localId >= 0 || serverId < 1 || text.find(std::to_string(localId)) == std::string::npos) continue;
        const Json row = ex.queryFirst("SELECT sku FROM catalog_products WHERE store_id = ? AND id = ? LIMIT 1",
                                       sqldb::args(storeId, serverId));
        const std::string sku = json_util::asText(get(row, "sku")).value_or("");
        OutboxRepository::remapProductIdIn(ex, localId, serverId, now, storeId);
        remapLaterProductRowsIn(ex, storeId, localId, serverId, sku, now);
    }
}

int64_t CatalogRepository::followNamedItemMoveIn(sqldb::SqlExec &ex, const std::string &table, int64_t storeId,
                                                 int64_t id) {
    if (id >= 0 || !isNamedItemTable(table) || namedRowExists(ex, table, storeId, id)) return id;
    ensureNamedMoveTableIn(ex);
    const Json row = ex.queryFirst("SELECT server_id FROM named_item_moves WHERE tbl = ? AND store_id = ? AND local_id = ?",
                                   sqldb::args(table, storeId, id));
    // A moved id is positive, so one step ends the walk.
    const auto next = json_util::asInt(get(row, "server_id"));
    return next && namedRowExists(ex, table, storeId, *next) ? *next : id;
}

void CatalogRepository::followNamedItemMovesIn(sqldb::SqlExec &ex, const std::string &op, Json &payload,
                                               int64_t storeId) {
    static const std::map<std::string, std::string> kTables = {{"unit", "catalog_units"},
                                                               {"brand", "catalog_brands"},
                                                               {"category", "catalog_categories"},
                                                               {"tax", "catalog_taxes"},
                                                               {"label", "label_templates"}};
    const size_t dot = op.find('.');
    if (dot == std::string::npos || !payload.is_object()) return;
    const auto table = kTables.find(op.substr(0, dot));
    const std::string verb = op.substr(dot + 1);
    if (table == kTables.end() || (verb != "upsert" && verb != "delete")) return;
    const auto followKeyIn = [&](const char *key) {
        const auto id = json_util::asInt(get(payload, key));
        if (!id || *id >= 0) return;
        const int64_t moved = followNamedItemMoveIn(ex, table->second, storeId, *id);
        if (moved != *id) payload[key] = moved;
    };
    followKeyIn("id");
    if (op == "category.upsert") followKeyIn("parent_id");
}

int64_t CatalogRepository::nextFreeNamedItemIdIn(sqldb::SqlExec &ex, const std::string &table) {
    ensureNamedMoveTableIn(ex);
    int64_t id = local_ids::nextFree(ex, table);
    while (!ex.queryFirst("SELECT 1 AS x FROM named_item_moves WHERE tbl = ? AND local_id = ? LIMIT 1",
                          sqldb::args(table, id))
                .is_null())
        id = local_ids::nextFreeFrom(ex, table, id - 1);
    return id;
}

namespace {

using NamedReferences = std::vector<std::pair<const char *, const char *>>;

// The payload keys of the operation that name a unit, brand or category, with its table.
const NamedReferences *namedReferencesOf(const std::string &op) {
    static const NamedReferences kProductReferences = {
        {"category_id", "catalog_categories"},     {"brand_id", "catalog_brands"},
        {"unit_id", "catalog_units"},              {"secondary_unit_id", "catalog_units"},
        {"min_buyable_qty_unit", "catalog_units"}, {"max_buyable_qty_unit", "catalog_units"},
        {"wholesale_unit_id", "catalog_units"}};
    static const NamedReferences kCategoryReferences = {{"parent_id", "catalog_categories"}};
    return op == "product.upsert" ? &kProductReferences : op == "category.upsert" ? &kCategoryReferences : nullptr;
}

} // namespace

bool CatalogRepository::namesLocalNamedItem(const std::string &op, const Json &payload) {
    const auto *references = namedReferencesOf(op);
    if (!references || !payload.is_object()) return false;
    for (const auto &reference : *references) {
        const auto ref = json_util::asInt(get(payload, reference.first));
        if (ref && *ref < 0) return true;
    }
    return false;
}

Json CatalogRepository::followNamedItemReferencesIn(sqldb::SqlExec &ex, int64_t storeId, const std::string &op,
                                                    Json &payload) {
    Json changed = Json::object();
    const auto *references = namedReferencesOf(op);
    if (!references || !payload.is_object()) return changed;
    for (const auto &[key, table] : *references) {
        const auto ref = json_util::asInt(get(payload, key));
        if (!ref || *ref >= 0) continue;
        const int64_t moved = followNamedItemMoveIn(ex, table, storeId, *ref);
        if (moved == *ref) continue;
        payload[key] = moved;
        changed[key] = moved;
    }
    return changed;
}

QCoro::Task<std::vector<int64_t>> CatalogRepository::followNamedItemMoves(std::string table, std::vector<int64_t> ids,
                                                                          int64_t storeId) {
    requireNamedItemTable(table);
    auto &db = AppDatabase::instance();
    auto f = db.run([table = std::move(table), ids = std::move(ids), storeId](sqldb::SqlExec &ex) {
        std::vector<int64_t> out;
        for (int64_t id : ids) out.push_back(followNamedItemMoveIn(ex, table, storeId, id));
        return out;
    });
    co_return co_await f;
}

QCoro::Task<std::optional<LocalProduct>> CatalogRepository::remapProductAfterSync(
    int64_t localId, int64_t serverId, std::optional<std::string> serverSku,
    std::optional<std::string> serverSkuCustom, int64_t storeId) {
    if (serverId < 1) co_return std::nullopt;
    auto &db = AppDatabase::instance();
    const std::string now = time_text::nowLocalIso();
    markProductsChanged(storeId);
    auto f = db.transaction([=](sqldb::SqlExec &ex) {
        return remapProductIn(ex, localId, serverId, serverSku, serverSkuCustom, storeId, now);
    });
    const std::optional<Json> row = co_await f;
    if (!row) co_return std::nullopt;
    if (serverId != localId) {
        try {
            ProductImageService images;
            co_await images.remapFolder(localId, storeId, serverId);
        } catch (...) {
        }
    }
    co_return LocalProduct::fromRow(*row);
}

std::optional<int64_t> CatalogRepository::remapNamedItemIn(sqldb::SqlExec &ex, int64_t localId, const Json &replyData,
                                                           int64_t serverId, int64_t storeId, const std::string &table,
                                                           const std::string &now) {
    requireNamedItemTable(table);
    if (serverId < 1) return std::nullopt;
    if (serverId != localId) return moveNamedItem(ex, table, localId, replyData, serverId, storeId, now);
    if (!replyData.is_object() || replyData.empty()) return serverId;
    Json values = Json::object();
    values["synced_at"] = now;
    copyReturned(values, replyData, columnsOf(ex, table));
    ex.update(table, values, "store_id = ? AND id = ?", sqldb::args(storeId, serverId));
    return serverId;
}

QCoro::Task<std::optional<int64_t>> CatalogRepository::remapNamedItemAfterSync(int64_t localId, Json replyData,
                                                                                int64_t serverId, int64_t storeId,
                                                                                std::string table) {
    requireNamedItemTable(table);
    if (serverId < 1) co_return std::nullopt;
    auto &db = AppDatabase::instance();
    const std::string now = time_text::nowLocalIso();
    if (!productColumnsNaming(table).empty()) markProductsChanged(storeId);
    auto f = db.transaction(
        [=](sqldb::SqlExec &ex) { return remapNamedItemIn(ex, localId, replyData, serverId, storeId, table, now); });
    co_return co_await f;
}

// A unit is in use as a product's primary or secondary unit.
void CatalogRepository::recountUnitProductCountsIn(sqldb::SqlExec &ex, int64_t storeId) {
    recountNamedProductCountsIn(ex, {"unit_id", "secondary_unit_id"}, storeId, "catalog_units");
}

QCoro::Task<void> CatalogRepository::recountUnitProductCounts(int64_t storeId) {
    std::vector<std::string> columns{"unit_id", "secondary_unit_id"};  // named: GCC 12 mishandles a braced list in co_await
    co_await recountNamedProductCounts(std::move(columns), storeId, "catalog_units");
}

QCoro::Task<void> CatalogRepository::recountBrandProductCounts(int64_t storeId) {
    std::vector<std::string> columns{"brand_id"};
    co_await recountNamedProductCounts(std::move(columns), storeId, "catalog_brands");
}

QCoro::Task<void> CatalogRepository::recountCategoryProductCounts(int64_t storeId) {
    std::vector<std::string> columns{"category_id"};
    co_await recountNamedProductCounts(std::move(columns), storeId, "catalog_categories");
}

QCoro::Task<void> CatalogRepository::recountTaxPackProductCounts(int64_t storeId) {
    std::vector<std::string> columns{"tax_pack_id"};
    co_await recountNamedProductCounts(std::move(columns), storeId, "catalog_taxes");
}
