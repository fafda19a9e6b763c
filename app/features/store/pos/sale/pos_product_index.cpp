/*
 * Looks up the products of a sale screen by exact code, by id and by any part of the name or
 * codes. A product is addressed by a slot that does not move: loaded products come first,
 * quick-added ones follow in the order they were added. Two open-addressing tables lead from codes
 * and ids to slots, while lists of two- and three-unit grams narrow a text search before the real
 * texts are compared. Products are not taken out: a removed or replaced one is marked stale, its
 * table entries stay, and lookups skip it. Query texts must arrive already lowered, because only
 * the stored side is lowered here.
 */
#include "features/store/pos/sale/pos_product_index.h"

#include <algorithm>
#include <array>
#include <bit>
#include <limits>
#include <optional>
#include <string_view>

namespace {

// Marks a free table cell and, while the gram lists are built, a key that has no block yet. No
// product may therefore have this slot number.
constexpr uint32_t kEmpty = std::numeric_limits<uint32_t>::max();

// Spreads every input bit over the result, since the tables use only its low bits as the starting
// cell. Each step can be undone, so two different ids collide only after masking, never in the
// full 64 bits.
uint64_t mix(uint64_t h) {
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdULL;
    h ^= h >> 33;
    h *= 0xc4ceb9fe1a85ec53ULL;
    h ^= h >> 33;
    return h;
}

} // namespace

// Where each gram's list is kept. A large catalog keys every ASCII trigram and pair by
// its own units (a two-letter text then meets no stranger in its lists) and hashes the
// others; a smaller one hashes all of them into a few keys per product, so that a shop
// of a hundred products does not carry tables made for a million.
struct PosProductIndex::GramSpace {
    // Three units of 7 bits give 2^21 keys, and two units give 2^14, so each ASCII gram has a list
    // of its own.
    static constexpr uint32_t kTriExact = 1u << 21;  // 7 bits a unit
    static constexpr uint32_t kBiExact = 1u << 14;
    bool exact = false;
    // One key range is shared by all lists: hashed trigrams begin at triHashedBase, exact pairs at
    // biExactBase, hashed pairs at biHashedBase. With exact keys, the range from 0 to kTriExact
    // belongs to the ASCII trigrams.
    uint32_t triHashedBase = 0, triHashed = 0, biExactBase = 0, biHashedBase = 0, biHashed = 0, total = 0;

    GramSpace(size_t products, bool exactKeys) {
        exact = exactKeys;
        if (exact) {
            triHashedBase = kTriExact;
            triHashed = 1u << 18;
            biExactBase = triHashedBase + triHashed;
            biHashedBase = biExactBase + kBiExact;
            biHashed = 1u << 16;
        } else {
            // Hashed sizes must be powers of two, because tri() and bi() mask with size - 1. For
            // 1000 products, 4000 rounds up to 4096 trigram keys and 1000 to 1024 pair keys, 5120
            // in total; a hundred products get the minimum of 1024 + 256.
            triHashed = uint32_t(std::bit_ceil(std::clamp<size_t>(products * 4, 1024, kTriExact / 2)));
            biHashedBase = triHashed;
            biHashed = uint32_t(std::bit_ceil(std::clamp<size_t>(products, 256, 1u << 16)));
        }
        total = biHashedBase + biHashed;
    }
    uint32_t tri(char16_t a, char16_t b, char16_t c) const;
    uint32_t bi(char16_t a, char16_t b) const;
};

namespace {

bool isAscii(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

bool isAscii(QStringView s) {
    return std::all_of(s.begin(), s.end(), [](QChar c) { return c.unicode() < 0x80; });
}

QString utf16(std::string_view s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }

// Going through unsigned char keeps a byte above 0x7f from turning negative where char is signed.
char16_t lowerAscii(char c) {
    const auto u = static_cast<unsigned char>(c);
    return u >= 'A' && u <= 'Z' ? char16_t(u + 32) : char16_t(u);
}

// A stored text lowered as QString::toLower lowers it. ASCII text (nearly every name and
// code) is read in place, byte by byte; only other text is converted.
class Lowered {
public:
    // Holds only a view of ASCII bytes, so the product's text must outlive this object. Other text
    // is lowered once into text_, and size() then counts UTF-16 units instead of bytes.
    explicit Lowered(std::string_view s) : bytes_(s), ascii_(isAscii(s)) {
        if (!ascii_) text_ = utf16(s).toLower();
    }
    qsizetype size() const { return ascii_ ? qsizetype(bytes_.size()) : text_.size(); }
    char16_t operator[](qsizetype i) const { return ascii_ ? lowerAscii(bytes_[size_t(i)]) : text_[i].unicode(); }
    bool ascii() const { return ascii_; }
    QStringView view() const { return text_; }

private:
    std::string_view bytes_;
    bool ascii_;
    QString text_;
};

// Field 0 is sku and any other value is skuCustom; the same number is kept in the lowest bit of a
// code entry's tag.
std::string_view codeField(const LocalProduct &p, int field) { return (field ? p.skuCustom : p.sku).view(); }

// Both overloads yield the same number for the same unit, so a stored code read through Lowered
// and a typed QStringView hash alike. Without that, exactCode() would start probing at the wrong
// cell.
uint64_t unitValue(char16_t u) { return u; }
uint64_t unitValue(QChar u) { return u.unicode(); }

template <typename Units> uint64_t hashUnits(const Units &u, qsizetype n) {
    uint64_t h = 0xcbf29ce484222325ULL;
    for (qsizetype i = 0; i < n; ++i) h = (h ^ unitValue(u[i])) * 0x100000001b3ULL;
    // The length is mixed in as well as the units.
    return mix(h ^ uint64_t(n));
}

// The stored text, lowered, equals q.
bool loweredEquals(std::string_view stored, QStringView q) {
    if (isAscii(stored)) {
        // In ASCII one byte is one UTF-16 unit, so differing sizes already rule out a match.
        if (qsizetype(stored.size()) != q.size()) return false;
        for (size_t i = 0; i < stored.size(); ++i) {
            if (lowerAscii(stored[i]) != q[qsizetype(i)].unicode()) return false;
        }
        return true;
    }
    return utf16(stored).toLower() == q;
}

bool loweredEquals(std::string_view a, std::string_view b) {
    if (isAscii(a) && isAscii(b)) {
        return a.size() == b.size() &&
               std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return lowerAscii(x) == lowerAscii(y); });
    }
    return utf16(a).toLower() == utf16(b).toLower();
}

// The stored text, lowered, contains q (not empty).
bool loweredContains(std::string_view stored, QStringView q, bool qAscii) {
    if (stored.empty()) return false;
    if (isAscii(stored)) {
        if (!qAscii) return false;  // lowered ASCII holds no other unit
        const size_t n = stored.size(), m = size_t(q.size());
        if (m > n) return false;
        const char16_t first = q[0].unicode();
        // Only starts with room for the whole query are tried, which keeps stored[i + j] inside
        // the text: for 5 bytes and a query of 3, i runs from 0 to 2.
        for (size_t i = 0; i + m <= n; ++i) {
            if (lowerAscii(stored[i]) != first) continue;
            size_t j = 1;
            while (j < m && lowerAscii(stored[i + j]) == q[qsizetype(j)].unicode()) ++j;
            if (j == m) return true;
        }
        return false;
    }
    return utf16(stored).toLower().contains(q);
}

bool productContains(const LocalProduct &p, QStringView q, bool qAscii) {
    return loweredContains(p.name, q, qAscii) || loweredContains(p.sku.view(), q, qAscii) ||
           loweredContains(p.skuCustom.view(), q, qAscii);
}

} // namespace

uint32_t PosProductIndex::GramSpace::tri(char16_t a, char16_t b, char16_t c) const {
    // Packs the units side by side: 'a', 'b', 'c' (97, 98, 99) become 97 * 16384 + 98 * 128 + 99 =
    // 1601891, below kTriExact.
    if (exact && a < 0x80 && b < 0x80 && c < 0x80) return (uint32_t(a) << 14) | (uint32_t(b) << 7) | uint32_t(c);
    // Different grams may share a hashed key, so a list can hold products without the gram;
    // containing() compares the texts for this reason.
    return triHashedBase + uint32_t(mix((uint64_t(a) << 32) | (uint64_t(b) << 16) | c) & (triHashed - 1));
}

uint32_t PosProductIndex::GramSpace::bi(char16_t a, char16_t b) const {
    if (exact && a < 0x80 && b < 0x80) return biExactBase + ((uint32_t(a) << 7) | uint32_t(b));
    return biHashedBase + uint32_t(mix(0x9e3779b97f4a7c15ULL ^ ((uint64_t(a) << 16) | b)) & (biHashed - 1));
}

namespace {

// Letters and digits have a bit each; other units share the remaining 28 bits.
uint64_t unitBit(char16_t u) {
    // Letters take bits 0 to 25, digits 26 to 35, and the rest are hashed into 36 to 63. A set bit
    // in that last group shows only that some unit of the group occurs.
    if (u >= 'a' && u <= 'z') return uint64_t(1) << (u - 'a');
    if (u >= '0' && u <= '9') return uint64_t(1) << (26 + u - '0');
    return uint64_t(1) << (36 + (uint32_t(u) * 2654435761u >> 16) % 28);
}

// The distinct gram keys of a product's three texts, and the bits of its units.
void gramsOf(const PosProductIndex::GramSpace &space, const LocalProduct &p, std::vector<uint32_t> &keys,
             uint64_t &mask) {
    // The caller's vector is reused for each product, which saves an allocation per product.
    keys.clear();
    mask = 0;
    // Each text is cut up separately, so no gram spans the end of the name and the start of a
    // code.
    for (const std::string_view s : {std::string_view(p.name), p.sku.view(), p.skuCustom.view()}) {
        if (s.empty()) continue;
        const Lowered l(s);
        const qsizetype n = l.size();
        for (qsizetype i = 0; i < n; ++i) {
            const char16_t a = l[i];
            mask |= unitBit(a);
            if (i + 1 >= n) break;
            const char16_t b = l[i + 1];
            const bool hasNext = i + 2 < n;
            const char16_t c = hasNext ? l[i + 2] : 0;
            // For "abc" the keys are the trigram "abc" and the pair "bc". The pair "ab" is left
            // out, because a search for "ab" also reads every ASCII trigram that starts with it.
            if (hasNext) keys.push_back(space.tri(a, b, c));
            // Where no ASCII trigram starts with this pair, the pair itself is kept.
            if (!(hasNext && a < 0x80 && b < 0x80 && c < 0x80)) keys.push_back(space.bi(a, b));
        }
    }
    // Sorting and removing repeats puts a slot into a list only once, even where a gram recurs or
    // two grams hash to one key.
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
}

// The first element at or after `from` that is not below `value` (galloping: the
// candidates of a rare list step through a common one in few probes).
const uint16_t *gallop(const uint16_t *from, const uint16_t *end, uint16_t value) {
    if (from == end || *from >= value) return from;
    const size_t n = size_t(end - from);
    size_t lo = 0, step = 1;  // from[lo] is below value
    // The step doubles while the probed element is still too small. If the answer is at index 5 of
    // 10, indexes 1 and 3 are passed, 7 stops the loop, and the binary search covers 4 to 7.
    while (lo + step < n && from[lo + step] < value) {
        lo += step;
        step *= 2;
    }
    return std::lower_bound(from + lo + 1, from + std::min(lo + step + 1, n), value);
}

// A walk through one gram's list of blocks, in ascending slot order.
class Postings {
public:
    // An empty list leaves all three pointers equal, so done() is true at once and slot() must not
    // be called.
    Postings(const uint16_t *begin, const uint16_t *end) : end_(end), at_(begin), blockEnd_(begin) {
        if (begin != end) enter(begin);
    }
    bool done() const { return at_ == blockEnd_; }
    uint32_t slot() const { return high_ | *at_; }
    // Units the list takes: a measure of its length.
    size_t units() const { return size_t(end_ - at_); }
    void next() {
        // When a block is used up, the next one is entered right away, so done() is true only at
        // the end of the whole list.
        if (++at_ == blockEnd_ && blockEnd_ != end_) enter(blockEnd_);
    }
    // To the first slot not below `slot`; false when there is none.
    bool seek(uint32_t slot) {
        const uint32_t high = slot & 0xffff0000u;
        // Whole blocks are skipped by their high half, without reading their elements.
        while (high_ < high) {
            if (blockEnd_ == end_) {
                at_ = blockEnd_;
                return false;
            }
            enter(blockEnd_);
        }
        // The wanted block does not exist in this list, so the current position, in a later block,
        // is already the first slot beyond it.
        if (high_ > high) return true;
        at_ = gallop(at_, blockEnd_, uint16_t(slot));
        if (at_ != blockEnd_) return true;
        if (blockEnd_ == end_) return false;
        // All remaining slots of this block are too small, and the first slot of the next block is
        // larger because its high half is.
        enter(blockEnd_);
        return true;
    }

private:
    void enter(const uint16_t *block) {
        // A block is the high 16 bits of its slots, their number less one, then their low halves.
        // Slots 3, 7 and 65537 are stored as 0, 1, 3, 7, then 1, 0, 1. Storing the number less one
        // lets a full block of 65536 slots fit into 16 bits.
        high_ = uint32_t(block[0]) << 16;
        at_ = block + 2;
        blockEnd_ = at_ + size_t(block[1]) + 1;
    }
    const uint16_t *end_;
    const uint16_t *at_;
    const uint16_t *blockEnd_;
    uint32_t high_ = 0;
};

} // namespace

// These are defined here because the owned GramSpace is complete only in this file, and its
// std::unique_ptr needs the complete type to delete it.
PosProductIndex::PosProductIndex() = default;
PosProductIndex::~PosProductIndex() = default;
PosProductIndex::PosProductIndex(PosProductIndex &&) noexcept = default;
PosProductIndex &PosProductIndex::operator=(PosProductIndex &&) noexcept = default;

PosProductIndex::PosProductIndex(std::vector<LocalProduct> products, GramKeys keys) : loaded_(std::move(products)) {
    buildCodes();
    buildIds();
    buildGrams(keys);
}

int PosProductIndex::positionOfSlot(uint32_t slot) const {
    // Quick-added products are listed before the loaded ones, the newest first. With 2 of them and
    // 100 loaded, slot 101 is at position 0, slot 100 at 1 and slot 0 at 2. Stale products keep
    // their positions.
    const size_t f = front_.size();
    return slot < loaded_.size() ? int(f + slot) : int(f - 1 - (slot - loaded_.size()));
}

// ---- Codes ---------------------------------------------------------------------------

void PosProductIndex::buildCodes() {
    size_t codes = 0;
    for (const LocalProduct &p : loaded_) codes += !codeField(p, 0).empty() + !codeField(p, 1).empty();
    // At most three quarters full: probe runs stay short, at half the size of a table
    // kept half empty.
    codes_.assign(std::bit_ceil(std::max<size_t>(16, codes + codes / 3 + 1)), CodeEntry{kEmpty, 0});
    codeCount_ = 0;
    shadowed_.clear();
    // In list order, so an earlier product keeps a code a later one shares.
    for (uint32_t slot = 0; slot < loaded_.size(); ++slot) {
        insertCode(slot, 0, false);
        insertCode(slot, 1, false);
    }
}

// A code has one entry in the table, owned by one slot; any other slot with the same code goes
// into shadowed_. With replace the new slot becomes the owner, without it the present owner stays.
void PosProductIndex::insertCode(uint32_t slot, int field, bool replace) {
    const std::string_view code = codeField(atSlot(slot), field);
    if (code.empty()) return;
    // Growing comes before the mask is computed and always leaves free cells, without which the
    // probe loop might not end.
    if ((codeCount_ + 1) * 4 > codes_.size() * 3) growCodes();
    const Lowered l(code);
    const uint64_t h = hashUnits(l, l.size());
    // The upper bits of the hash are kept beside the slot so that most foreign codes are rejected
    // without reading their product. The lowest bit is given up to say which field holds the code.
    const uint32_t tag = (uint32_t(h >> 32) & ~1u) | uint32_t(field);
    const size_t mask = codes_.size() - 1;
    for (size_t at = h & mask;; at = (at + 1) & mask) {
        CodeEntry &e = codes_[at];
        if (e.slot == kEmpty) {
            e = CodeEntry{slot, tag};
            ++codeCount_;
            return;
        }
        if ((e.tag & ~1u) == (tag & ~1u) && loweredEquals(codeField(atSlot(e.slot), int(e.tag & 1u)), code)) {
            if (e.slot == slot) return;  // its other field holds the same code
            if (replace) {
                // The displaced slot is remembered, so the code still finds that product if the
                // new owner becomes stale.
                shadowed_.push_back(e.slot);
                e = CodeEntry{slot, tag};
            } else {
                shadowed_.push_back(slot);
            }
            return;
        }
    }
}

void PosProductIndex::growCodes() {
    std::vector<CodeEntry> old = std::move(codes_);
    codes_.assign(old.size() * 2, CodeEntry{kEmpty, 0});
    const size_t mask = codes_.size() - 1;
    for (const CodeEntry &e : old) {
        if (e.slot == kEmpty) continue;
        const Lowered l(codeField(atSlot(e.slot), int(e.tag & 1u)));
        // The tag lacks the hash's low bits, so the starting cell is worked out again from the
        // text. Entries already differ in code, so no comparison is needed.
        size_t at = hashUnits(l, l.size()) & mask;
        while (codes_[at].slot != kEmpty) at = (at + 1) & mask;
        codes_[at] = e;
    }
}

// Returns the list position of the product whose sku or skuCustom equals q, or -1. Probing stops
// at the first free cell; entries are never cleared singly, so a free cell proves the code absent.
int PosProductIndex::exactCode(QStringView q) const {
    if (q.isEmpty() || codes_.empty()) return -1;
    const uint64_t h = hashUnits(q, q.size());
    const uint32_t tag = uint32_t(h >> 32) & ~1u;
    const size_t mask = codes_.size() - 1;
    for (size_t at = h & mask;; at = (at + 1) & mask) {
        const CodeEntry &e = codes_[at];
        if (e.slot == kEmpty) return -1;
        if ((e.tag & ~1u) == tag && loweredEquals(codeField(atSlot(e.slot), int(e.tag & 1u)), q))
            return isStale(e.slot) ? shadowedCode(q) : positionOfSlot(e.slot);
    }
}

// Reached when a code's owner is stale. If slots 4 and 9 share a code and 4 is removed, 9 is found
// here; among several live ones the earliest in the list wins.
int PosProductIndex::shadowedCode(QStringView q) const {
    int first = -1;
    for (uint32_t slot : shadowed_) {
        if (isStale(slot)) continue;
        const LocalProduct &p = atSlot(slot);
        if (!loweredEquals(codeField(p, 0), q) && !loweredEquals(codeField(p, 1), q)) continue;
        const int at = positionOfSlot(slot);
        if (first < 0 || at < first) first = at;
    }
    return first;
}

// ---- Ids -----------------------------------------------------------------------------

void PosProductIndex::buildIds() {
    // At most half full: 100 products get 256 cells. If an id occurs twice in the loaded list, the
    // earlier slot keeps it.
    ids_.assign(std::bit_ceil(std::max<size_t>(16, loaded_.size() * 2)), kEmpty);
    idCount_ = 0;
    for (uint32_t slot = 0; slot < loaded_.size(); ++slot) insertId(slot);
}

void PosProductIndex::insertId(uint32_t slot, bool replace) {
    if ((idCount_ + 1) * 2 > ids_.size()) growIds();
    const int64_t id = atSlot(slot).id;
    const size_t mask = ids_.size() - 1;
    for (size_t at = mix(uint64_t(id)) & mask;; at = (at + 1) & mask) {
        if (ids_[at] == kEmpty) {
            ids_[at] = slot;
            ++idCount_;
            return;
        }
        if (atSlot(ids_[at]).id == id) {
            // After a quick add the id must lead to the new slot, since the older one is stale.
            if (replace) ids_[at] = slot;
            return;
        }
    }
}

// May return a stale slot, so callers check isStale() where that matters. The signed 64-bit result
// leaves room for -1 beside every slot number.
int64_t PosProductIndex::slotOfId(int64_t id) const {
    if (ids_.empty()) return -1;
    const size_t mask = ids_.size() - 1;
    for (size_t at = mix(uint64_t(id)) & mask;; at = (at + 1) & mask) {
        if (ids_[at] == kEmpty) return -1;
        if (atSlot(ids_[at]).id == id) return ids_[at];
    }
}

void PosProductIndex::markStale(uint32_t slot) {
    if (stale_.size() <= slot) stale_.resize(size(), 0);
    // Marking a slot again must not raise staleCount_ a second time.
    if (stale_[slot]) return;
    stale_[slot] = 1;
    ++staleCount_;
}

void PosProductIndex::growIds() {
    std::vector<uint32_t> old = std::move(ids_);
    ids_.assign(old.size() * 2, kEmpty);
    const size_t mask = ids_.size() - 1;
    for (uint32_t slot : old) {
        if (slot == kEmpty) continue;
        size_t at = mix(uint64_t(atSlot(slot).id)) & mask;
        while (ids_[at] != kEmpty) at = (at + 1) & mask;
        ids_[at] = slot;
    }
}

bool PosProductIndex::containsId(int64_t id) const {
    const int64_t slot = slotOfId(id);
    return slot >= 0 && !isStale(uint32_t(slot));
}

bool PosProductIndex::deductStock(int64_t id, double quantity) {
    // The id table yields a slot, and slots from loaded_.size() on are indexes into front_.
    const int64_t slot = slotOfId(id);
    if (slot < 0 || isStale(uint32_t(slot))) return false;
    const auto at = uint32_t(slot);
    LocalProduct &p = at < loaded_.size() ? loaded_[at] : front_[at - loaded_.size()];
    // Stock stops at zero: taking 5 from 3 leaves 0. No lookup depends on stock, so the tables
    // stay valid.
    p.stock = std::max(0.0, p.stock - quantity);
    return true;
}

// ---- Quick add -------------------------------------------------------------------------

void PosProductIndex::addToFront(LocalProduct product) {
    // An index made without products has no tables yet, and probing needs at least one free cell.
    if (ids_.empty()) buildIds();
    if (codes_.empty()) buildCodes();
    // Must be read before insertId() points the id at the new slot; otherwise the older entry
    // would stay live beside the new one.
    const int64_t older = slotOfId(product.id);
    front_.push_back(std::move(product));
    const auto slot = uint32_t(loaded_.size() + front_.size() - 1);
    if (older >= 0) markStale(uint32_t(older));
    // First in the list now: it takes over the codes it shares with any other product.
    insertCode(slot, 0, true);
    insertCode(slot, 1, true);
    insertId(slot, true);
}

void PosProductIndex::update(LocalProduct product) {
    const int64_t slot = slotOfId(product.id);
    if (slot >= 0 && !isStale(uint32_t(slot))) {
        const auto at = uint32_t(slot);
        LocalProduct &held = at < loaded_.size() ? loaded_[at] : front_[at - loaded_.size()];
        // The lookups key the name and the codes only.
        if (held.name == product.name && held.sku == product.sku && held.skuCustom == product.skuCustom) {
            // Replacing in place keeps the slot, and with it the product's position and all its
            // table entries.
            held = std::move(product);
            return;
        }
    }
    // With a changed name or code, the old entries would no longer match the text, so the product
    // gets a new slot at the top of the list. An unknown or removed id ends up here too.
    addToFront(std::move(product));
}

void PosProductIndex::remove(int64_t id) {
    const int64_t slot = slotOfId(id);
    // Nothing is erased, so the positions of the other products do not change. An unknown id is
    // ignored.
    if (slot >= 0) markStale(uint32_t(slot));
}

// ---- Texts -----------------------------------------------------------------------------

void PosProductIndex::buildGrams(GramKeys layout) {
    // By size, exact keys start at 524288 products, where four keys a product reach kTriExact.
    const bool exact =
        layout == GramKeys::exact || (layout == GramKeys::bySize && loaded_.size() * 4 >= GramSpace::kTriExact);
    const GramSpace space(loaded_.size(), exact);
    gramSpace_ = std::make_unique<GramSpace>(space);
    gramOffsets_.assign(size_t(space.total) + 1, 0);
    unitMasks_.assign(loaded_.size(), 0);
    std::vector<uint32_t> keys;
    keys.reserve(128);
    // Two passes, the grams worked out twice: cheaper than holding them all meanwhile.
    // Each list's units: one a slot, and two a block's head.
    std::vector<uint32_t> lastHigh(space.total, kEmpty);
    for (size_t slot = 0; slot < loaded_.size(); ++slot) {
        gramsOf(space, loaded_[slot], keys, unitMasks_[slot]);
        const auto high = uint32_t(slot >> 16);
        for (uint32_t k : keys) {
            // Counts are kept one place further on, so that the running sum below turns them into
            // start offsets: list k runs from gramOffsets_[k] to gramOffsets_[k + 1].
            gramOffsets_[k + 1] += 1;
            if (lastHigh[k] != high) {
                lastHigh[k] = high;
                gramOffsets_[k + 1] += 2;
            }
        }
    }
    lastHigh = {};
    for (size_t k = 0; k < space.total; ++k) gramOffsets_[k + 1] += gramOffsets_[k];
    gramBlocks_.assign(gramOffsets_.back(), 0);
    // Per key: where the next unit goes, and where its open block's head is.
    std::vector<uint32_t> fill(gramOffsets_.begin(), gramOffsets_.end() - 1);
    std::vector<uint32_t> head(space.total, kEmpty);
    uint64_t unused = 0;
    for (size_t slot = 0; slot < loaded_.size(); ++slot) {
        gramsOf(space, loaded_[slot], keys, unused);
        const auto high = uint16_t(slot >> 16);
        for (uint32_t k : keys) {
            // Slots come in ascending order, so a key's open block is finished once the high half
            // changes. This pass must open blocks exactly where the first counted them, or a list
            // would run into the next one.
            if (head[k] != kEmpty && gramBlocks_[head[k]] == high) {
                ++gramBlocks_[head[k] + 1];
            } else {
                head[k] = fill[k];
                gramBlocks_[fill[k]++] = high;
                // Zero stands for one slot; each further slot in the block raises it.
                gramBlocks_[fill[k]++] = 0;
            }
            gramBlocks_[fill[k]++] = uint16_t(slot);
        }
    }
}

// Returns the list positions of at most `limit` live products containing q, in list order. An
// empty query finds nothing.
std::vector<int> PosProductIndex::containing(QStringView q, int limit) const {
    std::vector<int> out;
    if (q.isEmpty() || limit <= 0) return out;
    const bool qAscii = isAscii(q);
    // Returns true when the limit is reached, not when a product matches. Every candidate passes
    // through here, so a stale product or a mere hash collision does not get into the result.
    const auto take = [&](uint32_t slot) {
        if (isStale(slot) || !productContains(atSlot(slot), q, qAscii)) return false;
        out.push_back(positionOfSlot(slot));
        return int(out.size()) >= limit;
    };
    // Quick-added products come first, the newest first; there are only a few.
    for (size_t k = front_.size(); k-- > 0;) {
        // The gram lists cover only loaded products, so these are compared one by one.
        if (take(uint32_t(loaded_.size() + k))) return out;
    }
    if (loaded_.empty() || !gramSpace_) return out;
    const GramSpace &space = *gramSpace_;
    const auto postings = [this](uint32_t key) {
        return Postings(gramBlocks_.data() + gramOffsets_[key], gramBlocks_.data() + gramOffsets_[key + 1]);
    };

    if (q.size() == 1) {
        const uint64_t bit = unitBit(q[0].unicode());
        // A single unit has no gram, so the masks are scanned; a product is read only if its bit
        // is set.
        for (size_t slot = 0; slot < unitMasks_.size(); ++slot) {
            if ((unitMasks_[slot] & bit) && take(uint32_t(slot))) return out;
        }
        return out;
    }

    if (q.size() == 2) {
        // The products holding the pair: every ASCII trigram it starts, and the pair's own
        // list; merged in slot order.
        const char16_t a = q[0].unicode(), b = q[1].unicode();
        std::vector<uint32_t> keys;
        if (a < 0x80 && b < 0x80) {
            // An ASCII pair followed by another ASCII unit was stored only under its trigram, so
            // all 128 possible third units are looked up. The pair's own list adds texts that end
            // with it or go on with a non-ASCII unit.
            for (char16_t c = 0; c < 0x80; ++c) keys.push_back(space.tri(a, b, c));
        }
        keys.push_back(space.bi(a, b));
        std::sort(keys.begin(), keys.end());
        keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
        std::vector<Postings> lists;
        for (uint32_t k : keys) {
            Postings p = postings(k);
            if (!p.done()) lists.push_back(p);
        }
        uint32_t last = kEmpty;
        while (!lists.empty()) {
            // Takes the smallest slot at the head of any list, which keeps the result in list
            // order.
            size_t best = 0;
            uint32_t slot = lists[0].slot();
            for (size_t i = 1; i < lists.size(); ++i) {
                const uint32_t s = lists[i].slot();
                if (s < slot) {
                    slot = s;
                    best = i;
                }
            }
            lists[best].next();
            if (lists[best].done()) lists.erase(lists.begin() + std::ptrdiff_t(best));
            // A product with "abc" and "abd" is in two lists searched for "ab". Equal slots come
            // out one after another, so remembering the last one is enough.
            if (slot == last) continue;
            last = slot;
            if (take(slot)) return out;
        }
        return out;
    }

    // Three units or more: the slots in every list of the text's trigrams, walked from
    // the shortest list.
    std::vector<uint32_t> keys;
    for (qsizetype i = 0; i + 2 < q.size(); ++i)
        keys.push_back(space.tri(q[i].unicode(), q[i + 1].unicode(), q[i + 2].unicode()));
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    std::vector<Postings> lists;
    for (uint32_t k : keys) {
        Postings p = postings(k);
        // A trigram without any product rules out every match.
        if (p.done()) return out;
        lists.push_back(p);
    }
    // Starting from the shortest list gives the fewest candidates, and the longer lists are only
    // stepped through with seek().
    std::sort(lists.begin(), lists.end(), [](const Postings &x, const Postings &y) { return x.units() < y.units(); });
    for (Postings &c = lists[0]; !c.done(); c.next()) {
        const uint32_t slot = c.slot();
        bool inAll = true;
        for (size_t i = 1; i < lists.size(); ++i) {
            // This list has no slot this far on, and later candidates are larger still, so the
            // search is over.
            if (!lists[i].seek(slot)) return out;
            if (lists[i].slot() != slot) {
                inAll = false;
                break;
            }
        }
        // Sharing all trigrams is not yet a match: "abcxbcd" has both "abc" and "bcd" but not
        // "abcd", so take() compares the text.
        if (inAll && take(slot)) return out;
    }
    return out;
}

size_t PosProductIndex::lookupBytes() const {
    // Counts reserved capacity, not just the used part; the products themselves and shadowed_ are
    // left out.
    return codes_.capacity() * sizeof(CodeEntry) + ids_.capacity() * sizeof(uint32_t) + stale_.capacity() +
           gramOffsets_.capacity() * sizeof(uint32_t) + gramBlocks_.capacity() * sizeof(uint16_t) +
           unitMasks_.capacity() * sizeof(uint64_t);
}
