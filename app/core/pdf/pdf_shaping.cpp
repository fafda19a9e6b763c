/*
 * Splits text into stretches that the run's own font shows and stretches that need a shipped face,
 * and turns the latter into filled glyph outlines. pieceText decodes the text into code points,
 * gives each a group, and makes one piece of each stretch of equal group, measured in the font or
 * shaped by shapeText. Opened font files, shaped texts and outlines live in one registry behind a
 * mutex that is not recursive. The lock is therefore held for lookups and stores but released
 * while Qt lays out text, because shaping locks again for each glyph's outline. Setting another
 * folder empties all three stores.
 */
#include "core/pdf/pdf_shaping.h"

#include "core/pdf/pdf_fonts.h"
#include "core/pdf/sfnt_tables.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGlyphRun>
#include <QGuiApplication>
#include <QHash>
#include <QPainterPath>
#include <QRawFont>
#include <QTextBoundaryFinder>
#include <QTextLayout>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <mutex>
#include <optional>

namespace pdf {
namespace {

// Shaping is done at this many pixels to the em, so positions and outlines come out in
// 1/1000 of the text size and scale to any size.
constexpr int kUnitsPerEm = 1000;
// The most shaped texts and glyph outlines kept; past it the store starts again.
constexpr qsizetype kMaxKept = 20000;

// The rows stand in the order of ScriptFace, because a face's enum value is the index here. A new
// face needs its row at the same position; a row left out would still compile and leave null file
// names at the end.
constexpr std::array<script_faces::Files, kScriptFaceCount> kFiles = {{
    {"NotoSans-Regular.ttf", "NotoSans-Bold.ttf"},
    {"NotoSansDevanagari-Regular.ttf", "NotoSansDevanagari-Bold.ttf"},
    {"NotoSansBengali-Regular.ttf", "NotoSansBengali-Bold.ttf"},
    {"NotoSansGujarati-Regular.ttf", "NotoSansGujarati-Bold.ttf"},
    {"NotoSansGurmukhi-Regular.ttf", "NotoSansGurmukhi-Bold.ttf"},
    {"NotoSansTamil-Regular.ttf", "NotoSansTamil-Bold.ttf"},
    {"NotoSansTelugu-Regular.ttf", "NotoSansTelugu-Bold.ttf"},
    {"NotoSansKannada-Regular.ttf", "NotoSansKannada-Bold.ttf"},
    {"NotoSansMalayalam-Regular.ttf", "NotoSansMalayalam-Bold.ttf"},
    {"NotoSansOriya-Regular.ttf", "NotoSansOriya-Bold.ttf"},
    {"NotoNaskhArabic-Regular.ttf", "NotoNaskhArabic-Bold.ttf"},
    {"NotoSansSymbols-Regular.ttf", "NotoSansSymbols-Bold.ttf"},
}};

// One file of a face, read the first time a text needs it.
struct Slot {
    // Set at the first attempt whether or not it succeeds, so a missing file is not looked for
    // again at each character. Only setFolder clears it.
    bool tried = false;
    bool usable = false;  // found, readable and registered with Qt's font database
    // Answers whether the file has a character, without asking Qt.
    SfntInfo info;
    QString family;
    // Qt's handle for the registered file, kept so that setFolder can unregister it; -1 while
    // nothing is registered.
    int fontId = -1;
};

// The mutex guards all the other members. Functions whose names end in `Locked` expect the caller
// to hold it and must not take it themselves.
struct Registry {
    std::mutex mutex;
    std::optional<QString> folder;
    // Indexed by face, then 0 for the regular file and 1 for the bold one.
    std::array<std::array<Slot, 2>, kScriptFaceCount> files_;
    // Shaped texts by face, weight and text; outlines by face, weight and glyph.
    QHash<QString, std::shared_ptr<const ShapedText>> shaped;
    // A glyph index means something only within one font file, hence the face and weight in the
    // key.
    std::map<std::tuple<int, bool, unsigned>, std::shared_ptr<const GlyphOutline>> outlines;
};

// The registry is built at the first call and its slots never move, so a Slot pointer stays valid
// after the lock is released; setFolder resets the slots in place.
Registry &registry() {
    static Registry r;
    return r;
}

// The default is worked out at each call and not stored, so `folder` stays empty until setFolder
// gives it a value.
QString folderLocked(Registry &r) {
    if (r.folder) return *r.folder;
    return QCoreApplication::applicationDirPath() + QStringLiteral("/data/assets/fonts");
}

// Qt's font database needs the GUI application; without one nothing is shaped.
bool guiRunning() { return qobject_cast<QGuiApplication *>(QCoreApplication::instance()) != nullptr; }

// Reads and registers the file at the first ask; later asks return the slot as that attempt left
// it. Each early return leaves `usable` false, which is how callers learn of a failure.
const Slot &slotLocked(Registry &r, ScriptFace face, bool bold) {
    Slot &s = r.files_[size_t(face)][bold ? 1 : 0];
    if (s.tried) return s;
    s.tried = true;
    const script_faces::Files f = kFiles[size_t(face)];
    const QString path = folderLocked(r) + '/' + QString::fromLatin1(bold ? f.bold : f.regular);
    if (!QFileInfo(path).isFile()) return s;
    s.info = SfntInfo::readFile(path);
    if (!s.info.valid || !guiRunning()) return s;
    s.fontId = QFontDatabase::addApplicationFont(path);
    const QStringList families = s.fontId >= 0 ? QFontDatabase::applicationFontFamilies(s.fontId) : QStringList{};
    if (families.isEmpty()) return s;
    s.family = families.front();
    s.usable = true;
    return s;
}

// The slot a weight of a face is shaped in: the bold file, or the regular one when the
// bold file is missing; none when neither can be used.
const Slot *usableSlot(ScriptFace face, bool bold) {
    Registry &r = registry();
    std::lock_guard lock(r.mutex);
    if (bold) {
        // The regular file is opened only when the bold one was not asked for or cannot be used.
        const Slot &b = slotLocked(r, face, true);
        if (b.usable) return &b;
    }
    const Slot &s = slotLocked(r, face, false);
    return s.usable ? &s : nullptr;
}

// Merging is off so that Qt does not borrow glyphs from another font: their indexes would be
// stored as outlines of this face. Hinting is off because the outlines are scaled from 1000 pixels
// to the text size, where a fit to that pixel grid means nothing.
QFont fontOf(const Slot &s, bool bold) {
    QFont f(s.family);
    f.setWeight(bold ? QFont::Bold : QFont::Normal);
    f.setStyleStrategy(QFont::StyleStrategy(QFont::NoFontMerging | QFont::ForceOutline));
    f.setHintingPreference(QFont::PreferNoHinting);
    f.setKerning(true);
    return f;
}

// ---- outlines ----

// Whole units (1/1000 em, a hundredth of a point at 10 pt): the shortest numbers to write.
double unitRound(double v) { return std::round(v); }

// QPainterPath has no element for closing a contour, so a Close is added before each Move that
// follows an open contour and once at the end. Move, Line, Line, Move, Line, Line thus becomes
// Move, LineTo, LineTo, Close, Move, LineTo, LineTo, Close.
GlyphOutline outlineOf(const QPainterPath &path) {
    GlyphOutline out;
    out.ops.reserve(size_t(path.elementCount()));
    bool open = false;
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        PathOp op;
        switch (e.type) {
        case QPainterPath::MoveToElement:
            if (open) out.ops.push_back({PathOp::Close});
            op.kind = PathOp::Move;
            op.x1 = unitRound(e.x), op.y1 = unitRound(e.y);
            open = true;
            break;
        case QPainterPath::LineToElement:
            op.kind = PathOp::LineTo;
            op.x1 = unitRound(e.x), op.y1 = unitRound(e.y);
            break;
        case QPainterPath::CurveToElement: {
            // A cubic takes three elements: its first control point here, then the second control
            // point and the end. One cut short is dropped rather than read past the end.
            if (i + 2 >= path.elementCount()) continue;
            const QPainterPath::Element c2 = path.elementAt(i + 1), end = path.elementAt(i + 2);
            op.kind = PathOp::CurveTo;
            op.x1 = unitRound(e.x), op.y1 = unitRound(e.y);
            op.x2 = unitRound(c2.x), op.y2 = unitRound(c2.y);
            op.x3 = unitRound(end.x), op.y3 = unitRound(end.y);
            i += 2;
            break;
        }
        default: continue;
        }
        out.ops.push_back(op);
    }
    if (open) out.ops.push_back({PathOp::Close});
    return out;
}

// A box of the missing-glyph kind, for when no face is there to give its own.
std::shared_ptr<const GlyphOutline> drawnBox() {
    static const std::shared_ptr<const GlyphOutline> box = [] {
        auto g = std::make_shared<GlyphOutline>();
        auto rect = [&](double x0, double y0, double x1, double y1, bool reverse) {
            const double xs[4] = {x0, x1, x1, x0}, ys[4] = {y0, y0, y1, y1};
            for (int k = 0; k < 4; ++k) {
                const int i = reverse ? 3 - k : k;
                g->ops.push_back({k == 0 ? PathOp::Move : PathOp::LineTo, xs[i], ys[i]});
            }
            g->ops.push_back({PathOp::Close});
        };
        // The inner rectangle runs the opposite way to the outer one, so under the nonzero rule
        // their windings cancel and a frame 60 units thick remains.
        rect(60, -700, 540, 0, false);
        rect(120, -640, 480, -60, true);
        return g;
    }();
    return box;
}

// Draws one box per grapheme cluster, so a letter and the combining mark on it count once. Three
// clusters give boxes at 0, 600 and 1200 and an advance of 1800. Empty text gives no glyphs and no
// advance.
std::shared_ptr<ShapedText> boxes(const QString &text) {
    auto out = std::make_shared<ShapedText>();
    QTextBoundaryFinder clusters(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    while (clusters.toNextBoundary() > 0) ++count;
    for (int i = 0; i < count; ++i) out->glyphs.push_back({drawnBox(), double(i) * 600, 0, 0});
    out->advance = double(count) * 600;
    out->inkTop = count ? -700 : 0;
    return out;
}

// The lock is released while Qt builds the path, so two threads may both build the same outline;
// the store keeps the first and each caller gets an equal one.
std::shared_ptr<const GlyphOutline> glyphOutline(ScriptFace face, bool bold, const QRawFont &font, unsigned index) {
    Registry &r = registry();
    const auto key = std::make_tuple(int(face), bold, index);
    {
        std::lock_guard lock(r.mutex);
        if (auto it = r.outlines.find(key); it != r.outlines.end()) return it->second;
    }
    auto outline = std::make_shared<const GlyphOutline>(outlineOf(font.pathForGlyph(index)));
    std::lock_guard lock(r.mutex);
    // The count is checked before inserting, so the store can reach 20001 entries before the next
    // new one empties it. Outlines in use survive, since shaped texts share ownership of them.
    if (qsizetype(r.outlines.size()) > kMaxKept) r.outlines.clear();
    r.outlines.emplace(key, outline);
    return outline;
}

// Lays the text out as a single line and copies each glyph's place relative to the line's left end
// and baseline. The caller must not hold the registry's mutex, because glyphOutline takes it.
std::shared_ptr<ShapedText> shapeWithQt(const Slot &slot, ScriptFace face, bool bold, const QString &text) {
    QFont f = fontOf(slot, bold);
    f.setPixelSize(kUnitsPerEm);
    QTextLayout layout(text, f);
    QTextOption option;
    option.setUseDesignMetrics(true);
    option.setWrapMode(QTextOption::NoWrap);
    // Without AlignAbsolute, left would mean the right edge for right-to-left text, and the glyphs
    // would sit at the far end of the very wide line.
    option.setAlignment(Qt::AlignLeft | Qt::AlignAbsolute);
    const bool rtl = face == ScriptFace::Arabic;
    option.setTextDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);
    layout.setTextOption(option);
    layout.setCacheEnabled(false);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    // Only one line is created, so text that broke onto a second would be lost; this width leaves
    // room for 10,000 ems.
    if (line.isValid()) line.setLineWidth(1e7);
    layout.endLayout();

    auto out = std::make_shared<ShapedText>();
    out->rightToLeft = rtl;
    if (!line.isValid()) return out;
    const double baseline = line.y() + line.ascent();
    out->advance = line.horizontalAdvance();
    // Both start at the baseline, so inkTop is never positive and inkBottom never negative.
    double top = 0, bottom = 0;
    for (const QGlyphRun &run : layout.glyphRuns()) {
        const QRawFont raw = run.rawFont();
        const QList<quint32> indexes = run.glyphIndexes();
        const QList<QPointF> positions = run.positions();
        for (qsizetype i = 0; i < indexes.size() && i < positions.size(); ++i) {
            ShapedText::Glyph g;
            g.index = indexes[i];
            g.x = std::round(positions[i].x() - line.x());
            g.y = std::round(positions[i].y() - baseline);
            g.outline = glyphOutline(face, bold, raw, g.index);
            for (const PathOp &op : g.outline->ops) {
                // Control points count as ink too. A cubic stays within the hull of its points, so
                // the extent may be a little too large but never too small. Close carries no
                // point, and its zero coordinates must not be counted.
                const int points = op.kind == PathOp::CurveTo ? 3 : op.kind == PathOp::Close ? 0 : 1;
                const double ys[3] = {op.y1, op.y2, op.y3};
                for (int k = 0; k < points; ++k) {
                    top = std::min(top, ys[k] + g.y);
                    bottom = std::max(bottom, ys[k] + g.y);
                }
            }
            out->glyphs.push_back(std::move(g));
        }
    }
    out->inkTop = top;
    out->inkBottom = bottom;
    return out;
}

// ---- which face a character goes to ----

std::optional<ScriptFace> faceOfScript(QChar::Script s) {
    switch (s) {
    case QChar::Script_Latin:
    case QChar::Script_Greek:
    case QChar::Script_Cyrillic: return ScriptFace::Sans;
    case QChar::Script_Devanagari: return ScriptFace::Devanagari;
    case QChar::Script_Bengali: return ScriptFace::Bengali;
    case QChar::Script_Gujarati: return ScriptFace::Gujarati;
    case QChar::Script_Gurmukhi: return ScriptFace::Gurmukhi;
    case QChar::Script_Tamil: return ScriptFace::Tamil;
    case QChar::Script_Telugu: return ScriptFace::Telugu;
    case QChar::Script_Kannada: return ScriptFace::Kannada;
    case QChar::Script_Malayalam: return ScriptFace::Malayalam;
    case QChar::Script_Oriya: return ScriptFace::Oriya;
    case QChar::Script_Arabic: return ScriptFace::Arabic;
    // A script without a face of its own has no preference; fallbackFace then searches the shipped
    // faces for the character.
    default: return std::nullopt;
    }
}

bool faceCovers(ScriptFace face, bool bold, char32_t c) {
    return usableSlot(face, bold) && script_faces::covers(face, bold, c);
}

// The first shipped face that has the character: its script's, then Noto Sans, then the
// symbols, then any other. None: it prints as the symbols face's missing glyph.
ScriptFace fallbackFace(char32_t c, bool bold, std::optional<ScriptFace> preferred) {
    if (preferred && faceCovers(*preferred, bold, c)) return *preferred;
    if (faceCovers(ScriptFace::Sans, bold, c)) return ScriptFace::Sans;
    if (faceCovers(ScriptFace::Symbols, bold, c)) return ScriptFace::Symbols;
    for (int i = 0; i < kScriptFaceCount; ++i)
        if (faceCovers(ScriptFace(i), bold, c)) return ScriptFace(i);
    return ScriptFace::Symbols;
}

// Digits and combining marks count as neutral here as well as spaces and punctuation: '5' passes,
// 'a' does not. assignGroups relies on this to keep numbers inside a right-to-left run.
bool isNeutral(QChar::Direction d) {
    return d != QChar::DirL && d != QChar::DirR && d != QChar::DirAL && d != QChar::DirLRE && d != QChar::DirLRO &&
           d != QChar::DirRLE && d != QChar::DirRLO && d != QChar::DirLRI && d != QChar::DirRLI;
}

// Both needsShaping and assignGroups decide by this test, so a text is split exactly when some
// character of it leaves the font.
bool baseShows(Font font, const FacePtr &face, char32_t c) {
    if (c < 0x20 || (c >= 0x7F && c < 0xA0)) return true;  // controls: as today
    return face ? face->shows(c) : winAnsiHolds(c);
}

// `from` and `length` count UTF-16 units, so that pieceText can cut the original string with them.
struct CodePoint {
    char32_t c = 0;
    qsizetype from = 0, length = 0;
    int group = -1;  // -1: the run's font; else a ScriptFace
    // Set while `group` is only a placeholder, until the second pass of assignGroups has looked at
    // the neighbours.
    bool pending = false;
};

constexpr int kBase = -1;

// A surrogate pair becomes one entry of length 2, and a lone surrogate an entry of length 1, so
// the entries cover the text without gaps.
std::vector<CodePoint> codePoints(const QString &text) {
    std::vector<CodePoint> out;
    out.reserve(size_t(text.size()));
    for (qsizetype i = 0; i < text.size();) {
        CodePoint cp;
        cp.from = i;
        char32_t c = text[i].unicode();
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text[i], text[i + 1]);
            cp.length = 2;
        } else {
            cp.length = 1;
        }
        cp.c = c;
        i += cp.length;
        out.push_back(cp);
    }
    return out;
}

// Works in three passes whose order matters: the second lets signs follow neighbours that the
// first has given a face, and the third needs every group settled.
void assignGroups(std::vector<CodePoint> &cps, Font font, const FacePtr &face, bool bold) {
    // Characters of a script go to its face; the run's font keeps what it shows.
    for (CodePoint &cp : cps) {
        if (baseShows(font, face, cp.c)) continue;
        const QChar::Script s = QChar::script(cp.c);
        if (s == QChar::Script_Common || s == QChar::Script_Inherited || s == QChar::Script_Unknown) {
            cp.pending = true;
            cp.group = int(ScriptFace::Symbols);
            continue;
        }
        cp.group = int(fallbackFace(cp.c, bold, faceOfScript(s)));
    }
    // Marks join the character before them (moving it out of the run's font when that
    // font cannot take the mark); signs and punctuation join a neighbour whose face has them.
    for (size_t i = 0; i < cps.size(); ++i) {
        CodePoint &cp = cps[i];
        if (!cp.pending) continue;
        const QChar::Category cat = QChar::category(cp.c);
        const bool mark = QChar::script(cp.c) == QChar::Script_Inherited || cat == QChar::Mark_NonSpacing ||
                          cat == QChar::Mark_SpacingCombining || cat == QChar::Mark_Enclosing;
        // A mark at the very start has nothing to join and is treated like a sign below.
        if (mark && i > 0) {
            CodePoint &prev = cps[i - 1];
            if (prev.group == kBase) {
                // The face is chosen by the mark, and the character before it follows, because the
                // two can only be shaped together when they are in one piece.
                prev.group = int(fallbackFace(cp.c, bold, std::nullopt));
                prev.pending = false;
            }
            cp.group = prev.group;
            cp.pending = false;
            continue;
        }
        std::optional<int> chosen;
        // The character to the left comes first, and it is already settled because this pass runs
        // from left to right.
        if (i > 0 && cps[i - 1].group != kBase && faceCovers(ScriptFace(cps[i - 1].group), bold, cp.c))
            chosen = cps[i - 1].group;
        if (!chosen) {
            // Looks past other unsettled signs to the first settled character and asks only that
            // one. With two signs before a Tamil letter, the first sign skips the second and takes
            // the Tamil face if that face has it. A character of the run's font ends the search.
            for (size_t j = i + 1; j < cps.size(); ++j) {
                if (cps[j].group == kBase) break;
                if (cps[j].pending) continue;
                if (faceCovers(ScriptFace(cps[j].group), bold, cp.c)) chosen = cps[j].group;
                break;
            }
        }
        cp.group = chosen ? *chosen : int(fallbackFace(cp.c, bold, std::nullopt));
        cp.pending = false;
    }
    // Between two characters of a right-to-left face, spaces, digits and punctuation are
    // part of that run (so its words keep their right-to-left order).
    for (size_t i = 0; i < cps.size(); ++i) {
        if (cps[i].group == kBase || ScriptFace(cps[i].group) != ScriptFace::Arabic) continue;
        size_t j = i + 1;
        bool neutral = true;
        while (j < cps.size() && cps[j].group == kBase) {
            neutral = neutral && isNeutral(QChar::direction(cps[j].c)) && faceCovers(ScriptFace::Arabic, bold, cps[j].c);
            ++j;
        }
        // For an Arabic letter at 2, then a space, "12" and a space at 3 to 6, and another Arabic
        // letter at 7, `j` stops at 7 and entries 3 to 6 join the Arabic run. A Latin letter among
        // them, or the end of the text before another Arabic letter, leaves them in the run's
        // font.
        if (j < cps.size() && j > i + 1 && neutral && cps[j].group == cps[i].group)
            for (size_t k = i + 1; k < j; ++k) cps[k].group = cps[i].group;
        // Continues at `j`, since the entries before it have been dealt with.
        i = j - 1;
    }
}

} // namespace

// ---- the faces ----

namespace script_faces {

Files files(ScriptFace face) { return kFiles[size_t(face)]; }

std::vector<QString> allFiles() {
    std::vector<QString> out;
    for (const Files &f : kFiles) {
        out.push_back(QString::fromLatin1(f.regular));
        out.push_back(QString::fromLatin1(f.bold));
    }
    return out;
}

// Shaped texts and outlines go along with the slots, as they came from the old files. Results
// already handed out stay alive through their shared pointers.
void setFolder(const QString &folder) {
    Registry &r = registry();
    std::lock_guard lock(r.mutex);
    for (auto &weights : r.files_)
        for (Slot &s : weights) {
            if (s.fontId >= 0) QFontDatabase::removeApplicationFont(s.fontId);
            s = Slot{};
        }
    r.folder = folder;
    r.shaped.clear();
    r.outlines.clear();
}

QString folder() {
    Registry &r = registry();
    std::lock_guard lock(r.mutex);
    return folderLocked(r);
}

bool available(ScriptFace face, bool bold) { return usableSlot(face, bold) != nullptr; }

// Asks the file that shaping would use, so for a missing bold file the answer is the regular
// file's.
bool covers(ScriptFace face, bool bold, char32_t c) {
    const Slot *s = usableSlot(face, bold);
    return s && s->info.contains(c);
}

QFont font(ScriptFace face, bool bold) {
    const Slot *s = usableSlot(face, bold);
    return s ? fontOf(*s, bold) : QFont();
}

} // namespace script_faces

// Looks in the store first, then shapes without the lock and stores the result. The boxes drawn
// for an unavailable face are stored as well.
std::shared_ptr<const ShapedText> shapeText(ScriptFace face, bool bold, const QString &text) {
    Registry &r = registry();
    QString key;
    key.reserve(text.size() + 1);
    // One leading character tells the faces and weights apart: bold Devanagari gives 0x100 + 1 * 2
    // + 1 = 0x103. As it is a single character, the text after it cannot be confused with it.
    key += QChar(ushort(0x100 + int(face) * 2 + (bold ? 1 : 0)));
    key += text;
    {
        std::lock_guard lock(r.mutex);
        if (auto it = r.shaped.constFind(key); it != r.shaped.constEnd()) return it.value();
    }
    const Slot *slot = usableSlot(face, bold);
    std::shared_ptr<ShapedText> shaped = slot ? shapeWithQt(*slot, face, bold, text) : boxes(text);
    shaped->face = face;
    shaped->bold = bold;
    std::lock_guard lock(r.mutex);
    if (r.shaped.size() > kMaxKept) r.shaped.clear();
    r.shaped.insert(key, shaped);
    return shaped;
}

// An embedded face decides alone; the base font is asked only when there is none.
bool isBold(Font font, const FacePtr &face) { return face ? face->bold() : font == Font::HelveticaBold; }

// Pairs surrogates as codePoints does but builds no list, and stops at the first character the
// font cannot show. Empty text needs no shaping.
bool needsShaping(Font font, const FacePtr &face, const QString &text) {
    const QChar *p = text.constData(), *end = p + text.size();
    while (p < end) {
        char32_t c = p->unicode();
        if (p->isHighSurrogate() && p + 1 < end && p[1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(*p, p[1]);
            ++p;
        }
        ++p;
        if (!baseShows(font, face, c)) return true;
    }
    return false;
}

// Pieces are placed from left to right in text order, whatever the direction inside each. Empty
// text gives no pieces, but still the font's ascent and descent.
PiecedText pieceText(Font font, const FacePtr &face, const QString &text, double size, double charSpacing) {
    PiecedText out;
    const double fontAscent = pdf::ascent(font, face, size);
    out.ascent = fontAscent;
    out.descent = pdf::lineHeight(font, face, size) - fontAscent;
    const bool bold = isBold(font, face);
    std::vector<CodePoint> cps = codePoints(text);
    // Otherwise the groups all stay kBase and the whole text becomes one piece in the run's font.
    if (needsShaping(font, face, text)) assignGroups(cps, font, face, bold);
    // At 10 points this is 0.01, so an advance of 1800 units is 18 points wide and ink 700 units
    // above the baseline needs an ascent of 7 points.
    const double k = size / kUnitsPerEm;
    for (size_t i = 0; i < cps.size();) {
        size_t j = i + 1;
        while (j < cps.size() && cps[j].group == cps[i].group) ++j;
        TextPiece piece;
        piece.text = text.mid(cps[i].from, cps[j - 1].from + cps[j - 1].length - cps[i].from);
        piece.x = out.width;
        // Counted per code point, the last one included: four at 0.5 add 2 points. In a shaped
        // piece this only widens the piece; its glyphs keep the places they were shaped in.
        const double spacing = charSpacing * double(j - i);
        if (cps[i].group == kBase) {
            piece.width = baseTextWidth(font, face, piece.text, size) + spacing;
        } else {
            piece.shaped = shapeText(ScriptFace(cps[i].group), bold, piece.text);
            piece.width = piece.shaped->advance * k + spacing;
            // inkTop is negative above the baseline, hence the sign change.
            out.ascent = std::max(out.ascent, -piece.shaped->inkTop * k);
            out.descent = std::max(out.descent, piece.shaped->inkBottom * k);
        }
        out.width += piece.width;
        out.pieces.push_back(std::move(piece));
        i = j;
    }
    return out;
}

} // namespace pdf
