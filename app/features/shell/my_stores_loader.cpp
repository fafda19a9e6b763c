/*
 * Combines stores already known with pages read from the server and works out what a list should
 * show. A caller filters its saved stores with localMatches(), awaits fetch(), then gives both
 * results to outcome(), which merges them and picks the stores, the total and the error. Nothing
 * is kept between calls; everything passes through arguments and results.
 */
#include "features/shell/my_stores_loader.h"

#include "data/api/desktop_store_api.h"
#include "features/session/store_list_reply.h"

#include <map>

std::vector<SellerStore> MyStoresLoader::localMatches(const std::vector<SellerStore> &stores,
                                                      const std::string &query) {
    std::vector<SellerStore> out;
    for (const SellerStore &s : stores)
        if (s.matchesQuery(query)) out.push_back(s);
    return out;
}

QCoro::Task<MyStoresLoader::Fetched> MyStoresLoader::fetch(ApiClient &api, std::string query,
                                                            std::function<bool()> stillWanted) {
    Fetched out;
    DesktopStoreApi stores(api);
    const std::string q = json_util::trim(query);
    int64_t lastPage = 1;
    for (int page = 1;; ++page) {
        ++out.pagesRequested;
        const ApiResponse reply = co_await stores.myStores(q, page);
        // The caller may have gone during the wait, so it is asked before the reply is read or
        // another page requested.
        if (stillWanted && !stillWanted()) {
            out.abandoned = true;
            co_return out;
        }
        if (!reply.ok || !reply.data) {
            out.failed = true;
            out.firstError = reply.firstError();
            break;
        }
        const std::optional<StoreListReply> list = readStoreListReply(*reply.data);
        if (list) out.stores.insert(out.stores.end(), list->stores.begin(), list->stores.end());
        // An unreadable reply, or one without a last page, counts as 1 and ends the loop. With a
        // last page of 3, pages 1 to 3 are requested, then 4 > 3 stops it.
        lastPage = list && list->lastPage ? *list->lastPage : 1;
        out.total = list && list->total ? *list->total : static_cast<int64_t>(out.stores.size());
        if (page + 1 > lastPage || page + 1 > kMaxPages) break;
    }
    co_return out;
}

std::vector<SellerStore> MyStoresLoader::merge(const std::vector<SellerStore> &local,
                                               const std::vector<SellerStore> &fetched) {
    std::vector<SellerStore> out;
    // Position in `out` by store id, so a repeated id overwrites its earlier place: local 5, 7 and
    // fetched 7, 9 give 5, 7 (fetched), 9.
    std::map<int64_t, size_t> at;
    const auto put = [&](const SellerStore &s) {
        if (auto it = at.find(s.id); it != at.end()) {
            out[it->second] = s;
        } else {
            at.emplace(s.id, out.size());
            out.push_back(s);
        }
    };
    for (const SellerStore &s : local) put(s);
    for (const SellerStore &s : fetched) put(s);
    return out;
}

MyStoresLoader::Outcome MyStoresLoader::outcome(const std::string &query, const std::vector<SellerStore> &local,
                                                const Fetched &fetched) {
    Outcome out;
    const std::string q = json_util::trim(query);
    const bool gotStores = !fetched.stores.empty();
    // With page 1 read and page 2 failed, the stores of page 1 are shown and no error is reported.
    if (fetched.failed && !gotStores && local.empty()) out.error = fetched.firstError;
    std::vector<SellerStore> merged = merge(local, fetched.stores);
    if (q.empty()) {
        out.shown = merged;
        // Counts the merged list, not the server's total, because saved stores the server did not
        // return are shown too.
        out.total = static_cast<int64_t>(out.shown.size());
        if (!merged.empty()) out.saveAsAccountStores = std::move(merged);
    } else if (gotStores) {
        // For a search the server's stores replace the local matches, which serve only when it
        // returned none.
        out.shown = fetched.stores;
        out.total = fetched.total.value_or(static_cast<int64_t>(fetched.stores.size()));
    } else {
        out.shown = local;
        out.total = static_cast<int64_t>(local.size());
    }
    if (!out.shown.empty()) out.error.reset();
    return out;
}

std::string MyStoresLoader::subtitle(const SellerStore &store) {
    std::string role = store.role;
    for (char &c : role)
        if (c == '_') c = ' ';
    std::string out;
    for (const std::string &part : {role, json_util::trim(store.city.value_or("")),
                                    json_util::trim(store.addressLine.value_or(""))}) {
        if (part.empty()) continue;
        if (!out.empty()) out += " \u00B7 ";
        out += part;
    }
    return out;
}

std::string MyStoresLoader::headerCount(bool busy, int64_t total) {
    if (total < 1) return {};
    if (busy) return "Loading\u2026";
    return std::to_string(total) + " store" + (total == 1 ? "" : "s");
}

std::string MyStoresLoader::emptyText(const std::string &query) {
    const std::string q = json_util::trim(query);
    if (!q.empty()) return "No store matches \"" + q + "\"";
    return "No seller stores on this account";
}
