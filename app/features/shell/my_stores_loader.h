#pragma once
// What the store list shows, without a screen: the local filter, the server's store pages
// (read in either reply shape), the merge of both, and the texts of a tile and the header.
#include "features/session/seller_store.h"

#include <QCoroTask>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class ApiClient;

class MyStoresLoader {
public:
    // Never more pages than this, whatever the server's last page says.
    static constexpr int kMaxPages = 20;

    // The server's stores for one search text, page by page.
    struct Fetched {
        std::vector<SellerStore> stores;      // in server order, pages appended
        std::optional<int64_t> total;         // the last page's `total`, else the count fetched
        int pagesRequested = 0;
        bool failed = false;                  // a page failed; the earlier pages stay
        std::string firstError;               // of the failed reply
        bool abandoned = false;               // the caller went away meanwhile
    };
    // What the list shows after a load.
    struct Outcome {
        std::vector<SellerStore> shown;
        int64_t total = 0;
        std::optional<std::string> error;     // only when nothing is shown
        // The merged list to save as the account's stores (empty search only).
        std::optional<std::vector<SellerStore>> saveAsAccountStores;
    };

    // The account's stores, in order, that match the search text (empty: all of them).
    static std::vector<SellerStore> localMatches(const std::vector<SellerStore> &stores, const std::string &query);

    // GET /api/desktop/stores for the trimmed text, pages 1.. while a next page exists and
    // at most kMaxPages. `stillWanted` is asked after every reply. Transport failures and
    // stores without an id reach the caller.
    static QCoro::Task<Fetched> fetch(ApiClient &api, std::string query, std::function<bool()> stillWanted);

    // Local stores first; a fetched store replaces the local one with its id in place, new
    // ones follow in server order.
    static std::vector<SellerStore> merge(const std::vector<SellerStore> &local,
                                          const std::vector<SellerStore> &fetched);

    // The list after a load of `query` whose local matches were `local`.
    static Outcome outcome(const std::string &query, const std::vector<SellerStore> &local, const Fetched &fetched);

    // The role with "_" as blanks, the trimmed city and address line; empty ones left out,
    // the rest joined with " · ".
    static std::string subtitle(const SellerStore &store);
    // The header's small text: "Loading…" while busy, else "<n> store(s)"; empty below 1.
    static std::string headerCount(bool busy, int64_t total);
    // The text of an empty body, with no error: "No store matches "<q>"" or the no-store text.
    static std::string emptyText(const std::string &query);
};
