/*
 * Keeps lowercased copies of the product names and codes for the search. Both lookups answer with
 * positions in the list last given to rebuild, so a changed or reordered list needs a new rebuild
 * first. They compare the query as it comes: it must already be lowercase to match.
 */
#include "features/store/pos/pos_product_index.h"

namespace {
QString lowered(const std::optional<std::string> &s) { return s ? QString::fromStdString(*s).toLower() : QString(); }
} // namespace

void PosProductIndex::rebuild(const std::vector<LocalProduct> &products) {
    entries_.clear();
    entries_.reserve(products.size());
    firstByCode_.clear();
    firstByCode_.reserve(qsizetype(products.size() * 2));
    for (const LocalProduct &p : products) {
        const int at = int(entries_.size());
        entries_.push_back({QString::fromStdString(p.name).toLower(), lowered(p.sku), lowered(p.skuCustom)});
        // The earlier product keeps a code both carry, as a walk down the list would find.
        for (const QString *code : {&entries_.back().sku, &entries_.back().skuCustom})
            if (!code->isEmpty() && !firstByCode_.contains(*code)) firstByCode_.insert(*code, at);
    }
}

int PosProductIndex::exactCode(const QString &q) const { return firstByCode_.value(q, -1); }

// Hits come in list order and the walk stops at the limit. An empty query is contained in every
// text, so it yields the first products up to the limit.
std::vector<int> PosProductIndex::containing(const QString &q, int limit) const {
    std::vector<int> out;
    for (int i = 0; i < int(entries_.size()) && int(out.size()) < limit; ++i) {
        const Entry &e = entries_[i];
        if (e.name.contains(q) || e.sku.contains(q) || e.skuCustom.contains(q)) out.push_back(i);
    }
    return out;
}
