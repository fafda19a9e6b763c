/*
 * Checks the PDF code from text measurement through layout to the written bytes. Most layout tests
 * build a node tree, run it through paintAt and inspect the elements left on the page, with
 * expected positions computed from textWidth instead of fixed numbers. The writer tests pass such
 * pages, or ones built by hand, to writePdf and search its output for drawing operators. QR
 * encoding is tested apart, by symbol size and refused input.
 */
#include "core/pdf/pdf_fonts.h"
#include "core/pdf/pdf_layout.h"
#include "core/pdf/pdf_writer.h"
#include "core/pdf/qr_code.h"

#include <QStringList>
#include <gtest/gtest.h>

namespace pdf_layout_test {

using namespace pdf;
using namespace pdf::layout;

namespace {

// Layout has to come first: the node's height is known only once a width is given, and both the
// page and the paint area take that height.
Page paintAt(const NodePtr &n, double width) {
    n->layout(width);
    Page p;
    p.width = width;
    p.height = n->height();
    n->paint(p, {0, 0, width, n->height()});
    return p;
}

} // namespace

TEST(PdfFonts, WinAnsiBytes) {
    EXPECT_EQ(toWinAnsi("Abc 1"), "Abc 1");
    EXPECT_EQ(toWinAnsi(QString::fromUtf8("é€—’…")), "\xE9\x80\x97\x92\x85");
    // No rupee sign, no Devanagari, no emoji (one "?" for a surrogate pair), no tabs.
    EXPECT_EQ(toWinAnsi(QString::fromUtf8("₹5 नमस्ते 😀\t")), "?5 ?????? ??");
    // Helvetica widths in 1/1000 em: "H" 722, "i" 222; bold "i" 278.
    EXPECT_NEAR(textWidth(Font::Helvetica, "Hi", 10), 9.44, 1e-9);
    // Bold has its own widths: 278 × 10 / 1000 gives 2.78, where the regular "i" would give 2.22.
    EXPECT_NEAR(textWidth(Font::HelveticaBold, "i", 10), 2.78, 1e-9);
    // What WinAnsi lacks measures as it is shaped and drawn: the rupee sign in Noto Sans
    // (572/1000 em), not as the "?" it is written as in the text encoding.
    EXPECT_NEAR(textWidth(Font::Helvetica, QString::fromUtf8("₹"), 10), 5.72, 1e-9);
}

TEST(PdfLayout, TextWrapsAtSpacesThenInsideLongWords) {
    const double size = 10;
    const double wordW = textWidth(Font::Helvetica, "alpha", size);
    auto lines = [&](const QString &t, double width) {
        QStringList out;
        const Page page = paintAt(text({{t, Font::Helvetica, size}}), width);
        for (const auto *r : page.textRuns()) out << r->text;
        return out;
    };
    // One point of slack holds "alpha" but not the following space, which alone is 2.78 wide at
    // size 10.
    EXPECT_EQ(lines("alpha beta", wordW + 1), (QStringList{"alpha", "beta"}));
    EXPECT_EQ(lines("alpha   beta", 1000), (QStringList{"alpha   beta"}));
    // The empty line between the two breaks produces no text run, so two entries come back, not
    // three.
    EXPECT_EQ(lines("alpha\n\nbeta", 1000), (QStringList{"alpha", "beta"}));
    // Room for three letters splits ten into 3 + 3 + 3 + 1. The extra 0.01 keeps rounding from
    // pushing the third letter out.
    const QStringList broken = lines("go mmmmmmmmmm", textWidth(Font::Helvetica, "mmm", size) + 0.01);
    EXPECT_EQ(broken, (QStringList{"go", "mmm", "mmm", "mmm", "m"}));
    EXPECT_TRUE(lines("", 100).isEmpty());

    // No two of these words fit side by side in the width of "alpha", so the text would take four
    // lines; the limit of 2 halves that. Each line adds 1.2 to the font's line height.
    const NodePtr capped = text({{"one two three four", Font::Helvetica, size}}, Align::Start, 2);
    capped->layout(wordW);
    EXPECT_NEAR(capped->height(), 2 * (lineHeight(Font::Helvetica, size) + 1.2), 1e-9);
}

TEST(PdfLayout, SpansShareALineAndAlign) {
    const Page p = paintAt(text({{"Status : ", Font::Helvetica, 8}, {"Paid", Font::HelveticaBold, 8}}, Align::End, 0,
                                true),
                           200);
    const auto r = p.textRuns();
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0]->text, "Status : ");
    EXPECT_EQ(r[1]->font, Font::HelveticaBold);
    EXPECT_DOUBLE_EQ(r[0]->baseline, r[1]->baseline);
    // The second span starts exactly where the first ends, and end alignment puts the pair's right
    // edge at the full width of 200.
    EXPECT_NEAR(r[0]->box.right(), r[1]->box.x, 1e-9);
    EXPECT_NEAR(r[1]->box.right(), 200, 1e-9);
}

TEST(PdfLayout, ShrinkWordsInsteadOfBreakingThem) {
    const double full = textWidth(Font::HelveticaBold, "1,23,456.00", 10);
    // Text width grows in proportion to font size, so half the needed width brings size 10 down to
    // 5 and the text stays in one run.
    const Page p = paintAt(text({{"1,23,456.00", Font::HelveticaBold, 10}}, Align::End, 0, true, true), full / 2);
    const auto r = p.textRuns();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_NEAR(r[0]->size, 5, 1e-9);
    EXPECT_NEAR(r[0]->box.w, full / 2, 1e-9);
}

TEST(PdfLayout, RowSharesWhatFixedItemsLeave) {
    const NodePtr fixed = gap(30, 10);
    const NodePtr flex = text({{"x", Font::Helvetica, 8}}, Align::Start, 0, true);
    const NodePtr r = row({{fixed}, {flex, 1}}, MainAxis::Start, Align::Start, 4);
    const Page p = paintAt(r, 100);
    // The fixed item takes 30 and the spacing 4, which leaves 66 of 100 for the flexible one,
    // starting at 34.
    EXPECT_NEAR(flex->width(), 66, 1e-9);
    EXPECT_NEAR(p.textRuns()[0]->box.x, 34, 1e-9);
}

TEST(PdfQr, ByteModeAtLevelL) {
    // Twenty digits would fit version 1 in numeric mode; in byte mode they need version 2.
    EXPECT_EQ(encodeQr("12345678901234567890", QrLevel::L).modules, 25);
    // A symbol has 17 + 4 × version modules a side: 21 for version 1, which holds these five
    // bytes, and 25 for version 2.
    EXPECT_EQ(encodeQr("hello", QrLevel::L).modules, 21);
    EXPECT_THROW(encodeQr("", QrLevel::L), QrError);
    // The largest symbol holds 2953 bytes at level L, so 4000 cannot be encoded.
    EXPECT_THROW(encodeQr(QByteArray(4000, 'a'), QrLevel::L), QrError);
}

TEST(PdfWriter, RefusesWhatItCannotWrite) {
    Document d;
    d.pages.push_back(Page{200, kUnboundedHeight, {}});
    EXPECT_THROW(writePdf(d), PdfError);
    // Each step removes the previous cause of refusal before adding the next, so every throw has a
    // single reason and the last document passes.
    d.pages[0].height = 300;
    d.pages[0].elements.emplace_back(Picture{QByteArray("not a png"), {0, 0, 10, 10}});
    EXPECT_THROW(writePdf(d), PdfError);
    d.pages[0].elements.clear();
    d.pages[0].elements.emplace_back(TextRun{"Hello", Font::Helvetica, 10, {}, {10, 10, 30, 12}, 20});
    EXPECT_TRUE(writePdf(d).startsWith("%PDF-1."));
}

TEST(PdfLayout, LetterSpacingWidensTheRunAndReachesTheWriter) {
    Span spaced{"AB C", Font::HelveticaBold, 13};
    spaced.letterSpacing = 0.8;
    const Page p = paintAt(text({spaced}), 500);
    const auto r = p.textRuns();
    ASSERT_EQ(r.size(), 1u);
    // The spacing follows each of the four characters, the space and the last letter included: 4 ×
    // 0.8 adds 3.2.
    EXPECT_NEAR(r[0]->box.w, textWidth(Font::HelveticaBold, "AB C", 13) + 4 * 0.8, 1e-9);
    EXPECT_DOUBLE_EQ(r[0]->charSpacing, 0.8);

    Document d;
    Page page = p;
    page.height = 40;
    // A plain run after the spaced one sets the spacing back.
    page.elements.emplace_back(TextRun{"plain", Font::Helvetica, 10, {}, {0, 20, 30, 12}, 30});
    d.pages.push_back(page);
    // The false option leaves the page operators readable in the output, which the searches below
    // depend on.
    const QByteArray raw = writePdf(d, {false});
    EXPECT_TRUE(raw.contains("0.8 Tc")) << raw.toStdString();
    // "0.8 Tc" does not contain this text, so a match proves a separate reset.
    EXPECT_TRUE(raw.contains("0 Tc"));
}

TEST(PdfLayout, FittedRoundedBoxHugsItsChild) {
    BoxStyle s;
    s.borderWidth = 1.4;
    s.cornerRadius = 3;
    s.fitChild = true;
    s.hasBackground = true;
    s.background = Color::hex(0xE0E0E0);
    const NodePtr b = box(gap(40, 10), s);
    const Page p = paintAt(column({b}, Align::Center), 200);
    const auto frames = p.all<FrameRect>();
    ASSERT_EQ(frames.size(), 1u);
    // The border counts on both sides: 40 + 2 × 1.4 = 42.8, which centred in 200 starts at 78.6.
    EXPECT_NEAR(frames[0]->box.w, 40 + 2 * 1.4, 1e-9);
    EXPECT_NEAR(frames[0]->box.x, (200 - 42.8) / 2, 1e-9);
    EXPECT_DOUBLE_EQ(frames[0]->radius, 3);
    EXPECT_DOUBLE_EQ(p.all<FilledRect>()[0]->radius, 3);

    Document d;
    d.pages.push_back(p);
    d.pages[0].height = 20;
    // The background and the frame each have four rounded corners, which makes the minimum of
    // eight curves.
    const QByteArray raw = writePdf(d, {false});
    // Rounded corners are curves; a plain rectangle would be one "re".
    EXPECT_GE(raw.count(" c\n"), 8) << raw.toStdString();
    EXPECT_FALSE(raw.contains(" re\n"));
}

} // namespace pdf_layout_test
