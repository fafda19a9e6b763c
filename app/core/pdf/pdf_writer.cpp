#include "core/pdf/pdf_writer.h"

#include "core/pdf/pdf_fonts.h"
#include "core/pdf/pdf_shaping.h"

#include <hpdf.h>
// The document's memory manager and cross-reference table, for the glyph forms.
#include <hpdf_doc.h>

#include <QFile>
#include <QHash>
#include <algorithm>
#include <charconv>
#include <map>
#include <vector>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

namespace pdf {
namespace {

// The library reports its first failure here and goes on; the step under way when it
// failed is kept, so the error names it rather than the step that looked.
struct ErrorSink {
    HPDF_STATUS error = HPDF_OK;
    HPDF_STATUS detail = 0;
    const char *step = "setting up the document";
    const char *failedStep = nullptr;
};

void onError(HPDF_STATUS error, HPDF_STATUS detail, void *user) {
    auto *sink = static_cast<ErrorSink *>(user);
    if (sink->error == HPDF_OK) {
        sink->error = error;
        sink->detail = detail;
        sink->failedStep = sink->step;
    }
}

class Writer {
public:
    explicit Writer(const WriteOptions &options) : compress_(options.compress) {
        doc_ = HPDF_New(&onError, &errors_);
        if (!doc_) throw PdfError("PDF writer could not start");
        HPDF_SetCompressionMode(doc_, options.compress ? HPDF_COMP_ALL : HPDF_COMP_NONE);
        check();
    }
    ~Writer() { HPDF_Free(doc_); }
    Writer(const Writer &) = delete;
    Writer &operator=(const Writer &) = delete;

    void write(const Document &d) {
        step("setting the title");
        if (!d.title.isEmpty()) HPDF_SetInfoAttr(doc_, HPDF_INFO_TITLE, toWinAnsi(d.title).c_str());
        for (const Page &p : d.pages) writePage(p);
        check();
    }

    QByteArray bytes() {
        step("serialising the document");
        HPDF_SaveToStream(doc_);
        check();
        QByteArray out(qsizetype(HPDF_GetStreamSize(doc_)), Qt::Uninitialized);
        HPDF_UINT32 size = HPDF_UINT32(out.size());
        step("reading the document");
        HPDF_ResetStream(doc_);
        HPDF_ReadFromStream(doc_, reinterpret_cast<HPDF_BYTE *>(out.data()), &size);
        // Reading to the end reports HPDF_STREAM_EOF, which is no failure.
        if (errors_.error == HPDF_STREAM_EOF) errors_.error = HPDF_OK;
        check();
        out.resize(qsizetype(size));
        return out;
    }

private:
    // What the calls from here on do, for the message of a failure among them.
    void step(const char *what) { errors_.step = what; }

    void check() {
        if (errors_.error == HPDF_OK) return;
        char code[32];
        std::snprintf(code, sizeof code, "0x%04X/%u", unsigned(errors_.error), unsigned(errors_.detail));
        const char *what = errors_.failedStep ? errors_.failedStep : errors_.step;
        throw PdfError(std::string("PDF writer failed while ") + what + describe(errors_.error) + " (error " + code +
                       ")");
    }

    // The library's refusals that a document's own numbers or files can cause.
    static const char *describe(HPDF_STATUS e) {
        switch (e) {
        case HPDF_PAGE_INVALID_FONT_SIZE: return ": a text size outside 0 to 600 points";
        case HPDF_PAGE_INVALID_SIZE: return ": a page side outside 3 to 14,400 points";
        case HPDF_PAGE_OUT_OF_RANGE:
        case HPDF_REAL_OUT_OF_RANGE: return ": a number out of range";
        case HPDF_FILE_OPEN_ERROR: return ": a font file could not be opened";
        case HPDF_TTF_CANNOT_EMBEDDING_FONT: return ": a font that may not be embedded";
        case HPDF_TTF_INVALID_CMAP:
        case HPDF_TTF_INVALID_FOMAT:
        case HPDF_TTF_MISSING_TABLE: return ": a font file that is not a usable TrueType face";
        default: return "";
        }
    }

    HPDF_Font font(Font f) {
        HPDF_Font &slot = f == Font::HelveticaBold ? bold_ : regular_;
        if (!slot) slot = HPDF_GetFont(doc_, baseFontName(f), "WinAnsiEncoding");
        return slot;
    }

    // An embedded face is read into the document once, the first time a run uses it.
    HPDF_Font font(const FacePtr &face) {
        if (auto it = faces_.find(face.get()); it != faces_.end()) return it->second;
        if (!utf8Ready_) {
            HPDF_UseUTFEncodings(doc_);
            utf8Ready_ = true;
        }
        const QByteArray file = QFile::encodeName(face->path());
        const char *previous = errors_.step;
        step("embedding a font");
        const char *name = HPDF_LoadTTFontFromFile(doc_, file.constData(), HPDF_TRUE);
        HPDF_Font f = name ? HPDF_GetFont(doc_, name, "UTF-8") : nullptr;
        check();
        step(previous);
        if (!f) throw PdfError("PDF writer could not embed the font " + face->path().toStdString());
        faces_.emplace(face.get(), f);
        return f;
    }

    HPDF_Image image(const QByteArray &png) {
        // The same picture on many pages is stored once.
        if (auto it = images_.find(png); it != images_.end()) return it.value();
        const char *previous = errors_.step;
        step("reading a PNG picture");
        HPDF_Image img = HPDF_LoadPngImageFromMem(doc_, reinterpret_cast<const HPDF_BYTE *>(png.constData()),
                                                  HPDF_UINT(png.size()));
        check();
        step(previous);
        images_.insert(png, img);
        return img;
    }

    // Text state is kept across consecutive runs so a page of text opens one text object.
    struct TextState {
        bool open = false;
        HPDF_Font font = nullptr;
        double size = -1;
        Color color{-1, -1, -1};
    };

    void endText(HPDF_Page page, TextState &ts) {
        if (ts.open) HPDF_Page_EndText(page);
        ts = TextState{};
    }

    // `text` of the run written in the run's own font with its left end at `x`.
    void writeText(HPDF_Page page, const TextRun &t, const QString &text, double x, double H, TextState &ts,
                   double &charSpace) {
        HPDF_Font f = t.face ? font(t.face) : font(t.font);
        if (!ts.open) {
            HPDF_Page_BeginText(page);
            ts.open = true;
        }
        if (f != ts.font || t.size != ts.size) {
            HPDF_Page_SetFontAndSize(page, f, HPDF_REAL(t.size));
            ts.font = f;
            ts.size = t.size;
        }
        if (t.charSpacing != charSpace) {
            HPDF_Page_SetCharSpace(page, HPDF_REAL(t.charSpacing));
            charSpace = t.charSpacing;
        }
        if (!(t.color == ts.color)) {
            HPDF_Page_SetRGBFill(page, HPDF_REAL(t.color.r), HPDF_REAL(t.color.g), HPDF_REAL(t.color.b));
            ts.color = t.color;
        }
        const std::string bytes = t.face ? text.toUtf8().toStdString() : toWinAnsi(text);
        HPDF_Page_TextOut(page, HPDF_REAL(x), HPDF_REAL(H - t.baseline), bytes.c_str());
    }

    // A glyph outline as a form XObject of the document, made the first time a page
    // draws it: its path in the glyph's units (1/1000 of the size, y downwards), filled
    // with the nonzero rule as TrueType outlines are, in whatever colour is set where it
    // is drawn. The library has no call for forms, so it is built from the library's own
    // objects the way it builds its images; none when that fails (the page then draws the
    // outline with path operators).
    HPDF_Dict glyphForm(const std::shared_ptr<const GlyphOutline> &outline) {
        if (auto it = forms_.find(outline.get()); it != forms_.end()) return it->second.second;
        const GlyphOutline &g = *outline;
        HPDF_Dict form = HPDF_DictStream_New(doc_->mmgr, doc_->xref);
        if (form) {
            form->header.obj_class |= HPDF_OSUBCLASS_XOBJECT;
            double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
            bool first = true;
            std::string content;
            content.reserve(g.ops.size() * 24);
            char num[32];
            auto put = [&](double v) {
                const auto r = std::to_chars(num, num + sizeof num, long(std::lround(v)));
                content.append(num, r.ptr);
                content += ' ';
            };
            auto point = [&](double x, double y) {
                put(x), put(y);
                if (first) x0 = x1 = x, y0 = y1 = y, first = false;
                x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
            };
            for (const PathOp &op : g.ops) {
                switch (op.kind) {
                case PathOp::Move: point(op.x1, op.y1), content += "m\n"; break;
                case PathOp::LineTo: point(op.x1, op.y1), content += "l\n"; break;
                case PathOp::CurveTo:
                    point(op.x1, op.y1), point(op.x2, op.y2), point(op.x3, op.y3), content += "c\n";
                    break;
                case PathOp::Close: content += "h\n"; break;
                }
            }
            content += "f\n";
            const HPDF_Box box{HPDF_REAL(x0 - 1), HPDF_REAL(y0 - 1), HPDF_REAL(x1 + 1), HPDF_REAL(y1 + 1)};
            HPDF_Array bbox = HPDF_Box_Array_New(doc_->mmgr, box);
            const bool ok = bbox && HPDF_Dict_AddName(form, "Type", "XObject") == HPDF_OK &&
                            HPDF_Dict_AddName(form, "Subtype", "Form") == HPDF_OK &&
                            HPDF_Dict_Add(form, "BBox", bbox) == HPDF_OK &&
                            HPDF_Stream_Write(form->stream, reinterpret_cast<const HPDF_BYTE *>(content.data()),
                                              HPDF_UINT(content.size())) == HPDF_OK;
            if (ok && compress_) form->filter = HPDF_STREAM_FILTER_FLATE_DECODE;
            if (!ok) form = nullptr;
        }
        forms_.emplace(outline.get(), std::make_pair(outline, form));
        return form;
    }

    // A shaped piece as filled glyph outlines: one transformation from the piece's units
    // (1/1000 of the size, y downwards from the baseline) to the page, each glyph moved to
    // its place and drawn from its form, or filled from path operators.
    void writeGlyphs(HPDF_Page page, const ShapedText &shaped, double x, double baseline, double size,
                     const Color &c, double H) {
        if (shaped.glyphs.empty()) return;
        const double k = size / 1000.0;
        HPDF_Page_GSave(page);
        HPDF_Page_SetRGBFill(page, HPDF_REAL(c.r), HPDF_REAL(c.g), HPDF_REAL(c.b));
        HPDF_Page_Concat(page, HPDF_REAL(k), 0, 0, HPDF_REAL(-k), HPDF_REAL(x), HPDF_REAL(H - baseline));
        for (const ShapedText::Glyph &g : shaped.glyphs) {
            if (!g.outline || g.outline->ops.empty()) continue;
            HPDF_Page_GSave(page);
            HPDF_Page_Concat(page, 1, 0, 0, 1, HPDF_REAL(g.x), HPDF_REAL(g.y));
            if (HPDF_Dict form = glyphForm(g.outline)) {
                HPDF_Page_ExecuteXObject(page, form);
            } else {
                for (const PathOp &op : g.outline->ops) {
                    auto P = [](double v) { return HPDF_REAL(v); };
                    switch (op.kind) {
                    case PathOp::Move: HPDF_Page_MoveTo(page, P(op.x1), P(op.y1)); break;
                    case PathOp::LineTo: HPDF_Page_LineTo(page, P(op.x1), P(op.y1)); break;
                    case PathOp::CurveTo:
                        HPDF_Page_CurveTo(page, P(op.x1), P(op.y1), P(op.x2), P(op.y2), P(op.x3), P(op.y3));
                        break;
                    case PathOp::Close: HPDF_Page_ClosePath(page); break;
                    }
                }
                HPDF_Page_Fill(page);
            }
            HPDF_Page_GRestore(page);
        }
        HPDF_Page_GRestore(page);
    }

    void writePage(const Page &p) {
        if (!std::isfinite(p.height) || p.height <= 0 || p.width <= 0)
            throw PdfError("PDF page without a finite size");
        step("setting the page size");
        HPDF_Page page = HPDF_AddPage(doc_);
        HPDF_Page_SetWidth(page, HPDF_REAL(p.width));
        HPDF_Page_SetHeight(page, HPDF_REAL(p.height));
        check();
        step("drawing the page");
        const double H = p.height;
        TextState ts;
        // Character spacing is graphics state: it outlives text objects, so it is only
        // written when a run needs another value.
        double charSpace = 0;
        // A clip saves the graphics state and its end restores it, the spacing with it.
        std::vector<double> savedCharSpace;
        for (const Element &e : p.elements) {
            requireFinite(e);
            if (auto *t = std::get_if<TextRun>(&e)) {
                if (t->text.isEmpty()) continue;
                if (!needsShaping(t->font, t->face, t->text)) {
                    writeText(page, *t, t->text, t->box.x, H, ts, charSpace);
                    continue;
                }
                // What the run's font shows stays text in it; the rest is drawn shaped.
                const PiecedText pieced = pieceText(t->font, t->face, t->text, t->size, t->charSpacing);
                for (const TextPiece &piece : pieced.pieces) {
                    if (!piece.shaped) {
                        writeText(page, *t, piece.text, t->box.x + piece.x, H, ts, charSpace);
                        continue;
                    }
                    endText(page, ts);
                    writeGlyphs(page, *piece.shaped, t->box.x + piece.x, t->baseline, t->size, t->color, H);
                }
                continue;
            }
            endText(page, ts);
            if (auto *l = std::get_if<Line>(&e)) {
                HPDF_Page_SetLineWidth(page, HPDF_REAL(l->width));
                HPDF_Page_SetRGBStroke(page, HPDF_REAL(l->color.r), HPDF_REAL(l->color.g), HPDF_REAL(l->color.b));
                HPDF_Page_MoveTo(page, HPDF_REAL(l->x1), HPDF_REAL(H - l->y1));
                HPDF_Page_LineTo(page, HPDF_REAL(l->x2), HPDF_REAL(H - l->y2));
                HPDF_Page_Stroke(page);
            } else if (auto *r = std::get_if<FilledRect>(&e)) {
                HPDF_Page_SetRGBFill(page, HPDF_REAL(r->color.r), HPDF_REAL(r->color.g), HPDF_REAL(r->color.b));
                rectangle(page, r->box.x, H - r->box.bottom(), r->box.w, r->box.h, r->radius);
                HPDF_Page_Fill(page);
            } else if (auto *fr = std::get_if<FrameRect>(&e)) {
                const double half = fr->width / 2;
                HPDF_Page_SetLineWidth(page, HPDF_REAL(fr->width));
                HPDF_Page_SetRGBStroke(page, HPDF_REAL(fr->color.r), HPDF_REAL(fr->color.g), HPDF_REAL(fr->color.b));
                rectangle(page, fr->box.x + half, H - fr->box.bottom() + half, fr->box.w - fr->width,
                          fr->box.h - fr->width, fr->radius - half);
                HPDF_Page_Stroke(page);
            } else if (auto *pic = std::get_if<Picture>(&e)) {
                HPDF_Image img = image(pic->png);
                HPDF_Page_DrawImage(page, img, HPDF_REAL(pic->box.x), HPDF_REAL(H - pic->box.bottom()),
                                    HPDF_REAL(pic->box.w), HPDF_REAL(pic->box.h));
            } else if (auto *qr = std::get_if<QrSymbol>(&e)) {
                writeQr(page, *qr, H);
            } else if (auto *path = std::get_if<Path>(&e)) {
                writePath(page, *path, H);
            } else if (auto *bars = std::get_if<BarSymbol>(&e)) {
                writeBars(page, *bars, H);
            } else if (auto *clip = std::get_if<ClipBegin>(&e)) {
                HPDF_Page_GSave(page);
                HPDF_Page_Rectangle(page, HPDF_REAL(clip->box.x), HPDF_REAL(H - clip->box.bottom()),
                                    HPDF_REAL(clip->box.w), HPDF_REAL(clip->box.h));
                HPDF_Page_Clip(page);
                HPDF_Page_EndPath(page);
                savedCharSpace.push_back(charSpace);
            } else if (std::holds_alternative<ClipEnd>(e)) {
                if (!savedCharSpace.empty()) {
                    HPDF_Page_GRestore(page);
                    charSpace = savedCharSpace.back();
                    savedCharSpace.pop_back();
                }
            }
        }
        endText(page, ts);
        for (; !savedCharSpace.empty(); savedCharSpace.pop_back()) HPDF_Page_GRestore(page);
    }

    // The library writes a number that is not finite as garbage instead of refusing it.
    static void requireFinite(const Element &e) {
        auto finite = [](std::initializer_list<double> vs) {
            for (double v : vs)
                if (!std::isfinite(v)) throw PdfError("PDF page holds a position or size that is not a finite number");
        };
        auto box = [&](const Rect &r) { finite({r.x, r.y, r.w, r.h}); };
        if (auto *t = std::get_if<TextRun>(&e)) {
            box(t->box);
            finite({t->size, t->baseline});
        } else if (auto *l = std::get_if<Line>(&e)) {
            finite({l->x1, l->y1, l->x2, l->y2, l->width});
        } else if (auto *r = std::get_if<FilledRect>(&e)) {
            box(r->box);
        } else if (auto *f = std::get_if<FrameRect>(&e)) {
            box(f->box);
            finite({f->width});
        } else if (auto *pic = std::get_if<Picture>(&e)) {
            box(pic->box);
        } else if (auto *q = std::get_if<QrSymbol>(&e)) {
            box(q->box);
        } else if (auto *b = std::get_if<BarSymbol>(&e)) {
            for (const Rect &r : b->bars) box(r);
        } else if (auto *c = std::get_if<ClipBegin>(&e)) {
            box(c->box);
        }
    }

    void writeBars(HPDF_Page page, const BarSymbol &s, double H) {
        if (s.bars.empty()) return;
        HPDF_Page_SetRGBFill(page, HPDF_REAL(s.color.r), HPDF_REAL(s.color.g), HPDF_REAL(s.color.b));
        for (const Rect &r : s.bars)
            HPDF_Page_Rectangle(page, HPDF_REAL(r.x), HPDF_REAL(H - r.bottom()), HPDF_REAL(r.w), HPDF_REAL(r.h));
        HPDF_Page_Fill(page);
    }

    // A rectangle path from its lower-left corner in PDF space; a radius above 0 rounds
    // the corners with quarter circles of that radius (at most half the shorter side).
    static void rectangle(HPDF_Page page, double x, double y, double w, double h, double radius) {
        const double r = std::min({radius, w / 2, h / 2});
        if (!(r > 0)) {
            HPDF_Page_Rectangle(page, HPDF_REAL(x), HPDF_REAL(y), HPDF_REAL(w), HPDF_REAL(h));
            return;
        }
        const double k = 0.5523 * r;  // control distance of a quarter circle as a cubic
        auto P = [](double v) { return HPDF_REAL(v); };
        HPDF_Page_MoveTo(page, P(x + r), P(y));
        HPDF_Page_LineTo(page, P(x + w - r), P(y));
        HPDF_Page_CurveTo(page, P(x + w - r + k), P(y), P(x + w), P(y + r - k), P(x + w), P(y + r));
        HPDF_Page_LineTo(page, P(x + w), P(y + h - r));
        HPDF_Page_CurveTo(page, P(x + w), P(y + h - r + k), P(x + w - r + k), P(y + h), P(x + w - r), P(y + h));
        HPDF_Page_LineTo(page, P(x + r), P(y + h));
        HPDF_Page_CurveTo(page, P(x + r - k), P(y + h), P(x), P(y + h - r + k), P(x), P(y + h - r));
        HPDF_Page_LineTo(page, P(x), P(y + r));
        HPDF_Page_CurveTo(page, P(x), P(y + r - k), P(x + r - k), P(y), P(x + r), P(y));
        HPDF_Page_ClosePath(page);
    }

    // Runs of dark modules become rectangles, a run repeated on the rows below grows
    // downwards instead of starting another; all of them are one path, filled once, so
    // no seams show between neighbouring modules.
    void writeQr(HPDF_Page page, const QrSymbol &qr, double H) {
        const int n = qr.modules;
        if (n <= 0 || qr.dark.size() != size_t(n) * size_t(n)) return;
        const double m = qr.box.w / n;
        auto dark = [&](int x, int y) { return qr.dark[size_t(y) * size_t(n) + size_t(x)] != 0; };
        std::vector<uint8_t> done(qr.dark.size(), 0);
        HPDF_Page_GSave(page);
        HPDF_Page_SetRGBFill(page, HPDF_REAL(qr.color.r), HPDF_REAL(qr.color.g), HPDF_REAL(qr.color.b));
        // Module units with y downwards: the rectangles are written as small integers.
        HPDF_Page_Concat(page, HPDF_REAL(m), 0, 0, HPDF_REAL(-m), HPDF_REAL(qr.box.x), HPDF_REAL(H - qr.box.y));
        for (int y = 0; y < n; ++y) {
            int x = 0;
            while (x < n) {
                if (!dark(x, y) || done[size_t(y) * n + x]) {
                    ++x;
                    continue;
                }
                const int start = x;
                while (x < n && dark(x, y) && !done[size_t(y) * n + x]) ++x;
                // Grow while the next row has the same run, bounded by light modules.
                auto sameRun = [&](int row) {
                    for (int i = start; i < x; ++i)
                        if (!dark(i, row) || done[size_t(row) * n + i]) return false;
                    return (start == 0 || !dark(start - 1, row)) && (x == n || !dark(x, row));
                };
                int rows = 1;
                while (y + rows < n && sameRun(y + rows)) ++rows;
                for (int r = 0; r < rows; ++r)
                    std::fill(done.begin() + (y + r) * n + start, done.begin() + (y + r) * n + x, 1);
                HPDF_Page_Rectangle(page, HPDF_REAL(start), HPDF_REAL(y), HPDF_REAL(x - start), HPDF_REAL(rows));
            }
        }
        HPDF_Page_Fill(page);
        HPDF_Page_GRestore(page);
    }

    void writePath(HPDF_Page page, const Path &path, double H) {
        if (path.ops.empty()) return;
        const Color &c = path.color;
        if (path.fill) {
            HPDF_Page_SetRGBFill(page, HPDF_REAL(c.r), HPDF_REAL(c.g), HPDF_REAL(c.b));
        } else {
            HPDF_Page_SetRGBStroke(page, HPDF_REAL(c.r), HPDF_REAL(c.g), HPDF_REAL(c.b));
            HPDF_Page_SetLineWidth(page, HPDF_REAL(path.lineWidth));
        }
        for (const PathOp &op : path.ops) {
            switch (op.kind) {
            case PathOp::Move: HPDF_Page_MoveTo(page, HPDF_REAL(op.x1), HPDF_REAL(H - op.y1)); break;
            case PathOp::LineTo: HPDF_Page_LineTo(page, HPDF_REAL(op.x1), HPDF_REAL(H - op.y1)); break;
            case PathOp::CurveTo:
                HPDF_Page_CurveTo(page, HPDF_REAL(op.x1), HPDF_REAL(H - op.y1), HPDF_REAL(op.x2), HPDF_REAL(H - op.y2),
                                  HPDF_REAL(op.x3), HPDF_REAL(H - op.y3));
                break;
            case PathOp::Close: HPDF_Page_ClosePath(page); break;
            }
        }
        if (!path.fill) HPDF_Page_Stroke(page);
        else if (path.evenOdd) HPDF_Page_Eofill(page);
        else HPDF_Page_Fill(page);
    }

    ErrorSink errors_;
    HPDF_Doc doc_ = nullptr;
    HPDF_Font regular_ = nullptr, bold_ = nullptr;
    bool utf8Ready_ = false;
    std::map<const TrueTypeFace *, HPDF_Font> faces_;
    // The forms of the glyphs drawn so far, by outline; each outline is held while its
    // form is known, so no other outline takes its address.
    std::map<const GlyphOutline *, std::pair<std::shared_ptr<const GlyphOutline>, HPDF_Dict>> forms_;
    bool compress_ = true;
    QHash<QByteArray, HPDF_Image> images_;
};

} // namespace

QByteArray writePdf(const Document &doc, const WriteOptions &options) {
    Writer w(options);
    w.write(doc);
    return w.bytes();
}

} // namespace pdf
