#pragma once
// What the PDF code reads from a TrueType/OpenType file itself: which characters the face
// maps to a glyph (its 'cmap') and its weight class ('OS/2'). Plain data read from the
// file bytes, so any thread may ask it.
#include <QByteArray>
#include <QString>
#include <utility>
#include <vector>

namespace pdf {

struct SfntInfo {
    // Code point ranges, inclusive, sorted and apart, that map to a glyph other than 0.
    std::vector<std::pair<char32_t, char32_t>> ranges;
    int weight = 400;  // usWeightClass; 400 when the file has no OS/2 table
    bool valid = false;

    bool contains(char32_t c) const;
    // An unreadable file gives an info that is not valid and contains nothing.
    static SfntInfo read(const QByteArray &file);
    static SfntInfo readFile(const QString &path);
};

} // namespace pdf
