// The label renderer's pages as display lists: page counts and sizes, values of the
// field tokens and codes, the code geometry, colours and the failures of a generation.
#include "label_pdf_fixtures.h"

#include "core/pdf/barcode.h"
#include "core/pdf/pdf_writer.h"
#include "core/utils/errors.h"
#include "support/await.h"
#include "support/test_env.h"

#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <limits>

namespace label_pdf_layout_test {

using namespace label_fixtures;
using testing_support::awaitOrFail;

namespace {

// The suite setup runs once, before the first test object exists, because `layout` reads
// `LabelPdfFonts::faces()` directly and never waits for a load. A test that resets the faces must
// therefore load them again before it ends, or the tests after it lay out without them.
class LabelPdfLayout : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Any load made earlier in the same process is dropped first, so the faces come from the
        // folder set on the next line.
        LabelPdfFonts::resetForTests();
        LabelPdfFonts::setFolder(shippedFontFolder());
        awaitOrFail(LabelPdfFonts::ensureLoaded());
    }
    testing_support::TestEnv env;
};

// Points in a millimetre: 72 points to the inch over 25.4 mm to the inch, so 50 mm of paper is
// 141.73 points.
constexpr double kMm = 72.0 / 25.4;

} // namespace

// Filling rounds the quantity up to whole rows: 5 labels at 2 per row become 6 on three pages,
// while without it the last page holds the one left over. A quantity that already ends a row, 8 at
// 4 per row, gains nothing.
TEST_F(LabelPdfLayout, PagesHoldOneRowOfLabels) {
    struct Case {
        int perRow, quantity;
        bool fill;
        std::vector<int> want;
    };
    const std::vector<Case> cases = {
        {3, 1, true, {3}},  {3, 1, false, {1}},       {2, 5, false, {2, 2, 1}},
        {2, 5, true, {2, 2, 2}}, {4, 7, true, {4, 4}}, {4, 8, true, {4, 4}},
        {1, 3, true, {1, 1, 1}},
    };
    for (const Case &c : cases) {
        // Both modes must break pages alike, although `labelsPerPage` counts clips in print and
        // outlines in the preview.
        for (bool forPrint : {false, true}) {
            SCOPED_TRACE(std::to_string(c.perRow) + " per row, " + std::to_string(c.quantity) +
                         (c.fill ? " filled" : "") + (forPrint ? " print" : " preview"));
            LabelTemplateTexts t;
            t.perRow = std::to_string(c.perRow);
            EXPECT_EQ(labelsPerPage(layout(inputs(templateRow({}, t), c.quantity, c.fill), forPrint), forPrint), c.want);
        }
    }
    // A run is capped: 500 labels asked for end at 200 pages. The `{}` makes an empty optional
    // rather than an empty list, so the designer's default objects are on these labels.
    const pdf::Document many = layout(inputs(templateRow({}), 500), true);
    EXPECT_EQ(many.pages.size(), 200u);
}

TEST_F(LabelPdfLayout, PageSizes) {
    // Print: the paper, whatever the label; a larger label is cut at its own edges.
    LabelTemplateTexts big;
    big.width = "100";
    big.height = "50";
    // The label is twice the paper in both directions, so a page sized by the label would be 100
    // mm wide instead of 50.
    LabelPdfRenderer onSmallPaper(inputs(templateRow(std::nullopt, big), 1, false, 50, 25));
    const pdf::Document d = onSmallPaper.layoutDocument(true, LabelPdfFonts::faces());
    ASSERT_EQ(d.pages.size(), 1u);
    EXPECT_NEAR(d.pages[0].width, 141.73, 0.01);
    EXPECT_NEAR(d.pages[0].height, 70.87, 0.01);
    EXPECT_NEAR(onSmallPaper.pageFormat().width, 141.73, 0.01);
    EXPECT_EQ(onSmallPaper.pageFormat().marginLeft, 0);
    const auto clips = d.pages[0].all<pdf::ClipBegin>();
    ASSERT_EQ(clips.size(), 1u);
    // The clip keeps the label's full 100 x 50 mm and is not narrowed to the paper.
    EXPECT_NEAR(clips[0]->box.w, 100 * kMm, 1e-9);
    EXPECT_NEAR(clips[0]->box.h, 50 * kMm, 1e-9);
    // The clip opened for the label has to be closed as the page's last element.
    EXPECT_TRUE(std::holds_alternative<pdf::ClipEnd>(d.pages[0].elements.back()));
    EXPECT_TRUE(d.pages[0].all<pdf::FrameRect>().empty());  // no outline in print

    LabelPdfRenderer a4(inputs(templateRow(), 1, false, 210, 297));
    a4.layoutDocument(true, LabelPdfFonts::faces());
    EXPECT_NEAR(a4.pageFormat().width, 595.28, 0.01);
    EXPECT_NEAR(a4.pageFormat().height, 841.89, 0.01);

    // Preview: as wide as the row, bounded to 10..400 mm; as high as the paper or the label
    // with its caption room and 8 mm, whichever is more.
    struct Preview {
        const char *width, *perRow, *lMargin, *hGap;
        double wantMm;
    };
    // In the first case the left margin counts on both sides and gaps only between labels: 4 + 90
    // + 8 = 102 mm. The second would be 5 x 300 = 1500 mm and stops at 400; the third is raised
    // from 8 to 10.
    for (const Preview &c : std::vector<Preview>{{"30", "3", "2", "4", 2 * 2 + 3 * 30 + 2 * 4},
                                                 {"300", "5", "0", "0", 400},
                                                 {"8", "1", "0", "0", 10}}) {
        LabelTemplateTexts t;
        t.width = c.width;
        t.perRow = c.perRow;
        t.lMargin = c.lMargin;
        t.hGap = c.hGap;
        // The paper is 50 mm wide in all three cases, and none of the widths wanted is 50: the
        // preview's width does not follow the paper.
        LabelPdfRenderer r(inputs(templateRow({}, t), 1, false, 50, 10));
        r.layoutDocument(false, LabelPdfFonts::faces());
        EXPECT_NEAR(r.pageFormat().width, c.wantMm * kMm, 1e-9) << c.width << " x " << c.perRow;
    }
    LabelTemplateTexts tall;
    tall.tMargin = "3";
    // Paper 10 mm high is less than the 41 mm the label needs, so the label decides the height.
    LabelPdfRenderer preview(inputs(templateRow(std::nullopt, tall), 1, false, 50, 10));
    const pdf::Document p = preview.layoutDocument(false, LabelPdfFonts::faces());
    // Caption room of the default barcode: 1 + 2.5 + 1.5 mm under the 25 mm label.
    EXPECT_NEAR(preview.pageFormat().height, (3 + 25 + 5 + 8) * kMm, 1e-9);
    // The outline takes in the label and its caption room, 25 + 5 mm, but neither the top margin
    // nor the extra 8 mm.
    EXPECT_NEAR(p.pages[0].all<pdf::FrameRect>()[0]->box.h, 30 * kMm, 1e-9);
    EXPECT_EQ(p.pages[0].all<pdf::FrameRect>()[0]->width, 0.3);
}

// At scale 1.2 a label is 36 mm wide and its gap 6, a step of 42 mm, so the labels start at 2, 44
// and 86 mm. The last lies beyond the 50 mm paper and still gets its clip: a row is not shortened
// to fit.
TEST_F(LabelPdfLayout, LabelsArePlacedByMarginsAndScaledGaps) {
    LabelTemplateTexts t;
    t.perRow = "3";
    t.width = "30";
    t.lMargin = "2";
    t.tMargin = "4";
    t.hGap = "5";
    LabelPrintInputs in = inputs(templateRow({}, t), 3);
    in.scale = 1.2;
    const pdf::Document doc = layout(in, true);
    const auto clips = doc.pages[0].all<pdf::ClipBegin>();
    ASSERT_EQ(clips.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(clips[i]->box.x, (2 + i * (30 * 1.2 + 5 * 1.2)) * kMm, 1e-9);
        EXPECT_NEAR(clips[i]->box.y, 4 * kMm, 1e-9);  // margins are not scaled
        EXPECT_NEAR(clips[i]->box.w, 36 * kMm, 1e-9);
    }
    // Unbounded, the 30 mm label would be 90 mm wide; at 1.4 it is 42.
    in.scale = 3;  // bounded to 1.4
    const pdf::Document bounded = layout(in, true);
    EXPECT_NEAR(bounded.pages[0].all<pdf::ClipBegin>()[0]->box.w, 42 * kMm, 1e-9);
}

TEST_F(LabelPdfLayout, TokenValuesAndTitles) {
    LabelPrintInputs in = inputs(templateRow());
    LabelPdfRenderer sample(in);
    EXPECT_EQ(sample.tokenValue("{product_name}"), "Tawa Roti");
    EXPECT_EQ(sample.tokenValue("{store_name}"), "Test Store");
    EXPECT_EQ(sample.tokenValue("{price}"), "\u20B949.00");
    EXPECT_EQ(sample.tokenValue("{campare_at_price}"), "\u20B959.00");
    // The sample product has no custom batch, so the token falls back to `batchNo`.
    EXPECT_EQ(sample.tokenValue("{btcn}"), "B001");
    // A known token without a value gives an empty text, whereas an unknown one comes back as it
    // was written.
    EXPECT_EQ(sample.tokenValue("{wgt}"), "");
    EXPECT_EQ(sample.tokenValue("{varient_details}"), "");
    EXPECT_EQ(sample.tokenValue("{foo}"), "{foo}");
    // The photo's token has no text value and comes back unchanged, so a photo object must not be
    // drawn through the text path.
    EXPECT_EQ(sample.tokenValue("{product_image}"), "{product_image}");

    // Two decimals and no thousands separator.
    in.product.price = 1234.5;
    in.product.batchNoCustom = "";
    in.product.skuCustom = "";
    EXPECT_EQ(LabelPdfRenderer(in).tokenValue("{price}"), "\u20B91234.50");
    EXPECT_EQ(LabelPdfRenderer(in).tokenValue("{btcn}"), "");  // an empty custom batch beats batch_no
    // Here an empty custom value falls back to `sku`, the opposite of the batch token above.
    EXPECT_EQ(LabelPdfRenderer(in).tokenValue("{custom_sku}"), "511-1979");
    // A missing price gives no text at all, not a currency sign with a zero.
    in.product.price.reset();
    EXPECT_EQ(LabelPdfRenderer(in).tokenValue("{price}"), "");

    // A colon and a space are put between title and value. A title already ending in a colon, a
    // full-width colon or a semicolon gets the space alone, so no mark is doubled.
    EXPECT_EQ(LabelPdfRenderer::joinTitleValue("MRP", ""), "MRP: ");
    EXPECT_EQ(LabelPdfRenderer::joinTitleValue("MRP", "\u20B949.00"), "MRP: \u20B949.00");
    EXPECT_EQ(LabelPdfRenderer::joinTitleValue("MRP:", "\u20B949.00"), "MRP: \u20B949.00");
    EXPECT_EQ(LabelPdfRenderer::joinTitleValue("MRP\uFF1A", "5"), "MRP\uFF1A 5");
    EXPECT_EQ(LabelPdfRenderer::joinTitleValue("Batch;", "B1"), "Batch; B1");

    // Through a page: a text object without text prints "Text"; a title is trimmed and joined.
    LabelCanvasObject text = object("text", 1, 1, 30, 6);
    LabelCanvasObject price = object("{price}", 1, 8, 30, 6);
    price.title = "  MRP  ";
    // With neither title nor value this object adds no run, which is why the page text below has
    // two parts and not three.
    LabelCanvasObject wgt = object("{wgt}", 1, 15, 30, 6);
    const pdf::Document d = layout(inputs(templateRow(std::vector{text, price, wgt})), true);
    EXPECT_EQ(pageText(d.pages[0]), QString::fromUtf8("Text|MRP: ₹49.00"));
}

TEST_F(LabelPdfLayout, CodeValues) {
    // The object goes in as JSON under the keys of a saved template, and the product by value, so
    // each call sees `p` as it stands at that moment.
    auto code = [](LocalProduct p, const char *from, const char *custom = "") {
        LabelPrintInputs in = inputs(templateRow());
        in.product = std::move(p);
        return LabelPdfRenderer(in).codeValue({{"token", "{barcode}"}, {"create_from", from}, {"create_from_text", custom}});
    };
    LocalProduct p = ProductLabelPrintHelper::sampleProduct();
    p.skuCustom = "";
    // `SKU` passes over an empty custom SKU and takes the plain one, while `CUSTOM_SKU` below
    // returns the empty text because the field is present.
    EXPECT_EQ(code(p, "SKU"), "511-1979");
    EXPECT_EQ(code(p, "URL"), "511-1979");
    EXPECT_EQ(code(p, "CUSTOM_SKU"), "");  // present, even empty
    p.skuCustom = "RICE-5";
    EXPECT_EQ(code(p, "SKU"), "RICE-5");
    EXPECT_EQ(code(p, "CUSTOM_SKU"), "RICE-5");
    EXPECT_EQ(code(p, "HSN_SAC"), "1905");
    EXPECT_EQ(code(p, "CUSTOM_TEXT", "ABC 1"), "ABC 1");
    EXPECT_EQ(code(p, "PRODUCT_ID"), "511-1979");
    p.skuCustom.reset();
    p.sku.reset();
    // The sample's SKU reads the same as its store and product ids joined, 511-1979. With both
    // SKUs gone and new ids, 7-42 can only come from the ids.
    p.id = 42;
    p.storeId = 7;
    EXPECT_EQ(code(p, "SKU"), "7-42");
    EXPECT_EQ(code(p, "CUSTOM_SKU"), "");
    // A negative id is encoded alone, without the store's id in front.
    p.id = -7;
    EXPECT_EQ(code(p, "PRODUCT_ID"), "-7");
    p.hsnSac.reset();
    EXPECT_EQ(code(p, "HSN_SAC"), "");
}

// The caption takes its room from the bars: 14 mm is 39.69 points, less a 1 mm gap (2.83), the 5
// point caption and 1 point more, which leaves 30.85.
TEST_F(LabelPdfLayout, BarcodeWithItsCaption) {
    LabelCanvasObject bar = object("{barcode}", 1.5, 1.5, 40, 14);
    const pdf::Document d = layout(inputs(templateRow(std::vector{bar})), true);
    const auto symbols = d.pages[0].all<pdf::BarSymbol>();
    ASSERT_EQ(symbols.size(), 1u);
    const pdf::BarSymbol &s = *symbols[0];
    EXPECT_EQ(s.data, "511-1979");
    EXPECT_NEAR(s.box.w, 40 * kMm, 1e-9);
    EXPECT_NEAR(s.box.h, 30.9, 0.1);
    EXPECT_NEAR(s.box.h, 14 * kMm - kMm - 6, 1e-9);
    ASSERT_FALSE(s.bars.empty());
    // The first and last bars touch the box's edges, so no quiet zone is kept inside it.
    EXPECT_NEAR(s.bars.front().x, s.box.x, 1e-9);
    EXPECT_NEAR(s.bars.back().right(), s.box.right(), 1e-9);
    const auto runs = d.pages[0].textRuns();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0]->text, "511-1979");
    EXPECT_EQ(runs[0]->size, 5);  // 1.8 x 2.5 raised to 5
    EXPECT_NEAR(runs[0]->box.y - s.box.bottom(), 2.83, 0.01);
    EXPECT_NEAR(runs[0]->box.x + runs[0]->box.w / 2, s.box.x + s.box.w / 2, 1e-6);  // centred
    EXPECT_EQ(runs[0]->face, LabelPdfFonts::faces().regular.embedded);

    // Without its caption the bars fill the box; an empty value encodes "0" with no caption.
    bar.showCodeText = false;
    // The symbol is copied because the document is a temporary: a reference into its page would
    // dangle after this line.
    const pdf::BarSymbol full = *layout(inputs(templateRow(std::vector{bar})), true).pages[0].all<pdf::BarSymbol>()[0];
    EXPECT_NEAR(full.box.h, 14 * kMm, 1e-9);
    bar.showCodeText = true;
    // `createFromText` stays empty, so there is no value to encode.
    bar.createFrom = "CUSTOM_TEXT";
    const pdf::Document empty = layout(inputs(templateRow(std::vector{bar})), true);
    EXPECT_EQ(empty.pages[0].all<pdf::BarSymbol>()[0]->data, "0");
    EXPECT_TRUE(empty.pages[0].textRuns().empty());
}

TEST_F(LabelPdfLayout, QrCodeSquareWithItsCaption) {
    LabelCanvasObject qr = object("{qr}", 2, 2, 16, 16);
    const pdf::Document plain = layout(inputs(templateRow(std::vector{qr})), true);
    // The reference points into `plain`, which therefore has to stay a named document.
    const pdf::QrSymbol &q = *plain.pages[0].all<pdf::QrSymbol>()[0];
    EXPECT_EQ(q.data, "511-1979");
    EXPECT_NEAR(q.box.w, 16 * kMm, 1e-9);
    EXPECT_EQ(q.box.w, q.box.h);
    EXPECT_EQ(q.modules, 21);  // 8 bytes at level L fit version 1
    EXPECT_TRUE(plain.pages[0].textRuns().empty());

    qr.showCodeText = true;
    qr.fontMm = 2;
    const pdf::Document captioned = layout(inputs(templateRow(std::vector{qr})), true);
    const pdf::QrSymbol &c = *captioned.pages[0].all<pdf::QrSymbol>()[0];
    const double gap = kMm, cs = 5;  // 1.6 x 2 raised to 5
    // The caption only needs height, but the code must stay square, so its width shrinks as well:
    // from 45.35 to 36.52 points.
    EXPECT_NEAR(c.box.w, 16 * kMm - gap - (1 + cs), 1e-9);
    EXPECT_NEAR(c.box.x + c.box.w / 2, 10 * kMm, 1e-9);  // centred across the box
    const auto runs = captioned.pages[0].textRuns();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0]->size, cs);
    EXPECT_NEAR(runs[0]->box.y, c.box.bottom() + gap, 1e-9);
}

TEST_F(LabelPdfLayout, TextFacesSizesAndLines) {
    LabelCanvasObject name = object("{product_name}", 1, 1, 48, 20);
    name.fontWeight = "bold";
    name.fontStyle = "italic";
    name.fontMm = 3;
    name.align = "right";
    name.color = "#d32f2f";
    LabelPrintInputs in = inputs(templateRow(std::vector{name}));
    // Long enough to need more than three lines at this size, so the limit is what ends it.
    in.product.name = "one two three four five six seven eight nine ten eleven twelve thirteen fourteen fifteen "
                      "sixteen seventeen eighteen nineteen twenty twenty-one twenty-two twenty-three";
    in.scale = 0.5;  // bounded to 0.7
    const pdf::Document d = layout(in, true);
    const auto runs = d.pages[0].textRuns();
    ASSERT_EQ(runs.size(), 3u);  // broken into at most three lines
    const LabelPdfFonts::Faces faces = LabelPdfFonts::faces();
    for (const auto *r : runs) {
        EXPECT_EQ(r->face, faces.boldItalic.embedded);
        // A text's size is its millimetres times 2.2 points, not the 2.83 of a true millimetre: 3
        // x 0.7 x 2.2 = 4.62.
        EXPECT_NEAR(r->size, 3 * 0.7 * 2.2, 1e-9);
        EXPECT_EQ(r->color, pdf::Color::hex(0xD32F2F));
        EXPECT_NEAR(r->box.right(), (1 + 48) * 0.7 * kMm, 1e-6);  // right-aligned in the box
    }
    // Centred vertically in the box.
    const double top = runs.front()->box.y, bottom = runs.back()->box.bottom();
    EXPECT_NEAR((top + bottom) / 2, (1 + 10) * 0.7 * kMm, 1e-6);

    // The weight is compared with its case, so "Bold" gets the regular face.
    for (const auto &[weight, style, want] : std::vector<std::tuple<const char *, const char *, pdf::FacePtr>>{
             {"bold", "normal", faces.bold.embedded},
             {"normal", "italic", faces.italic.embedded},
             {"normal", "normal", faces.regular.embedded},
             {"Bold", "normal", faces.regular.embedded}}) {
        name.fontWeight = weight;
        name.fontStyle = style;
        // The row is a snapshot of the object, so it has to be built anew after each change to
        // `name`.
        in.templateRow = templateRow(std::vector{name});
        EXPECT_EQ(layout(in, true).pages[0].textRuns()[0]->face, want) << weight << " " << style;
    }
}

TEST_F(LabelPdfLayout, BordersAndColours) {
    LabelCanvasObject boxed = object("{sku}", 1, 1, 20, 5);
    boxed.borderMm = 1;
    boxed.borderStyle = "dotted";
    boxed.borderColor = "#1565C0";
    LabelCanvasObject none = object("{hsn}", 1, 10, 20, 5);
    none.borderMm = 1;
    none.borderStyle = "none";
    const pdf::Document d = layout(inputs(templateRow(std::vector{boxed, none})), true);
    const auto frames = d.pages[0].all<pdf::FrameRect>();
    // Print draws no label outline, so the one frame is the first object's border; the style
    // "none" wins over a width of 1 mm.
    ASSERT_EQ(frames.size(), 1u);
    // A border is drawn at 0.35 of its nominal width: 1 mm comes out as 0.99 points.
    EXPECT_NEAR(frames[0]->width, kMm * 0.35, 1e-9);
    EXPECT_EQ(frames[0]->color, pdf::Color::hex(0x1565C0));
    EXPECT_NEAR(frames[0]->box.h, 5 * kMm, 1e-9);

    using R = LabelPdfRenderer;
    // Three digits are doubled one by one, and the hash sign and surrounding blanks are optional.
    // In a six-digit colour an unreadable pair counts as 00 and the others hold; four digits or no
    // colour at all give black.
    EXPECT_EQ(R::pdfHex("#abc"), R::pdfHex("#aabbcc"));
    EXPECT_EQ(R::pdfHex(" f80 "), pdf::Color::hex(0xFF8800));
    EXPECT_EQ(R::pdfHex("red"), pdf::Color::black());
    EXPECT_EQ(R::pdfHex("#zz8800"), pdf::Color::hex(0x008800));
    EXPECT_EQ(R::pdfHex("#abcd"), pdf::Color::black());
    EXPECT_EQ(R::pdfHex(std::nullopt), pdf::Color::black());
}

TEST_F(LabelPdfLayout, DocumentThatIsNoJsonPrintsBlankLabelsOfTheRowsSize) {
    // `fabric_json` is a text that does not parse, so size and labels per row can only come from
    // the row's own columns. The designer's default objects are not put in its place.
    Json row = {{"id", 3}, {"name", "Old"}, {"width", 38.0}, {"height", 20.0}, {"labels_per_row", 2},
                {"fabric_json", "{not json"}};
    const pdf::Document d = layout(inputs(row, 2), false);
    ASSERT_EQ(d.pages.size(), 1u);
    const auto outlines = d.pages[0].all<pdf::FrameRect>();
    ASSERT_EQ(outlines.size(), 2u);
    EXPECT_NEAR(outlines[1]->box.w, 38 * kMm, 1e-9);
    EXPECT_NEAR(outlines[1]->box.h, 20 * kMm, 1e-9);
    EXPECT_EQ(d.pages[0].elements.size(), 2u);  // nothing on them
}

// The 2:1 picture keeps its proportions in the 16 mm square: 16 mm wide, 8 high, and moved down by
// half of the spare 8 mm. Its title is not printed.
TEST_F(LabelPdfLayout, ProductPhotoFittedIntoItsBox) {
    QTemporaryDir dir;
    const QString path = dir.filePath("photo.jpg");
    QImage img(200, 100, QImage::Format_RGB32);
    img.fill(Qt::darkGreen);
    ASSERT_TRUE(img.save(path, "JPEG"));
    LabelCanvasObject photo = object("{product_image}", 2, 2, 16, 16);
    photo.title = "Photo";
    LabelPrintInputs in = inputs(templateRow(std::vector{photo}), 2, false);
    in.product.localImagePath = path.toStdString();
    const pdf::Document d = layout(in, true);
    const auto pics = d.pages[0].all<pdf::Picture>();
    ASSERT_EQ(pics.size(), 1u);
    EXPECT_NEAR(pics[0]->box.w, 16 * kMm, 1e-9);
    EXPECT_NEAR(pics[0]->box.h, 8 * kMm, 1e-9);
    EXPECT_NEAR(pics[0]->box.y, (2 + 4) * kMm, 1e-9);
    EXPECT_TRUE(d.pages[0].textRuns().empty());

    // No file, or a file that is no picture: nothing, never the token's text.
    for (const QString &bad : {dir.filePath("missing.png"), build_paths::readme()}) {
        // The readme exists but does not decode as a picture, so both the missing and the
        // unreadable file are covered.
        in.product.localImagePath = bad.toStdString();
        const pdf::Document none = layout(in, true);
        EXPECT_TRUE(none.pages[0].all<pdf::Picture>().empty());
        EXPECT_TRUE(none.pages[0].textRuns().empty());
    }
}

TEST_F(LabelPdfLayout, GenerationFailsWithTheReason) {
    // Gives the message of the failure, or an empty text when the generation succeeds, so an
    // expected failure that does not happen shows up as a mismatch. The wait ends inside the call,
    // so temporaries passed as `in` live long enough.
    auto fails = [](const LabelPrintInputs &in, bool forPrint = true) -> std::string {
        try {
            awaitOrFail(LabelPdfRenderer::generateBytes(in, forPrint));
        } catch (const std::exception &e) {
            return e.what();
        }
        return "";
    };
    LabelCanvasObject bar = object("{barcode}", 1, 1, 40, 14);
    bar.createFrom = "CUSTOM_TEXT";
    // The escape takes exactly four hex digits, so the text is the rupee sign followed by a 5, and
    // that sign lies outside ISO 8859-1.
    bar.createFromText = "\u20B95";
    EXPECT_EQ(fails(inputs(templateRow(std::vector{bar}))),
              "Error 204: Invalid character in input data (ISO/IEC 8859-1 only)");

    LabelCanvasObject qr = object("{qr}", 1, 1, 16, 16);
    qr.createFrom = "CUSTOM_TEXT";
    // The largest QR code holds 2953 bytes at level L, so 3000 cannot fit in any version.
    qr.createFromText = std::string(3000, 'x');
    EXPECT_EQ(fails(inputs(templateRow(std::vector{qr}))), "QR code could not be made: the text is too long");

    // Numbers of the wrong kind, above the writer's limits or not finite.
    Json row = templateRow();
    row["fabric_json"]["width"] = "50";
    EXPECT_NE(fails(inputs(row)).find("\"width\" holds a text where a number belongs"), std::string::npos);
    row = templateRow();
    row["fabric_json"]["objects"][0]["x"] = true;
    EXPECT_NE(fails(inputs(row), false).find("\"x\""), std::string::npos);
    row = templateRow();
    // At 2.2 points to the millimetre this comes to 660 points, above the limit of 600.
    row["fabric_json"]["objects"][0]["font_mm"] = 300;
    EXPECT_NE(fails(inputs(row)).find("text size outside 0 to 600 points"), std::string::npos);
    row = templateRow();
    row["fabric_json"]["objects"][0]["x"] = std::numeric_limits<double>::infinity();
    EXPECT_NE(fails(inputs(row)).find("not a finite number"), std::string::npos);

    // The process goes on: the next generation succeeds.
    EXPECT_TRUE(awaitOrFail(LabelPdfRenderer::generateBytes(inputs(templateRow()), true)).bytes.startsWith("%PDF-"));
}

// Both loads are started before either is awaited, so the second finds the first still under way
// and has to join it. The count of 1, despite the suite's own load, also shows that the reset
// clears it.
TEST_F(LabelPdfLayout, ConcurrentFontLoadsShareOneLoad) {
    LabelPdfFonts::resetForTests();
    ASSERT_FALSE(LabelPdfFonts::isLoaded());
    auto both = []() -> QCoro::Task<void> {
        auto a = LabelPdfFonts::ensureLoaded();
        auto b = LabelPdfFonts::ensureLoaded();
        co_await std::move(a);
        co_await std::move(b);
    };
    awaitOrFail(both());
    EXPECT_EQ(LabelPdfFonts::loadsStarted(), 1);
    EXPECT_TRUE(LabelPdfFonts::isLoaded());
    // Once the faces are there, another call starts no load.
    awaitOrFail(LabelPdfFonts::ensureLoaded());
    EXPECT_EQ(LabelPdfFonts::loadsStarted(), 1);
    ASSERT_NE(LabelPdfFonts::faces().bold.embedded, nullptr);
    EXPECT_NE(LabelPdfFonts::faces().bold.embedded, LabelPdfFonts::faces().regular.embedded);
}

// The tests above take their expected values from this product: the code 511-1979, the prices, and
// the batch B001, which shows only because no custom batch is set. It needs neither faces nor the
// test environment, hence the plain `TEST`.
TEST(LabelSampleProduct, IsTheBuiltInTawaRoti) {
    const LocalProduct p = ProductLabelPrintHelper::sampleProduct();
    EXPECT_EQ(p.id, 1979);
    EXPECT_EQ(p.storeId, 511);
    EXPECT_EQ(p.name, "Tawa Roti");
    EXPECT_EQ(p.sku, "511-1979");
    EXPECT_EQ(p.skuCustom, "511-1979");
    EXPECT_EQ(p.price, 49.0);
    EXPECT_EQ(p.compareAtPrice, 59.0);
    EXPECT_EQ(p.batchNo, "B001");
    EXPECT_FALSE(p.batchNoCustom.has_value());
    EXPECT_TRUE(p.published && p.buyable && p.selfPickup && p.cod);
    EXPECT_FALSE(p.homeDelivery || p.archived || p.hasVariants);
}

} // namespace label_pdf_layout_test
