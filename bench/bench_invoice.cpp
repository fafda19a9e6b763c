// The invoice document: a 40-line 80 mm invoice with every section on, laid out and
// written by PosReceiptHelper, against libharu writing a bare 80 mm page with the same
// text runs (same texts, fonts, sizes and places) and nothing else. A second line puts
// the same invoice with Devanagari names (split, shaped and drawn as outlines) against
// the Latin one, both ours, in the same run.
#include "core/pdf/pdf_fonts.h"
#include "core/pdf/pdf_shaping.h"
#include "core/pdf/pdf_writer.h"
#include "support/build_paths.h"
#include "features/store/pos/print/receipt_fixtures.h"
#include "features/store/pos/print/pos_receipt_helper.h"
#include "support/await.h"
#include "support/test_env.h"
#include "bench_pdf_floor.h"

#include <QGuiApplication>
#include <hpdf.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <random>
#include <vector>

namespace {

constexpr int kLines = 40;
constexpr int kRounds = 30;

using Names = const char *const[8];
const Names kNames = {"Basmati Rice Premium 5kg", "Masala Chai 250g", "Toor Dal 1kg", "Sunflower Oil 1L Pouch",
                      "Loose Jaggery", "Ghee 500ml Jar", "Turmeric Powder 100g", "Detergent Bar 4 x 150g"};
const Names kHindiNames = {"बासमती चावल प्रीमियम 5kg", "मसाला चाय 250g", "तूर दाल 1kg", "सूरजमुखी तेल 1L पाउच",
                           "खुला गुड़", "घी 500ml जार", "हल्दी पाउडर 100g", "डिटर्जेंट बार 4 x 150g"};

// The sample sale of the tests, with 40 generated lines and the figures that follow.
ReceiptDocumentArgs invoice(const Names &names = kNames) {
    std::mt19937 rng(20261215);
    ReceiptDocumentArgs a = receipt_fixtures::sampleSale();
    a.deliveryType = "Home Delivery";
    a.items.clear();
    a.taxableAmount = a.totalTax = a.totalDiscount = 0;
    a.totalPrice.reset();
    for (int i = 0; i < kLines; ++i) {
        const double price = 20 + double(rng() % 90000) / 100.0;
        a.items.push_back(ReceiptLineItem::fromMap({{"name", names[rng() % 8]},
                                                    {"sku", "42-" + std::to_string(1000 + i)},
                                                    {"hsn", "1006"},
                                                    {"qty", double(1 + rng() % 4)},
                                                    {"price", price},
                                                    {"discount_percent", double(rng() % 3 * 5)},
                                                    {"tax_rate", rng() % 2 ? 5.0 : 18.0},
                                                    {"tax_type", "inclusive"}}));
        const auto &it = a.items.back();
        a.taxableAmount += it.taxableAmount;
        a.totalTax += it.taxAmount;
        a.totalDiscount += it.discountAmount;
    }
    a.deliveryCharges = 40;
    a.netPayable = a.taxableAmount + a.totalTax + a.packagingCost + a.deliveryCharges;
    a.amountPaid = a.netPayable;
    a.balanceDue = 0;
    return a;
}

void onError(HPDF_STATUS, HPDF_STATUS, void *) {}

// The bare engine: one page, the given text runs, saved to memory.
size_t bareHaru(const pdf::Page &laid) {
    HPDF_Doc doc = HPDF_New(&onError, nullptr);
    HPDF_SetCompressionMode(doc, HPDF_COMP_ALL);
    HPDF_Page page = HPDF_AddPage(doc);
    HPDF_Page_SetWidth(page, HPDF_REAL(laid.width));
    HPDF_Page_SetHeight(page, HPDF_REAL(laid.height));
    HPDF_Font regular = HPDF_GetFont(doc, "Helvetica", "WinAnsiEncoding");
    HPDF_Font bold = HPDF_GetFont(doc, "Helvetica-Bold", "WinAnsiEncoding");
    HPDF_Page_BeginText(page);
    for (const pdf::TextRun *r : laid.textRuns()) {
        HPDF_Page_SetFontAndSize(page, r->font == pdf::Font::HelveticaBold ? bold : regular, HPDF_REAL(r->size));
        HPDF_Page_TextOut(page, HPDF_REAL(r->box.x), HPDF_REAL(laid.height - r->baseline),
                          pdf::toWinAnsi(r->text).c_str());
    }
    HPDF_Page_EndText(page);
    return bench_pdf::saveAndFree(doc);
}

} // namespace

using bench_pdf::median;
using bench_pdf::timeMs;

int main(int argc, char **argv) {
    QGuiApplication app(argc, argv);
    testing_support::TestEnv env;
    // The bench sits outside the program folder: the script faces are where the build copied them.
    pdf::script_faces::setFolder(build_paths::labelFontDir());
    if (!pdf::script_faces::available(pdf::ScriptFace::Devanagari, false))
        std::fprintf(stderr, "the script faces are missing from %s: Devanagari prints as boxes\n",
                     build_paths::labelFontDir().toUtf8().constData());
    const ReceiptDocumentArgs args = invoice();
    // The laid-out page gives the floor its runs; the pictures are those the invoice prints.
    const pdf::Document laid = pos_receipt_detail::layoutReceipt(
        args, 1.0, testing_support::awaitOrFail(pos_receipt_detail::loadLogoBytes()),
        testing_support::awaitOrFail(pos_receipt_detail::loadNamasteBytes()));
    const pdf::Page &page = laid.pages.at(0);

    size_t oursBytes = 0, floorBytes = 0;
    auto ours = [&] { oursBytes = size_t(testing_support::awaitOrFail(PosReceiptHelper::buildPdfReceiptBytes(args)).size()); };
    auto floor = [&] { floorBytes = bareHaru(page); };
    ours();
    floor();
    std::vector<double> o, f;
    for (int i = 0; i < kRounds; ++i) {
        o.push_back(timeMs(ours));
        f.push_back(timeMs(floor));
    }
    const double om = median(o), fm = median(f);
    std::fprintf(stderr, "%zu text runs; %zu bytes ours, %zu bytes floor\n", page.textRuns().size(), oursBytes,
                 floorBytes);
    std::printf("invoice %d lines: ours %.3f ms, floor %.3f ms, ratio %.2f\n", kLines, om, fm, om / fm);

    // Devanagari names against Latin ones: the first build shapes every name (kept for
    // the next), the rounds after it show what a counter printing all day pays.
    const ReceiptDocumentArgs hindi = invoice(kHindiNames);
    size_t hindiBytes = 0;
    auto shaped = [&] { hindiBytes = size_t(testing_support::awaitOrFail(PosReceiptHelper::buildPdfReceiptBytes(hindi)).size()); };
    const double first = timeMs(shaped);
    std::vector<double> h, l;
    for (int i = 0; i < kRounds; ++i) {
        h.push_back(timeMs(shaped));
        l.push_back(timeMs(ours));
    }
    const double hm = median(h), lm = median(l);
    const auto logo = testing_support::awaitOrFail(pos_receipt_detail::loadLogoBytes());
    const auto namaste = testing_support::awaitOrFail(pos_receipt_detail::loadNamasteBytes());
    pdf::Document hindiLaid;
    std::vector<double> lay, wr, raw;
    for (int i = 0; i < kRounds; ++i) {
        lay.push_back(timeMs([&] { hindiLaid = pos_receipt_detail::layoutReceipt(hindi, 1.0, logo, namaste); }));
        wr.push_back(timeMs([&] { pdf::writePdf(hindiLaid); }));
        raw.push_back(timeMs([&] { pdf::writePdf(hindiLaid, pdf::WriteOptions{false}); }));
    }
    std::fprintf(stderr, "%zu bytes Devanagari; its first build %.3f ms; laying out %.3f ms, writing %.3f ms "
                         "(%.3f ms uncompressed, %lld bytes)\n",
                 hindiBytes, first, median(lay), median(wr), median(raw),
                 (long long)pdf::writePdf(hindiLaid, pdf::WriteOptions{false}).size());
    std::printf("invoice %d lines Devanagari names: ours %.3f ms, floor %.3f ms, ratio %.2f\n", kLines, hm, lm,
                hm / lm);
    return 0;
}
