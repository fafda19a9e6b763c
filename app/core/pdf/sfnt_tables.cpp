/*
 * Reads two facts from the raw bytes of a font file: which code points have a glyph, and the
 * weight class. SfntInfo::read() looks up the 'cmap' table, picks one Unicode subtable, collects
 * its codes as ranges and then sorts and merges them for the binary search in contains(). Reads go
 * through Reader, which checks bounds and gives 0 past the end, so a truncated file leads to
 * missing entries instead of stray memory access.
 */
#include "core/pdf/sfnt_tables.h"

#include <QFile>

#include <algorithm>
#include <cstdint>

namespace pdf {
namespace {

// Keeps a bare pointer into the byte array, which must outlive the reader and stay unchanged.
class Reader {
public:
    explicit Reader(const QByteArray &b) : p_(reinterpret_cast<const uint8_t *>(b.constData())), n_(size_t(b.size())) {}
    // Compares len with the bytes left, not at + len with the size, because that sum could wrap
    // around.
    bool has(size_t at, size_t len) const { return at <= n_ && len <= n_ - at; }
    uint16_t u16(size_t at) const { return has(at, 2) ? uint16_t((p_[at] << 8) | p_[at + 1]) : 0; }
    uint32_t u32(size_t at) const {
        return has(at, 4) ? (uint32_t(p_[at]) << 24) | (uint32_t(p_[at + 1]) << 16) | (uint32_t(p_[at + 2]) << 8) |
                                uint32_t(p_[at + 3])
                          : 0;
    }

private:
    const uint8_t *p_;
    size_t n_;
};

struct Table {
    size_t offset = 0, length = 0;
    bool found = false;
};

// The first record with the tag decides; if its span leaves the file, the table counts as not
// found.
Table findTable(const Reader &r, const char tag[4]) {
    const uint32_t want = (uint32_t(uint8_t(tag[0])) << 24) | (uint32_t(uint8_t(tag[1])) << 16) |
                          (uint32_t(uint8_t(tag[2])) << 8) | uint32_t(uint8_t(tag[3]));
    const int count = r.u16(4);
    for (int i = 0; i < count; ++i) {
        const size_t rec = 12 + size_t(i) * 16;
        if (r.u32(rec) != want) continue;
        Table t{r.u32(rec + 8), r.u32(rec + 12), true};
        if (!r.has(t.offset, t.length)) return {};
        return t;
    }
    return {};
}

// Compares with the last range alone, so starts must come in ascending order. After 65-70, adding
// 71-75 gives 65-75, while 80-90 opens a new range.
void addRange(std::vector<std::pair<char32_t, char32_t>> &out, char32_t a, char32_t b) {
    if (!out.empty() && out.back().second + 1 >= a) out.back().second = std::max(out.back().second, b);
    else out.emplace_back(a, b);
}

// Format 4: segments of 16-bit codes; a glyph of 0 is no glyph.
void readFormat4(const Reader &r, size_t at, std::vector<std::pair<char32_t, char32_t>> &out) {
    const int segs = r.u16(at + 6) / 2;
    // The extra 2 skips a padding word after the end codes: with 3 segments the arrays start at
    // 14, 22, 28 and 34.
    const size_t ends = at + 14, starts = ends + size_t(segs) * 2 + 2, deltas = starts + size_t(segs) * 2,
                 offsets = deltas + size_t(segs) * 2;
    for (int s = 0; s < segs; ++s) {
        const uint32_t start = r.u16(starts + size_t(s) * 2), end = r.u16(ends + size_t(s) * 2);
        const uint16_t delta = r.u16(deltas + size_t(s) * 2);
        const size_t rangeAt = offsets + size_t(s) * 2;
        const uint16_t rangeOffset = r.u16(rangeAt);
        for (uint32_t c = start; c <= end && c != 0xFFFF; ++c) {
            uint16_t glyph = 0;
            if (rangeOffset == 0) {
                // The sum wraps at 16 bits: code 0x41 with delta 0xFFC4 gives glyph 5.
                glyph = uint16_t(c + delta);
            } else {
                // The offset counts from the position of its own entry, not from the subtable's
                // start.
                const uint16_t g = r.u16(rangeAt + rangeOffset + (c - start) * 2);
                glyph = g ? uint16_t(g + delta) : 0;
            }
            if (glyph) addRange(out, c, c);
        }
    }
}

// Format 12: groups of 32-bit codes mapped to consecutive glyphs.
void readFormat12(const Reader &r, size_t at, std::vector<std::pair<char32_t, char32_t>> &out) {
    const uint32_t groups = r.u32(at + 12);
    // The bounds check also ends the loop when the stated group count exceeds the file.
    for (uint32_t g = 0; g < groups && r.has(at + 16 + size_t(g) * 12, 12); ++g) {
        const size_t rec = at + 16 + size_t(g) * 12;
        char32_t start = r.u32(rec), end = r.u32(rec + 4);
        if (r.u32(rec + 8) == 0) ++start;  // the group's first code maps to glyph 0
        if (start <= end && end <= 0x10FFFF) addRange(out, start, end);
    }
}

} // namespace

bool SfntInfo::contains(char32_t c) const {
    // Finds the first range starting after c, so the one before it is the sole candidate. With
    // 32-126 and 160-255, code 130 lands on 126 and fails.
    auto it = std::upper_bound(ranges.begin(), ranges.end(), c,
                               [](char32_t v, const std::pair<char32_t, char32_t> &range) { return v < range.first; });
    return it != ranges.begin() && c <= std::prev(it)->second;
}

SfntInfo SfntInfo::read(const QByteArray &file) {
    SfntInfo info;
    const Reader r(file);
    const Table cmap = findTable(r, "cmap");
    if (!cmap.found) return info;
    // The Unicode subtable that reaches furthest: full repertoire (3,10 or 0,4+) before BMP.
    size_t best = 0;
    int bestRank = 0;
    const int count = r.u16(cmap.offset + 2);
    for (int i = 0; i < count; ++i) {
        const size_t rec = cmap.offset + 4 + size_t(i) * 8;
        const int platform = r.u16(rec), encoding = r.u16(rec + 2);
        const size_t sub = cmap.offset + r.u32(rec + 4);
        const int format = r.u16(sub);
        const bool unicode = platform == 0 || (platform == 3 && (encoding == 1 || encoding == 10));
        if (!unicode || (format != 4 && format != 12)) continue;
        const int rank = format == 12 ? 2 : 1;
        // Strictly greater, so the first of equally ranked subtables is kept.
        if (rank > bestRank) {
            best = sub;
            bestRank = rank;
        }
    }
    if (!bestRank) return info;
    std::vector<std::pair<char32_t, char32_t>> raw;
    if (r.u16(best) == 12) readFormat12(r, best, raw);
    else readFormat4(r, best, raw);
    std::sort(raw.begin(), raw.end());
    for (const auto &range : raw) addRange(info.ranges, range.first, range.second);
    if (const Table os2 = findTable(r, "OS/2"); os2.found && os2.length >= 6) info.weight = r.u16(os2.offset + 4);
    info.valid = true;
    return info;
}

SfntInfo SfntInfo::readFile(const QString &path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return read(f.readAll());
}

} // namespace pdf
