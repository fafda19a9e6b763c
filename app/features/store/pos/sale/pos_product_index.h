#pragma once
// The sale screen's products, held once, with the lookups a scanner and a typing cashier
// need at every keystroke on stores of a million products: a hash of the exact codes, a
// hash of the ids and an index of the short runs of letters in each product's lowered
// name and codes. The lookups keep positions only, never a second copy of the texts.
//
// List order is the loaded order with quick-added products in front of it, the newest
// first; every lookup answers in that order, as a walk down the list from the front would.
#include "data/local/local_product.h"

#include <QString>
#include <QStringView>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <vector>

class PosProductIndex {
public:
    PosProductIndex();
    ~PosProductIndex();
    PosProductIndex(PosProductIndex &&) noexcept;
    PosProductIndex &operator=(PosProductIndex &&) noexcept;
    PosProductIndex(const PosProductIndex &) = delete;
    PosProductIndex &operator=(const PosProductIndex &) = delete;

    // How the lists of the texts' short runs are keyed: as the catalog's size asks (by
    // their own letters from half a million products on, hashed below), or either way.
    enum class GramKeys { bySize, exact, hashed };
    // The store's products in list order; the lookups are built once, here.
    explicit PosProductIndex(std::vector<LocalProduct> products, GramKeys keys = GramKeys::bySize);
    // A product put in front of the list (quick add, or one saved or pulled since): found
    // at once by every lookup, and an older version of the same id no longer.
    void addToFront(LocalProduct product);
    // A newer version of a product (saved or pulled since): in the older one's place when
    // its name and codes are unchanged (a price or stock change), else as addToFront.
    void update(LocalProduct product);
    // The product of that id (archived or deleted since) is no longer found by a lookup.
    void remove(int64_t id);

    size_t size() const { return loaded_.size() + front_.size(); }
    bool empty() const { return size() == 0; }
    // The product at a position in list order.
    const LocalProduct &operator[](size_t at) const {
        return at < front_.size() ? front_[front_.size() - 1 - at] : loaded_[at - front_.size()];
    }
    const LocalProduct &front() const { return (*this)[0]; }
    bool containsId(int64_t id) const;
    // A sale's quantity taken off the product's stock (never below 0), as the local store
    // takes it; no lookup reads the stock, so nothing is rebuilt. False when not held.
    bool deductStock(int64_t id, double quantity);

    // The first product whose code or custom code equals q (lower case, compared with the
    // stored code lowered but untrimmed); -1 when none.
    int exactCode(QStringView q) const;
    // The positions, in list order, whose lowered name or either lowered code contains q
    // (lower case); at most `limit` of them.
    std::vector<int> containing(QStringView q, int limit) const;

    // Bytes the lookups take beside the products themselves.
    size_t lookupBytes() const;

    struct GramSpace;

    // Walks the list in order.
    class const_iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = LocalProduct;
        using difference_type = std::ptrdiff_t;
        using pointer = const LocalProduct *;
        using reference = const LocalProduct &;
        const_iterator() = default;
        const_iterator(const PosProductIndex *owner, size_t at) : owner_(owner), at_(at) {}
        reference operator*() const { return (*owner_)[at_]; }
        pointer operator->() const { return &(*owner_)[at_]; }
        const_iterator &operator++() {
            ++at_;
            return *this;
        }
        const_iterator operator++(int) {
            const_iterator was = *this;
            ++at_;
            return was;
        }
        bool operator==(const const_iterator &o) const { return at_ == o.at_; }

    private:
        const PosProductIndex *owner_ = nullptr;
        size_t at_ = 0;
    };
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, size()}; }

private:
    // A slot names a product where it is stored: the loaded ones first, then the
    // quick-added ones in the order they came.
    const LocalProduct &atSlot(uint32_t slot) const {
        return slot < loaded_.size() ? loaded_[slot] : front_[slot - loaded_.size()];
    }
    int positionOfSlot(uint32_t slot) const;

    void buildCodes();
    void buildIds();
    void buildGrams(GramKeys keys);
    void insertCode(uint32_t slot, int field, bool replace);
    // The first live product in list order, among the shadowed ones, holding code q; -1 when none.
    int shadowedCode(QStringView q) const;
    // The slot of the id's current version; -1 when none.
    int64_t slotOfId(int64_t id) const;
    // A slot whose product was replaced by a newer version or removed: the lookups pass it by.
    bool isStale(uint32_t slot) const { return staleCount_ != 0 && slot < stale_.size() && stale_[slot] != 0; }
    void markStale(uint32_t slot);
    void insertId(uint32_t slot, bool replace = false);
    void growCodes();
    void growIds();

    std::vector<LocalProduct> loaded_;
    std::vector<LocalProduct> front_;  // oldest first; the newest is first in list order

    // Open addressing; kEmpty marks a free entry. A code entry keeps the slot and, in its
    // tag, 31 bits of the code's hash and which field holds it (bit 0: the custom code).
    struct CodeEntry {
        uint32_t slot;
        uint32_t tag;
    };
    std::vector<CodeEntry> codes_;
    size_t codeCount_ = 0;
    // The slots that hold a code another slot took first (or took over since): where a
    // code's holder has gone stale, its next live holder is among these.
    std::vector<uint32_t> shadowed_;
    std::vector<uint32_t> ids_;
    size_t idCount_ = 0;
    // Per slot, once a product was replaced or removed: 1 for a stale one. The stale ones
    // stay in the list (walks by id meet the newer version first) but no lookup answers them.
    std::vector<uint8_t> stale_;
    size_t staleCount_ = 0;

    // Loaded products only: for each gram key the slots holding it, ascending (one array
    // of all lists, cut by offsets). Grams sharing a key only widen the candidates, which
    // every answer is checked against. Two-unit grams are kept only where no ASCII trigram
    // starts with them (at the end of a field or before a non-ASCII unit), so a two-letter
    // text is the union of at most 129 lists.
    // A list is a run of blocks, one for each 65,536 slots it has any in: the slots' high
    // half, the block's count less one, then the low halves; half the size of whole slots.
    std::unique_ptr<GramSpace> gramSpace_;
    std::vector<uint32_t> gramOffsets_;
    std::vector<uint16_t> gramBlocks_;
    // Per loaded product: which letters, digits and (hashed) other units it holds, for a
    // one-letter text.
    std::vector<uint64_t> unitMasks_;
};
