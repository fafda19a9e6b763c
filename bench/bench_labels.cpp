// Label sheets: the print document of 500 labels, 4 per row (125 pages; product name,
// price, a Code 128 barcode with its caption and a QR code on each), laid out and written
// by the label renderer, against libharu alone writing the same pages from precomputed
// geometry: the same text runs in the same embedded faces, the same bar and QR-module
// rectangles and the same clip per label.
#include "core/pdf/pdf_fonts.h"
#include "features/store/labels/label_template_designer.h"
#include "features/store/labels/product_label_print_helper.h"
#include "support/await.h"
#include "support/test_env.h"
#include "bench_pdf_floor.h"
#include "features/store/labels/label_pdf_fixtures.h"

#include <QGuiApplication>
#include <QFile>
#include <hpdf.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

using label_fixtures::object;

constexpr int kLabels = 500;
// Each round times both writers once, one after the other, so a slow spell of the machine tends to
// fall on both sets of figures.
constexpr int kRounds = 9;

// Builds the one input that both sides are measured on. The paper is 36 mm high and a label 30, so
// a page has room for a single row, and 500 labels at 4 per row give 125 pages with no row left
// part empty.
LabelPrintInputs sheet() {
    auto d = label_template_designer::LabelTemplateDraft::open(std::nullopt);
    d.texts.name = "Shelf 50x30";
    d.texts.width = "50";
    d.texts.height = "30";
    d.texts.perRow = "4";
    d.texts.lMargin = "3";
    d.texts.tMargin = "3";
    d.texts.hGap = "2";
    LabelCanvasObject name = object("{product_name}", 1.5, 1, 47, 5);
    name.fontWeight = "bold";
    LabelCanvasObject price = object("{price}", 1.5, 6, 30, 4);
    price.title = "MRP";
    LabelCanvasObject qr = object("{qr}", 35, 12, 13, 13);
    qr.createFrom = "CUSTOM_TEXT";
    qr.createFromText = "https://www.zentora.example/511/p/1979";
    d.objects = {name, price, object("{barcode}", 1.5, 11, 31, 14), qr};
    LabelPrintInputs in;
    // buildResult reads the draft, so the texts and objects have to be in place before this call.
    in.templateRow = d.buildResult();
    in.product = ProductLabelPrintHelper::sampleProduct();
    in.storeName = "Test Store";
    in.quantity = kLabels;
    in.fillEachRow = true;
    in.paperWidthMm = 215;
    in.paperHeightMm = 36;
    return in;
}

// What the floor writes, worked out before the clock starts.
struct FloorRun {
    // Index into Floor::facePaths, and so into the font list that bareHaru loads in the same
    // order.
    int face = 0;
    double size = 0, x = 0, y = 0;
    std::string utf8;
};
// Used in two coordinate systems: for clips and bars, page units with y the lower edge measured up
// from the page bottom; inside a FloorQr, whole modules with y counted down from the top of the
// symbol.
struct FloorRect {
    double x = 0, y = 0, w = 0, h = 0;
};
// A QR symbol as the writer draws it: merged blocks of modules, in module units.
struct FloorQr {
    // module is the side of one module in page units; x and top place the symbol's upper left
    // corner on the page, top being measured from the page bottom.
    double module = 0, x = 0, top = 0;
    std::vector<FloorRect> blocks;
};
struct FloorLabel {
    FloorRect clip;
    std::vector<FloorRun> runs;
    std::vector<FloorRect> rects;
    std::vector<FloorQr> qrs;
};
struct FloorPage {
    double width = 0, height = 0;
    std::vector<FloorLabel> labels;
};
struct Floor {
    std::vector<std::string> facePaths;
    std::vector<FloorPage> pages;
};

// Turns the laid-out pages into bare geometry, label by label. A ClipBegin opens a new label and
// whatever follows goes to labels.back(), so on each page the clip has to come before the first
// text, barcode or QR code. Other kinds of element are passed over.
Floor precompute(const pdf::Document &doc) {
    Floor f;
    std::map<const pdf::TrueTypeFace *, int> faces;
    for (const pdf::Page &p : doc.pages) {
        FloorPage fp{p.width, p.height, {}};
        // The layout measures y down from the top, PDF up from the bottom. On a page 100 high, a
        // box at y 10 with height 20 ends at 30 and gets 100 - 30 = 70 as its lower edge.
        const double H = p.height;
        for (const pdf::Element &e : p.elements) {
            if (auto *c = std::get_if<pdf::ClipBegin>(&e)) {
                fp.labels.push_back({{c->box.x, H - c->box.bottom(), c->box.w, c->box.h}, {}, {}, {}});
            } else if (auto *t = std::get_if<pdf::TextRun>(&e)) {
                // The size is taken before the insertion, so the first face gets 0, the next 1.
                // For a face already listed emplace changes nothing and returns the old entry, and
                // the path is added only with a new one, which keeps the indices and facePaths in
                // step.
                auto [it, added] = faces.emplace(t->face.get(), int(faces.size()));
                if (added) f.facePaths.push_back(QFile::encodeName(t->face->path()).toStdString());
                fp.labels.back().runs.push_back({it->second, t->size, t->box.x, H - t->baseline, t->text.toStdString()});
            } else if (auto *b = std::get_if<pdf::BarSymbol>(&e)) {
                for (const pdf::Rect &r : b->bars) fp.labels.back().rects.push_back({r.x, H - r.bottom(), r.w, r.h});
            } else if (auto *q = std::get_if<pdf::QrSymbol>(&e)) {
                // Runs of dark modules, each grown down over the rows that repeat it.
                const int n = q->modules;
                auto dark = [&](int x, int y) { return q->dark[size_t(y * n + x)] != 0; };
                // Marks the modules already covered by a block, so that none is drawn twice.
                std::vector<uint8_t> done(q->dark.size(), 0);
                FloorQr qr{q->box.w / n, q->box.x, H - q->box.y, {}};
                for (int y = 0; y < n; ++y) {
                    for (int x = 0; x < n;) {
                        if (!dark(x, y) || done[size_t(y * n + x)]) {
                            ++x;
                            continue;
                        }
                        const int start = x;
                        while (x < n && dark(x, y) && !done[size_t(y * n + x)]) ++x;
                        // A row continues the block only if it has the very same run: dark and not
                        // yet covered from start to x, with a light module or the symbol's edge on
                        // both sides. A run over columns 2 to 4 ends above a row that is dark from
                        // 2 to 5; that wider run becomes a block of its own.
                        auto sameRun = [&](int row) {
                            for (int i = start; i < x; ++i)
                                if (!dark(i, row) || done[size_t(row * n + i)]) return false;
                            return (start == 0 || !dark(start - 1, row)) && (x == n || !dark(x, row));
                        };
                        // In a QR finder pattern this gives the top bar 7x1, two sides 1x5, the
                        // core 3x3 and the bottom bar 7x1: five rectangles for 33 dark modules.
                        int rows = 1;
                        while (y + rows < n && sameRun(y + rows)) ++rows;
                        for (int r = 0; r < rows; ++r)
                            std::fill(done.begin() + (y + r) * n + start, done.begin() + (y + r) * n + x, 1);
                        qr.blocks.push_back({double(start), double(y), double(x - start), double(rows)});
                    }
                }
                fp.labels.back().qrs.push_back(std::move(qr));
            }
        }
        f.pages.push_back(std::move(fp));
    }
    return f;
}

void onError(HPDF_STATUS, HPDF_STATUS, void *) {}

// Starts a new document on each call, so the timed floor includes loading and embedding the fonts,
// compressing and saving, but no layout.
size_t bareHaru(const Floor &f) {
    HPDF_Doc doc = HPDF_New(&onError, nullptr);
    HPDF_SetCompressionMode(doc, HPDF_COMP_ALL);
    // Has to come before the fonts are requested, as libharu knows the "UTF-8" encoding only after
    // this call.
    HPDF_UseUTFEncodings(doc);
    std::vector<HPDF_Font> fonts;
    for (const std::string &path : f.facePaths)
        fonts.push_back(HPDF_GetFont(doc, HPDF_LoadTTFontFromFile(doc, path.c_str(), HPDF_TRUE), "UTF-8"));
    for (const FloorPage &p : f.pages) {
        HPDF_Page page = HPDF_AddPage(doc);
        HPDF_Page_SetWidth(page, HPDF_REAL(p.width));
        HPDF_Page_SetHeight(page, HPDF_REAL(p.height));
        for (const FloorLabel &l : p.labels) {
            // A PDF clip can only shrink within a graphics state. Without the save and restore
            // around each label, the second label would be cut to its overlap with the first and
            // vanish.
            HPDF_Page_GSave(page);
            HPDF_Page_Rectangle(page, HPDF_REAL(l.clip.x), HPDF_REAL(l.clip.y), HPDF_REAL(l.clip.w),
                                HPDF_REAL(l.clip.h));
            // The clip takes effect when the path ends; EndPath then drops the rectangle without
            // painting it.
            HPDF_Page_Clip(page);
            HPDF_Page_EndPath(page);
            HPDF_Page_BeginText(page);
            for (const FloorRun &r : l.runs) {
                HPDF_Page_SetFontAndSize(page, fonts[size_t(r.face)], HPDF_REAL(r.size));
                HPDF_Page_TextOut(page, HPDF_REAL(r.x), HPDF_REAL(r.y), r.utf8.c_str());
            }
            HPDF_Page_EndText(page);
            for (const FloorRect &r : l.rects)
                HPDF_Page_Rectangle(page, HPDF_REAL(r.x), HPDF_REAL(r.y), HPDF_REAL(r.w), HPDF_REAL(r.h));
            HPDF_Page_Fill(page);
            for (const FloorQr &q : l.qrs) {
                HPDF_Page_GSave(page);
                // Maps module (mx, my) to (x + module * mx, top - module * my), which also turns
                // the downward rows upright. With module 2, x 10 and top 90, a 5x1 block at (3, 4)
                // covers x 16 to 26 and y 80 to 82.
                HPDF_Page_Concat(page, HPDF_REAL(q.module), 0, 0, HPDF_REAL(-q.module), HPDF_REAL(q.x), HPDF_REAL(q.top));
                for (const FloorRect &r : q.blocks)
                    HPDF_Page_Rectangle(page, HPDF_REAL(r.x), HPDF_REAL(r.y), HPDF_REAL(r.w), HPDF_REAL(r.h));
                HPDF_Page_Fill(page);
                HPDF_Page_GRestore(page);
            }
            HPDF_Page_GRestore(page);
        }
    }
    return bench_pdf::saveAndFree(doc);
}

} // namespace

using bench_pdf::median;
using bench_pdf::timeMs;

int main(int argc, char **argv) {
    QGuiApplication app(argc, argv);
    testing_support::TestEnv env;
    LabelPdfFonts::setFolder(build_paths::labelFontDir());
    testing_support::awaitOrFail(LabelPdfFonts::ensureLoaded());
    // The floor embeds the same font files by their paths, so without both faces there is nothing
    // equal to compare and the bench stops.
    if (!LabelPdfFonts::faces().regular.embedded || !LabelPdfFonts::faces().bold.embedded) {
        std::fprintf(stderr, "the label faces are missing from %s\n", build_paths::labelFontDir().toUtf8().constData());
        return 1;
    }
    const LabelPrintInputs in = sheet();
    LabelPdfRenderer renderer(in);
    // Laid out once, before any timing; the floor only replays the result.
    const Floor floor = precompute(renderer.layoutDocument(true, LabelPdfFonts::faces()));

    size_t oursBytes = 0, floorBytes = 0;
    auto ours = [&] {
        oursBytes = size_t(testing_support::awaitOrFail(LabelPdfRenderer::generateBytes(in, true)).bytes.size());
    };
    auto bare = [&] { floorBytes = bareHaru(floor); };
    // One untimed run of each side fills in the byte counts and keeps first-use costs out of the
    // rounds.
    ours();
    bare();
    std::vector<double> o, f;
    for (int i = 0; i < kRounds; ++i) {
        o.push_back(timeMs(ours));
        f.push_back(timeMs(bare));
    }
    const double om = median(o), fm = median(f);
    // Sizes go to stderr, so stdout carries just the result line.
    std::fprintf(stderr, "%zu pages; %zu bytes ours, %zu bytes floor\n", floor.pages.size(), oursBytes, floorBytes);
    std::printf("label sheet %d: ours %.1f ms, floor %.1f ms, ratio %.2f\n", kLabels, om, fm, om / fm);
    return 0;
}
