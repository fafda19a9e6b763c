#include "data/local/catalog_repository.h"

#include "core/utils/async.h"
#include "core/utils/errors.h"
#include "data/local/app_database.h"
#include "data/local/synced_record_repository.h"

#include <algorithm>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>

namespace {

// The most product rows one job of a list read steps through, and the most keys.
constexpr size_t kProductSlice = 2500;
constexpr size_t kKeySlice = 5000;
// The first slice of rows of a larger list is smaller: it is what the screen shows first.
constexpr size_t kFirstProductSlice = 1000;

// Rows that cannot be read as a product (no usable id or store_id) are left out, so
// one bad pulled row does not hide the whole catalog. Each row becomes its record as it
// is stepped: a large catalog is never held twice.
std::vector<LocalProduct> productsIn(sqldb::SqlExec &ex, const std::string &sql, const sqldb::Params &params,
                                     size_t expected = 0) {
    std::vector<LocalProduct> out;
    out.reserve(expected);
    ex.eachRow(sql, params, [&out](const sqldb::RowView &row) {
        try {
            out.push_back(LocalProduct::fromRow(row));
        } catch (const TypeError &) {
        }
    });
    return out;
}

// Per store, the ids of the products written lately, each with the record's count when
// it was noted. Touched on the worker and the UI thread.
struct ProductWriteJournal {
    static constexpr size_t kKept = 4096;
    struct Store {
        uint64_t mark = 0;
        uint64_t dropped = 0;  // marks up to this one are no longer kept
        std::deque<std::pair<uint64_t, int64_t>> ids;
        std::map<uint64_t, std::string> tags;  // the marks noted under a WriteTag
    };
    std::mutex mutex;
    std::map<int64_t, Store> stores;
};

ProductWriteJournal &productWriteJournal() {
    static ProductWriteJournal journal;
    return journal;
}

thread_local const std::string *productWriteTag = nullptr;

} // namespace

void CatalogRepository::noteProductsWritten(int64_t storeId, const std::vector<int64_t> &ids) {
    if (ids.empty()) return;
    auto &j = productWriteJournal();
    std::lock_guard lock(j.mutex);
    ProductWriteJournal::Store &store = j.stores[storeId];
    ++store.mark;
    for (int64_t id : ids) store.ids.emplace_back(store.mark, id);
    if (productWriteTag) store.tags.emplace(store.mark, *productWriteTag);
    while (store.ids.size() > ProductWriteJournal::kKept) {
        store.dropped = store.ids.front().first;
        store.ids.pop_front();
    }
    store.tags.erase(store.tags.begin(), store.tags.upper_bound(store.dropped));
}

CatalogRepository::WriteTag::WriteTag(std::string tag) : tag_(std::move(tag)), outer_(productWriteTag) {
    productWriteTag = &tag_;
}

CatalogRepository::WriteTag::~WriteTag() { productWriteTag = outer_; }

std::optional<uint64_t> CatalogRepository::markPastTagged(int64_t storeId, uint64_t mark, const std::string &tag) {
    auto &j = productWriteJournal();
    std::lock_guard lock(j.mutex);
    const auto it = j.stores.find(storeId);
    if (it == j.stores.end()) return std::nullopt;
    const ProductWriteJournal::Store &store = it->second;
    if (mark < store.dropped || mark > store.mark) return std::nullopt;
    for (uint64_t m = mark + 1; m <= store.mark; ++m) {
        const auto t = store.tags.find(m);
        if (t == store.tags.end() || t->second != tag) return std::nullopt;
    }
    return store.mark;
}

uint64_t CatalogRepository::productWritesMark(int64_t storeId) {
    auto &j = productWriteJournal();
    std::lock_guard lock(j.mutex);
    const auto it = j.stores.find(storeId);
    return it == j.stores.end() ? 0 : it->second.mark;
}

QCoro::Task<CatalogRepository::WrittenProducts> CatalogRepository::productsWrittenSince(int64_t storeId,
                                                                                       uint64_t mark) {
    auto &db = AppDatabase::instance();
    // The record is read in the job: every write posted before it has been noted by then.
    auto read = db.run([storeId, mark](sqldb::SqlExec &ex) {
        WrittenProducts out;
        std::vector<int64_t> ids;
        {
            auto &j = productWriteJournal();
            std::lock_guard lock(j.mutex);
            const ProductWriteJournal::Store &store = j.stores[storeId];
            out.mark = store.mark;
            // A mark ahead of the record's (another database was open before) counts as
            // everything.
            out.all = mark < store.dropped || mark > store.mark;
            if (out.all) return out;
            // Each id once, where it was written last.
            std::set<int64_t> seen;
            for (auto it = store.ids.rbegin(); it != store.ids.rend() && it->first > mark; ++it)
                if (seen.insert(it->second).second) ids.push_back(it->second);
            std::reverse(ids.begin(), ids.end());
        }
        std::set<int64_t> found;
        constexpr size_t kChunk = 500;
        for (size_t from = 0; from < ids.size(); from += kChunk) {
            const size_t n = std::min(kChunk, ids.size() - from);
            sqldb::Params params = sqldb::args(storeId);
            std::string marks;
            for (size_t i = 0; i < n; ++i) {
                params.emplace_back(ids[from + i]);
                marks += i ? ",?" : "?";
            }
            for (LocalProduct &p :
                 productsIn(ex, "SELECT * FROM catalog_products WHERE store_id = ? AND id IN (" + marks + ")", params)) {
                found.insert(p.id);
                out.products.push_back(std::move(p));
            }
        }
        for (int64_t id : ids)
            if (!found.count(id)) out.gone.push_back(id);
        // In the order written, the latest last.
        std::map<int64_t, size_t> order;
        for (size_t i = 0; i < ids.size(); ++i) order[ids[i]] = i;
        std::sort(out.products.begin(), out.products.end(),
                  [&order](const LocalProduct &a, const LocalProduct &b) { return order[a.id] < order[b.id]; });
        return out;
    });
    co_return co_await read;
}

bool CatalogRepository::isNamedItemTable(const std::string &table) {
    return table == "catalog_units" || table == "catalog_brands" || table == "catalog_categories" ||
           table == "catalog_taxes" || table == "label_templates";
}

void CatalogRepository::requireNamedItemTable(const std::string &table) {
    if (!isNamedItemTable(table)) throw ArgumentError("not a catalog item table: " + table);
}

QCoro::Task<std::vector<Json>> CatalogRepository::tableRows(std::string table, int64_t storeId) {
    requireNamedItemTable(table);
    auto &db = AppDatabase::instance();
    co_return co_await db.query("SELECT * FROM " + sqldb::quoteIdent(table) +
                                    " WHERE store_id = ? ORDER BY name COLLATE NOCASE ASC",
                                sqldb::args(storeId));
}

namespace {

// A product's place in the list as SQLite orders "IFNULL(updated_at, '') DESC, id DESC":
// a blob before every text, texts byte by byte from the highest, then the highest id.
struct ProductListKey {
    bool blob = false;
    std::string at;
    int64_t id = 0;
};

struct ProductKeySlice {
    std::optional<int64_t> last;     // the slice's highest id, when more rows follow
    std::vector<LocalProduct> whole;  // the whole list, when the store fits in a slice
};

} // namespace

QCoro::Task<std::vector<LocalProduct>> CatalogRepository::products(int64_t storeId, bool includeArchived,
                                                                   std::string search, ProductsProgress progress) {
    auto &db = AppDatabase::instance();

    const std::string term = json_util::trim(search);
    std::string where = "store_id = ?";
    if (!includeArchived) where += " AND IFNULL(archived, 0) = 0";
    sqldb::Params params = sqldb::args(storeId);
    if (!term.empty()) {
        where += " AND (name LIKE ? OR name_local LIKE ? OR sku LIKE ? OR IFNULL(sku_custom, '') LIKE ?"
                 " OR CAST(id AS TEXT) LIKE ?)";
        const std::string pattern = "%" + term + "%";
        for (int i = 0; i < 5; ++i) params.emplace_back(pattern);
    }
    // Rows become records on the worker, so a large catalog does not stall the UI thread.
    // A store that fits in a slice is read in one job. A larger one is read a slice of
    // rows per job, so a sale waits behind one slice at most: first the list's keys in id
    // order, then, put in the list's order, the rows.
    auto keys = std::make_shared<std::vector<ProductListKey>>();
    std::optional<int64_t> after;
    for (bool first = true;; first = false) {
        auto slice = db.run([keys, where, params, storeId, after](sqldb::SqlExec &ex) {
            ProductKeySlice out;
            const std::string from = after ? " AND id > ?" : "";
            sqldb::Params boundArgs = sqldb::args(storeId);
            if (after) boundArgs.emplace_back(*after);
            boundArgs.emplace_back(int64_t(kKeySlice) - 1);
            const Json bound = ex.queryFirst(
                "SELECT id FROM catalog_products WHERE store_id = ?" + from + " ORDER BY id LIMIT 1 OFFSET ?", boundArgs);
            out.last = json_util::asInt(json_util::get(bound, "id"));
            if (!after && !out.last) {
                out.whole = productsIn(ex,
                                       "SELECT * FROM catalog_products WHERE " + where +
                                           " ORDER BY IFNULL(updated_at, '') DESC, id DESC",
                                       params);
                return out;
            }
            sqldb::Params args = params;
            if (after) args.emplace_back(*after);
            if (out.last) args.emplace_back(*out.last);
            ex.eachRow("SELECT id, IFNULL(updated_at, '') AS k FROM catalog_products WHERE " + where + from +
                           (out.last ? " AND id <= ?" : ""),
                       args, [&keys](const sqldb::RowView &row) {
                           using Type = sqldb::RowView::Type;
                           const Type idType = row.type(0);
                           std::optional<int64_t> id;
                           if (idType == Type::integer) id = row.integer(0);
                           else if (idType != Type::null) id = json_util::asInt(row.value(0));
                           if (!id) return;
                           ProductListKey k;
                           k.id = *id;
                           const Type at = row.type(1);
                           k.blob = at == Type::blob;
                           if (at == Type::text || k.blob) k.at = std::string(row.text(1));
                           keys->push_back(std::move(k));
                       });
            return out;
        });
        // Healing starts once the list's own first read is queued, so the list never
        // waits for it (a larger list takes turns with it).
        if (first) async::detached(healSkusInBackground(storeId));
        ProductKeySlice read = co_await sqldb::taken(std::move(slice));
        if (first && !read.last && keys->empty()) co_return std::move(read.whole);
        if (!read.last) break;
        after = read.last;
    }
    auto ordered = db.run([keys](sqldb::SqlExec &) {
        std::sort(keys->begin(), keys->end(), [](const ProductListKey &a, const ProductListKey &b) {
            if (a.blob != b.blob) return a.blob;
            if (const int c = a.at.compare(b.at); c != 0) return c > 0;
            return a.id > b.id;
        });
        std::vector<int64_t> ids;
        ids.reserve(keys->size());
        for (const ProductListKey &k : *keys) ids.push_back(k.id);
        keys->clear();
        keys->shrink_to_fit();
        return ids;
    });
    const std::vector<int64_t> ids = co_await sqldb::taken(std::move(ordered));
    auto out = std::make_shared<std::vector<LocalProduct>>();
    out->reserve(ids.size());
    for (size_t start = 0; start < ids.size();) {
        const size_t end = std::min(ids.size(), start + (start == 0 ? kFirstProductSlice : kProductSlice));
        Json slice = Json::array();
        for (size_t k = start; k < end; ++k) slice.push_back(ids[k]);
        start = end;
        auto read = db.run([out, storeId, slice = std::move(slice)](sqldb::SqlExec &ex) {
            // A row changed or gone since its key was read is taken as it is now. The ids
            // drive the loop, so the rows come in the slice's order; should the engine give
            // another, they are put in it.
            std::vector<LocalProduct> got = productsIn(ex,
                                                       "SELECT p.* FROM json_each(?) AS j CROSS JOIN catalog_products "
                                                       "AS p ON p.id = j.value WHERE p.store_id = ?",
                                                       sqldb::args(slice.dump(), storeId), slice.size());
            std::vector<int64_t> wanted;
            wanted.reserve(slice.size());
            for (const Json &id : slice) wanted.push_back(id.get<int64_t>());
            size_t at = 0;
            bool inOrder = true;
            for (const LocalProduct &p : got) {
                while (at < wanted.size() && wanted[at] != p.id) ++at;
                if (at++ == wanted.size()) {
                    inOrder = false;
                    break;
                }
            }
            if (inOrder) {
                for (LocalProduct &p : got) out->push_back(std::move(p));
                return;
            }
            std::unordered_map<int64_t, size_t> byId;
            byId.reserve(got.size());
            for (size_t i = 0; i < got.size(); ++i) byId.emplace(got[i].id, i);
            for (int64_t id : wanted)
                if (auto it = byId.find(id); it != byId.end()) out->push_back(std::move(got[it->second]));
        });
        co_await read;
        if (progress && start < ids.size()) progress(*out, ids.size());
    }
    co_return std::move(*out);
}

QCoro::Task<CatalogCounts> CatalogRepository::counts(int64_t storeId) {
    auto &db = AppDatabase::instance();
    // The three counts in one job: one trip to the worker.
    auto job = db.run([storeId](sqldb::SqlExec &ex) {
        CatalogCounts out;
        int64_t *targets[] = {&out.products, &out.categories, &out.brands};
        const char *tables[] = {"catalog_products", "catalog_categories", "catalog_brands"};
        for (int i = 0; i < 3; ++i) {
            const std::string sql = std::string("SELECT COUNT(*) AS c FROM ") + tables[i] + " WHERE store_id = ?";
            const Json row = ex.queryFirst(sql, sqldb::args(storeId));
            *targets[i] = json_util::asInt(json_util::get(row, "c")).value_or(0);
        }
        return out;
    });
    co_return co_await job;
}

QCoro::Task<bool> CatalogRepository::productHasSales(int64_t storeId, int64_t productId) {
    if (productId == 0) co_return false;
    // On the worker, and only the orders whose text holds the id's digits (every way a
    // line can name it does) are read as records.
    auto job = AppDatabase::instance().run([storeId, productId](sqldb::SqlExec &ex) {
        bool found = false;
        ex.each("SELECT payload FROM synced_records WHERE entity = 'orders' AND store_id = ? AND "
                "instr(payload, ?) > 0 ORDER BY id DESC",
                sqldb::args(storeId, std::to_string(productId)), [&found, productId](Json &row) {
                    if (found) return;
                    const Json &text = json_util::get(row, "payload");
                    if (!text.is_string() || text.get<std::string>().empty()) return;
                    const Json order = json_util::parseLenient(text.get<std::string>());
                    if (order.is_discarded() || !order.is_object()) return;
                    const Json &items = json_util::get(order, "items");
                    if (!items.is_array()) return;
                    for (const auto &item : items) {
                        if (!item.is_object()) continue;
                        if (json_util::asIntLoose(json_util::get(item, "product_id")) == productId) found = true;
                    }
                });
        return found;
    });
    co_return co_await job;
}

QCoro::Task<std::optional<double>> CatalogRepository::productStock(int64_t productId, int64_t storeId) {
    auto job = AppDatabase::instance().run([productId, storeId](sqldb::SqlExec &ex) -> std::optional<double> {
        const int64_t id = followProductMoveIn(ex, storeId, productId);
        const Json row = ex.queryFirst("SELECT stock FROM catalog_products WHERE store_id = ? AND id = ? LIMIT 1",
                                       sqldb::args(storeId, id));
        if (row.is_null()) return std::nullopt;
        return json_util::asDouble(json_util::get(row, "stock")).value_or(0.0);
    });
    co_return co_await job;
}

QCoro::Task<std::vector<LocalProduct>> CatalogRepository::productsUsingTaxPack(int64_t storeId, int64_t packId) {
    auto &db = AppDatabase::instance();
    auto read = db.run([storeId, packId](sqldb::SqlExec &ex) {
        return productsIn(ex,
                          "SELECT * FROM catalog_products WHERE store_id = ? AND tax_pack_id = ? "
                          "ORDER BY name COLLATE NOCASE ASC",
                          sqldb::args(storeId, packId));
    });
    co_return co_await sqldb::taken(std::move(read));
}
