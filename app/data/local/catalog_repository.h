#pragma once
// The local catalog store: every read and write of the catalog_* tables and
// label_templates. It keeps no state: every operation is static and reaches the one
// shared connection through AppDatabase, so a fresh CatalogRepository (or none at all)
// serves wherever one is needed.
#include "core/utils/json.h"
#include "data/local/local_product.h"
#include "data/local/named_item_field_exception.h"
#include "data/local/sql_database.h"

#include <QCoroTask>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class CatalogRepository {
public:
    // --- Reads ---------------------------------------------------------------------

    // Rows of catalog_units, catalog_brands, catalog_categories, catalog_taxes or
    // label_templates for the store, by name without regard to ASCII case. Any other
    // table name is an ArgumentError.
    static QCoro::Task<std::vector<Json>> tableRows(std::string table, int64_t storeId);

    // The store's products, most recently updated first. `search` (trimmed) matches name,
    // local name, both SKUs and the id written in decimal; "%" and "_" act as wildcards.
    // Starts the store's background SKU healing without waiting for it. Rows without a
    // usable id or store_id are left out rather than failing the list.
    // A store too large for one job is read a slice at a time, in the list's order; after
    // each slice but the last, `progress` (on the calling thread) is given the records read
    // so far and about how many the whole list holds.
    using ProductsProgress = std::function<void(const std::vector<LocalProduct> &soFar, size_t expected)>;
    static QCoro::Task<std::vector<LocalProduct>> products(int64_t storeId, bool includeArchived = false,
                                                           std::string search = {}, ProductsProgress progress = {});

    static QCoro::Task<CatalogCounts> counts(int64_t storeId);

    // Whether an order of the store names the product (such a product is archived, not deleted).
    static QCoro::Task<bool> productHasSales(int64_t storeId, int64_t productId);

    // The product row's stock (of the row a moved local id went to); none when there is
    // no such row.
    static QCoro::Task<std::optional<double>> productStock(int64_t productId, int64_t storeId);

    // --- Local edits ---------------------------------------------------------------

    // Writes one catalog_products row from an edit payload. On success the payload gets
    // `sku`, `sku_custom` and `id` (the new local id for a new product); on failure it
    // is left unchanged. A custom SKU used by another product of the store is a
    // StateError; a non-number where a number is read is a TypeError.
    static QCoro::Task<LocalProduct> saveProductLocal(std::shared_ptr<Json> payload, int64_t storeId);

    // Writes one row of a named-item table (units, brands and categories are checked
    // first with assertNamedItemUnique) and writes the row's id into the payload.
    static QCoro::Task<int64_t> saveNamedItemLocal(std::shared_ptr<Json> payload, int64_t storeId,
                                                   std::string table);

    // Required-field and duplicate checks of units, brands and categories; fails with
    // NamedItemFieldException. Other tables pass.
    static QCoro::Task<void> assertNamedItemUnique(Json payload, int64_t storeId, std::string table);

    // Gives the id it deleted (a moved item's server id, see followNamedItemMoveIn).
    static QCoro::Task<int64_t> deleteNamedItemLocal(int64_t id, int64_t storeId, std::string table);
    // Both give the id they wrote (a moved product's server id, see followProductMoveIn).
    static QCoro::Task<int64_t> archiveProductLocal(bool archived, int64_t productId, int64_t storeId);
    // The product and its variant rows, in one transaction.
    static QCoro::Task<int64_t> deleteProductLocal(int64_t productId, int64_t storeId);
    // The same writes inside a transaction body (worker thread), for a caller that queues
    // the change in that transaction too; each writes back into `payload` what its task
    // form writes back. The caller marks the store's products changed before it posts
    // the body.
    static LocalProduct saveProductIn(sqldb::SqlExec &ex, Json &payload, int64_t storeId);
    static int64_t saveNamedItemIn(sqldb::SqlExec &ex, Json &payload, int64_t storeId, const std::string &table);
    static int64_t deleteNamedItemIn(sqldb::SqlExec &ex, int64_t id, int64_t storeId, const std::string &table);
    static int64_t archiveProductIn(sqldb::SqlExec &ex, bool archived, int64_t productId, int64_t storeId);
    static int64_t deleteProductIn(sqldb::SqlExec &ex, int64_t productId, int64_t storeId);
    // Lowers the stock, never below 0.
    static QCoro::Task<void> deductStock(int64_t productId, int64_t storeId, double quantity);
    // The same inside a transaction body (worker thread); the caller marks the store's
    // products changed before it posts the body.
    static void deductStockIn(sqldb::SqlExec &ex, int64_t productId, int64_t storeId, double quantity);

    // Tax packs: the catalog change (the pack id with its rate and tax mode; a removal
    // leaves the product without tax), the packs' recount and the "tax_pack" outbox row
    // are one transaction.
    static QCoro::Task<void> applyTaxPack(bool applyAll, int64_t packId, std::vector<int64_t> productIds,
                                          int64_t storeId);
    static QCoro::Task<void> unassignTaxPack(int64_t packId, int64_t storeId, std::vector<int64_t> productIds = {},
                                             bool removeAll = false);
    static QCoro::Task<std::vector<LocalProduct>> productsUsingTaxPack(int64_t storeId, int64_t packId);
    // Queued for the store the request is made in; nothing local changes.
    static QCoro::Task<void> requestCustomTaxPack(std::string countryCode, std::string name, std::string reason,
                                                  std::string tradeCase, double rate, int64_t storeId);

    // --- SKU healing -----------------------------------------------------------------

    // Rewrites sku / sku_custom of the store's synced products to their normalised pair;
    // returns the number of rows changed.
    static QCoro::Task<int64_t> healSystemSkus(int64_t storeId);
    // Clears custom SKUs that are provisional local SKUs; returns the number of rows changed.
    static QCoro::Task<int64_t> healProvisionalSkuCustoms(int64_t storeId);
    // Both healings for the store, at most one run per store at a time; never fails.
    // Started by products(); public so that tests can drive it.
    // Skips both passes when no write reached the store's products since its last
    // completed run. After the store's first completed run on the connection, a run reads
    // only the rows inserted, or with codes or ids updated, since.
    static QCoro::Task<void> healSkusInBackground(int64_t storeId);
    static bool isSkuHealRunning(int64_t storeId);
    // How many healing runs have started their passes for the store in this process.
    static uint64_t skuHealsStarted(int64_t storeId);
    // How many product rows the store's background runs have read in this process.
    static uint64_t skuHealRowsChecked(int64_t storeId);
    // Every writer of catalog_products calls this for the store before it issues the
    // write, so that the next list read heals again; the writers of this library do.
    static void markProductsChanged(int64_t storeId);

    // --- Local changes ---------------------------------------------------------------

    // How many local writes reached the store's entity ("products", "units", "brands",
    // "categories", "taxes", "labels") in this process. Each local writer of this library
    // counts its write from inside its own job on the worker, so a page stored in a later
    // job sees every write made before it, whether or not its queue row exists yet.
    static uint64_t localChangesOf(int64_t storeId, const std::string &entity);
    static void noteLocalChange(int64_t storeId, const std::string &entity);

    // --- Products written, for a screen that holds a store's list ----------------------

    // The writers of catalog_products name the rows they wrote from inside their job on
    // the worker (the pull, saves, archive and delete, stock, a push's id move), so a
    // read posted after the mark was taken sees every write it counts.
    static void noteProductsWritten(int64_t storeId, const std::vector<int64_t> &ids);
    // Where the store's record stands; it moves with every noted write.
    static uint64_t productWritesMark(int64_t storeId);
    struct WrittenProducts {
        uint64_t mark = 0;  // where the record stood for this answer
        // More was written since the mark than the record keeps: read the whole list.
        bool all = false;
        std::vector<LocalProduct> products;  // written since the mark, archived ones included
        std::vector<int64_t> gone;           // written since the mark, no longer in the table
    };
    static QCoro::Task<WrittenProducts> productsWrittenSince(int64_t storeId, uint64_t mark);
    // While one lives, the writes this thread notes carry its tag (a sale's bill number),
    // so the screen that made that same change to its own copy can pass over them.
    class WriteTag {
    public:
        explicit WriteTag(std::string tag);
        ~WriteTag();
        WriteTag(const WriteTag &) = delete;
        WriteTag &operator=(const WriteTag &) = delete;

    private:
        std::string tag_;
        const std::string *outer_;
    };
    // Where the store's record stands, when every write noted after `mark` carries `tag`;
    // none when another write is among them or the record no longer reaches back to `mark`.
    static std::optional<uint64_t> markPastTagged(int64_t storeId, uint64_t mark, const std::string &tag);

    // --- Pulled pages ----------------------------------------------------------------

    // Writes one pulled page of "categories", "brands", "labels", "units", "taxes" or
    // "products" in one transaction, keeping the columns only this machine knows
    // (downloaded photo paths, the archived flag when the item lacks it). After a product
    // page, the photos are cached and the variant sets replaced, one product at a time;
    // their failures are swallowed. Any other entity is an ArgumentError.
    // `guard`, when given, runs first inside the page's transaction; what it throws stores
    // nothing of the page and reaches the caller. It may take items off the page (ones
    // whose local change still waits to be sent): those are left as they are here.
    using PageGuard = std::function<void(sqldb::SqlExec &, std::vector<Json> &items)>;
    static QCoro::Task<void> upsertEntity(std::string entity, int64_t storeId, std::vector<Json> items,
                                          PageGuard guard = nullptr);

    // sync_meta keys: "last_sync_at_<store>" and "sync_since_<store>_<entity>".
    static std::string lastSyncKey(int64_t storeId);
    static std::string sinceKey(int64_t storeId, std::string entity);

    // --- Remapping after a push --------------------------------------------------------

    // Moves a product made offline to its server id (its variant rows, photo folder,
    // the pending rows naming it and the lines of local sales follow), or, when the ids
    // are equal, takes over the server's SKUs. None when serverId < 1 or the row is missing.
    static QCoro::Task<std::optional<LocalProduct>> remapProductAfterSync(int64_t localId, int64_t serverId,
                                                                          std::optional<std::string> serverSku,
                                                                          std::optional<std::string> serverSkuCustom,
                                                                          int64_t storeId);
    // The same for a unit, brand, category, tax pack or label template: the row moves,
    // products (and child categories) referring to it follow, and so do the pending
    // outbox payloads that name it. Only reply keys that are columns of the table are
    // copied. Returns the server id, or none when serverId < 1 or the row is missing.
    // Any other table is an ArgumentError.
    static QCoro::Task<std::optional<int64_t>> remapNamedItemAfterSync(int64_t localId, Json replyData,
                                                                       int64_t serverId, int64_t storeId,
                                                                       std::string table);

    // Synchronous forms of the remaps for a transaction body (the push commits them with
    // the row's own bookkeeping). remapProductIn returns the stored row; the photo folder
    // of a moved product is the caller's to move after the commit.
    static std::optional<Json> remapProductIn(sqldb::SqlExec &ex, int64_t localId, int64_t serverId,
                                              const std::optional<std::string> &serverSku,
                                              const std::optional<std::string> &serverSkuCustom, int64_t storeId,
                                              const std::string &now);
    static std::optional<int64_t> remapNamedItemIn(sqldb::SqlExec &ex, int64_t localId, const Json &replyData,
                                                   int64_t serverId, int64_t storeId, const std::string &table,
                                                   const std::string &now);

    // A screen can still hold the local id of a product the push has moved meanwhile.
    // Each move is kept for the connection's lifetime; a write by a negative id whose
    // row is gone goes to the row it moved to (followed through later moves). Both run
    // inside a database job; followProductMoveIn gives `id` itself when nothing applies.
    static void recordProductMoveIn(sqldb::SqlExec &ex, int64_t storeId, int64_t localId, int64_t serverId);
    static int64_t followProductMoveIn(sqldb::SqlExec &ex, int64_t storeId, int64_t id);
    // A change made under a product's local id can reach the outbox after the push moved
    // the product: once `payload` is queued, what still names a moved id follows it, as
    // the move did for the rows queued before it.
    static void followProductMovesInQueuedIn(sqldb::SqlExec &ex, int64_t storeId, const Json &payload,
                                             const std::string &now);
    // As followProductMoveIn, for units, brands, categories, tax packs and label templates: a save,
    // check or delete by a local id whose row is gone reaches the row it moved to, and a
    // category's parent does too.
    static int64_t followNamedItemMoveIn(sqldb::SqlExec &ex, const std::string &table, int64_t storeId, int64_t id);
    // The ids a queued unit, brand, category, tax pack or label change names (`id`, and a
    // category's `parent_id`), followed to where the push moved them.
    static void followNamedItemMovesIn(sqldb::SqlExec &ex, const std::string &op, Json &payload, int64_t storeId);
    // A free local id for a new row of the table that no moved row had: a screen still
    // holding the moved row's local id must not reach the new one.
    static int64_t nextFreeNamedItemIdIn(sqldb::SqlExec &ex, const std::string &table);
    // Where the ids a screen has chosen went (each id given back itself when nothing applies).
    static QCoro::Task<std::vector<int64_t>> followNamedItemMoves(std::string table, std::vector<int64_t> ids,
                                                                 int64_t storeId);
    // Points the references of a product.upsert (its category, brand and units) or a
    // category.upsert (its parent) payload at the items they moved to; gives the keys it
    // changed with their new values. Other operations are left alone.
    static Json followNamedItemReferencesIn(sqldb::SqlExec &ex, int64_t storeId, const std::string &op, Json &payload);
    // Whether such a payload names a local (negative) id there: only then may it follow a move.
    static bool namesLocalNamedItem(const std::string &op, const Json &payload);

    // product_count of every unit / brand / category / tax pack of the store, from the
    // products naming it directly (unit_id or secondary_unit_id, brand_id, category_id,
    // tax_pack_id). Archived products count; a product counts once per unit.
    static QCoro::Task<void> recountUnitProductCounts(int64_t storeId);
    static QCoro::Task<void> recountBrandProductCounts(int64_t storeId);
    static QCoro::Task<void> recountCategoryProductCounts(int64_t storeId);
    static QCoro::Task<void> recountTaxPackProductCounts(int64_t storeId);
    static void recountUnitProductCountsIn(sqldb::SqlExec &ex, int64_t storeId);

private:
    // Only our own table names ever reach the SQL text.
    static bool isNamedItemTable(const std::string &table);
    static void requireNamedItemTable(const std::string &table);
};
