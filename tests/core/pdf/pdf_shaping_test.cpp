// Text the base fonts cannot show: split into script runs, shaped by Qt in the shipped
// Noto faces, measured as shaped and written as filled outlines; Latin text untouched.
#include "core/pdf/pdf_fonts.h"
#include "core/pdf/pdf_layout.h"
#include "core/pdf/pdf_shaping.h"
#include "core/pdf/pdf_writer.h"
#include "core/pdf/sfnt_tables.h"
#include "support/build_paths.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <gtest/gtest.h>

namespace pdf_shaping_test {

using namespace pdf;

namespace {

// Decodes the literals as UTF-8 by name, so the script text in this file does not depend on a
// default conversion.
QString u(const char *utf8) { return QString::fromUtf8(utf8); }

// The face folder is set process-wide through script_faces, so SetUp sets it again before each
// test of the fixture. Only the regular Devanagari file is looked for: when it is absent the test
// is skipped, and when it is there the other faces are taken to be there too.
class Shaping : public ::testing::Test {
protected:
    void SetUp() override {
        if (!QFile::exists(build_paths::labelFontDir() + "/NotoSansDevanagari-Regular.ttf"))
            GTEST_SKIP() << "the script faces were not copied into " << build_paths::labelFontDir().toStdString();
        script_faces::setFolder(build_paths::labelFontDir());
    }
    // Indexes come out in the order the glyphs are stored, which need not be left to right; sort
    // by x first when the drawn order matters.
    static std::vector<unsigned> indexes(const ShapedText &s) {
        std::vector<unsigned> out;
        for (const auto &g : s.glyphs) out.push_back(g.index);
        return out;
    }
};

// The prefix tells which way a piece goes, S: for shaped and B: for text left in the base font, so
// one comparison covers both the split and the choice.
std::vector<QString> pieceTexts(const PiecedText &p) {
    std::vector<QString> out;
    for (const TextPiece &piece : p.pieces) out.push_back((piece.shaped ? "S:" : "B:") + piece.text);
    return out;
}

} // namespace

TEST(SfntTables, ReadsTheCharacterMapAndWeight) {
    const QString dir = build_paths::labelFontDir();
    if (!QFile::exists(dir + "/NotoSansDevanagari-Bold.ttf")) GTEST_SKIP() << "no script faces in " << dir.toStdString();
    const SfntInfo regular = SfntInfo::readFile(dir + "/NotoSansDevanagari-Regular.ttf");
    const SfntInfo bold = SfntInfo::readFile(dir + "/NotoSansDevanagari-Bold.ttf");
    ASSERT_TRUE(regular.valid);
    EXPECT_TRUE(regular.contains(0x0915));   // क
    EXPECT_TRUE(regular.contains(0x094D));   // virama
    EXPECT_FALSE(regular.contains(0x0B95));  // Tamil ka
    EXPECT_FALSE(regular.contains(0x4E2D));  // 中
    EXPECT_EQ(regular.weight, 400);
    EXPECT_EQ(bold.weight, 700);
    // Bytes that are no font give an info with valid false, and asking it for a character answers
    // false instead of failing.
    EXPECT_FALSE(SfntInfo::read("not a font").valid);
    EXPECT_FALSE(SfntInfo::read("not a font").contains('a'));
}

TEST_F(Shaping, LatinTextNeedsNothing) {
    // é, the long dash and the ellipsis are beyond ASCII yet within the base font, so being
    // outside ASCII is not by itself a reason to shape.
    for (const char *t : {"Tax Invoice", "NET PAYABLE : Rs 1,110.00", "Café — counter 2…", "tab\there"})
        EXPECT_FALSE(needsShaping(Font::Helvetica, nullptr, u(t))) << t;
    EXPECT_TRUE(needsShaping(Font::Helvetica, nullptr, u("₹5")));
    EXPECT_TRUE(needsShaping(Font::Helvetica, nullptr, u("तूर दाल")));
    // Widths of Latin text are the font's own, to the last digit.
    EXPECT_DOUBLE_EQ(textWidth(Font::Helvetica, "Hi", 10), 9.44);
    const PiecedText p = pieceText(Font::Helvetica, nullptr, "Hi", 10);
    ASSERT_EQ(p.pieces.size(), 1u);
    EXPECT_FALSE(p.pieces[0].shaped);
    // Helvetica's H is 722 and its i 222 thousandths of the size: 944 / 1000 × 10 = 9.44.
    EXPECT_DOUBLE_EQ(p.width, 9.44);
}

TEST_F(Shaping, ConjunctsBecomeOneGlyph) {
    const auto ksha = shapeText(ScriptFace::Devanagari, false, u("क्ष"));
    EXPECT_EQ(ksha->glyphs.size(), 1u);  // क + ् + ष is one ligature glyph
    // Index 0 is a font's missing glyph, so a count of one would not prove that a ligature was
    // found; the comparisons below also rule out a bare क or ष.
    EXPECT_NE(ksha->glyphs[0].index, 0u);
    const auto ka = shapeText(ScriptFace::Devanagari, false, u("क"));
    const auto ssa = shapeText(ScriptFace::Devanagari, false, u("ष"));
    EXPECT_NE(ksha->glyphs[0].index, ka->glyphs[0].index);
    EXPECT_NE(ksha->glyphs[0].index, ssa->glyphs[0].index);
}

TEST_F(Shaping, VowelSignsBeforeTheirConsonant) {
    // Devanagari ि is written after क but drawn before it.
    const auto ka = shapeText(ScriptFace::Devanagari, false, u("क"));
    const auto ki = shapeText(ScriptFace::Devanagari, false, u("कि"));
    ASSERT_EQ(ki->glyphs.size(), 2u);
    const auto consonant =
        std::find_if(ki->glyphs.begin(), ki->glyphs.end(), [&](const auto &g) { return g.index == ka->glyphs[0].index; });
    ASSERT_NE(consonant, ki->glyphs.end());
    // With exactly two glyphs, the one that is not the consonant is the sign: the last if the
    // consonant is stored first, otherwise the first. The storage order is left open and only x
    // decides.
    const auto sign = consonant == ki->glyphs.begin() ? ki->glyphs.end() - 1 : ki->glyphs.begin();
    EXPECT_LT(sign->x, consonant->x);
    // Tamil ொ splits in two: one part before the consonant, one after.
    const auto pa = shapeText(ScriptFace::Tamil, false, u("ப"));
    const auto po = shapeText(ScriptFace::Tamil, false, u("பொ"));
    ASSERT_EQ(po->glyphs.size(), 3u);
    // Sorting a copy by x gives the drawn order; of three glyphs the plain ப has to be the middle
    // one, with a part of the vowel on each side.
    std::vector<ShapedText::Glyph> visual = po->glyphs;
    std::sort(visual.begin(), visual.end(), [](const auto &a, const auto &b) { return a.x < b.x; });
    EXPECT_EQ(visual[1].index, pa->glyphs[0].index);
    // Bengali ি before its consonant too.
    const auto gha = shapeText(ScriptFace::Bengali, false, u("ঘ"));
    const auto ghi = shapeText(ScriptFace::Bengali, false, u("ঘি"));
    ASSERT_EQ(ghi->glyphs.size(), 2u);
    std::vector<ShapedText::Glyph> b = ghi->glyphs;
    std::sort(b.begin(), b.end(), [](const auto &a, const auto &c) { return a.x < c.x; });
    EXPECT_EQ(b[1].index, gha->glyphs[0].index);
}

TEST_F(Shaping, UrduRunsRightToLeftWordsIncluded) {
    const auto oil = shapeText(ScriptFace::Arabic, false, u("تیل"));
    EXPECT_TRUE(oil->rightToLeft);
    EXPECT_EQ(oil->glyphs.size(), 3u);
    EXPECT_GT(oil->advance, 0);
    // Two words with a space between stay one run, so the first word is on the right.
    const PiecedText two = pieceText(Font::Helvetica, nullptr, u("سرسوں کا"), 10);
    // Devanagari words are cut at a space, but here a cut would lay the pieces out left to right
    // and put the first word on the left.
    ASSERT_EQ(two.pieces.size(), 1u);
    ASSERT_TRUE(two.pieces[0].shaped);
    const auto first = shapeText(ScriptFace::Arabic, false, u("سرسوں"));
    std::vector<ShapedText::Glyph> visual = two.pieces[0].shaped->glyphs;
    // Descending x puts the right end first, so the first word's glyphs should lead. As many are
    // taken as the word has when shaped alone, and both lists are then sorted, so what counts is
    // which glyphs stand there and not their order.
    std::sort(visual.begin(), visual.end(), [](const auto &a, const auto &b) { return a.x > b.x; });
    std::vector<unsigned> rightmost, alone = indexes(*first);
    for (size_t i = 0; i < alone.size() && i < visual.size(); ++i) rightmost.push_back(visual[i].index);
    std::sort(rightmost.begin(), rightmost.end());
    std::sort(alone.begin(), alone.end());
    EXPECT_EQ(rightmost, alone);
}

TEST_F(Shaping, RunsSplitWhereTheFontEnds) {
    // The space and the digit are in Helvetica, so the text returns to the base font for them: the
    // space between the words is a piece of its own, and the last one joins 1 kg.
    EXPECT_EQ(pieceTexts(pieceText(Font::Helvetica, nullptr, u("तूर दाल 1 kg"), 10)),
              (std::vector<QString>{"S:" + u("तूर"), "B: ", "S:" + u("दाल"), "B: 1 kg"}));
    EXPECT_EQ(pieceTexts(pieceText(Font::Helvetica, nullptr, u("Cust Name : ઘી"), 10)),
              (std::vector<QString>{"B:Cust Name : ", "S:" + u("ઘી")}));
    // Each piece is shaped in its script's face; the rupee sign in Noto Sans.
    const PiecedText mixed = pieceText(Font::Helvetica, nullptr, u("ਦਾਲ/അരി ₹5"), 10);
    std::vector<ScriptFace> faces;
    for (const TextPiece &p : mixed.pieces)
        if (p.shaped) faces.push_back(p.shaped->face);
    EXPECT_EQ(faces, (std::vector<ScriptFace>{ScriptFace::Gurmukhi, ScriptFace::Malayalam, ScriptFace::Sans}));
    // A danda joins the Devanagari before it.
    EXPECT_EQ(pieceTexts(pieceText(Font::Helvetica, nullptr, u("दाल।"), 10)), (std::vector<QString>{"S:" + u("दाल।")}));
    // Pieces follow each other; the run's width is theirs.
    double x = 0;
    // x adds up the widths in piece order from 0, so each piece must begin exactly where the one
    // before it ended.
    for (const TextPiece &p : mixed.pieces) {
        EXPECT_DOUBLE_EQ(p.x, x);
        x += p.width;
    }
    EXPECT_DOUBLE_EQ(mixed.width, x);
    EXPECT_DOUBLE_EQ(textWidth(Font::Helvetica, u("ਦਾਲ/അരി ₹5"), 10), x);
}

TEST_F(Shaping, BoldTakesTheBoldFace) {
    const PiecedText regular = pieceText(Font::Helvetica, nullptr, u("ಬೆಲ್ಲ"), 10);
    const PiecedText bold = pieceText(Font::HelveticaBold, nullptr, u("ಬೆಲ್ಲ"), 10);
    ASSERT_TRUE(regular.pieces.at(0).shaped && bold.pieces.at(0).shaped);
    EXPECT_FALSE(regular.pieces[0].shaped->bold);
    EXPECT_TRUE(bold.pieces[0].shaped->bold);
    EXPECT_GT(bold.width, regular.width);
    EXPECT_EQ(script_faces::font(ScriptFace::Kannada, true).weight(), QFont::Bold);
}

TEST_F(Shaping, WhatNoFaceHasIsTheMissingGlyphBox) {
    const PiecedText p = pieceText(Font::Helvetica, nullptr, u("Rice 中"), 10);
    ASSERT_EQ(p.pieces.size(), 2u);
    ASSERT_TRUE(p.pieces[1].shaped);
    ASSERT_EQ(p.pieces[1].shaped->glyphs.size(), 1u);
    EXPECT_EQ(p.pieces[1].shaped->glyphs[0].index, 0u);  // the face's own missing glyph
    EXPECT_FALSE(p.pieces[1].shaped->glyphs[0].outline->ops.empty());
    EXPECT_GT(p.pieces[1].width, 2);
}

TEST_F(Shaping, WithoutTheFilesEveryClusterIsADrawnBox) {
    QTemporaryDir empty;
    script_faces::setFolder(empty.path());
    const PiecedText p = pieceText(Font::Helvetica, nullptr, u("कि तूर"), 10);
    // The folder is put back before any ASSERT can leave the test early; otherwise the
    // process-wide setting would stay on the empty folder.
    script_faces::setFolder(build_paths::labelFontDir());
    ASSERT_EQ(p.pieces.size(), 3u);
    ASSERT_TRUE(p.pieces[0].shaped);
    EXPECT_EQ(p.pieces[0].shaped->glyphs.size(), 1u);  // one cluster: क with its sign
    EXPECT_EQ(p.pieces[2].shaped->glyphs.size(), 2u);  // तू and र
    EXPECT_FALSE(p.pieces[0].shaped->glyphs[0].outline->ops.empty());
    // One box at size 10: 0.6 × 10 = 6. A box per character would give 12, as कि is two
    // characters.
    EXPECT_NEAR(p.pieces[0].width, 6, 1e-9);  // 0.6 em a box
}

TEST_F(Shaping, LinesMakeRoomForTheShapedInk) {
    using namespace pdf::layout;
    const NodePtr latin = text({{"Rice", Font::Helvetica, 10}});
    const NodePtr tamil = text({{u("துவரம் பருப்பு"), Font::Helvetica, 10}});
    latin->layout(500);
    tamil->layout(500);
    const PiecedText p = pieceText(Font::Helvetica, nullptr, u("துவரம் பருப்பு"), 10);
    EXPECT_GE(tamil->height(), latin->height());
    EXPECT_NEAR(tamil->height(), p.ascent + p.descent + 1.2, 1e-9);
    EXPECT_NEAR(tamil->width(), p.width, 1e-9);
    // Wrapping measures shaped words: two words on two lines when one does not fit beside the other.
    const double first = textWidth(Font::Helvetica, u("துவரம்"), 10);
    const NodePtr narrow = text({{u("துவரம் பருப்பு"), Font::Helvetica, 10}});
    // One unit more than the first word: room for that word but not for the space and the second
    // one, so the line must break between them.
    narrow->layout(first + 1);
    Page page;
    narrow->paint(page, {0, 0, first + 1, narrow->height()});
    ASSERT_EQ(page.textRuns().size(), 2u);
    EXPECT_EQ(page.textRuns()[0]->text, u("துவரம்"));
    EXPECT_NEAR(page.textRuns()[0]->box.w, first, 1e-9);
}

TEST_F(Shaping, ShapedTextIsDrawnNotEmbedded) {
    Page page;
    page.width = 200;
    page.height = 60;
    TextRun name;
    name.text = u("तूर दाल 1 kg");
    name.size = 12;
    name.box = {10, 10, textWidth(Font::Helvetica, name.text, 12), 20};
    name.baseline = 30;
    page.elements.emplace_back(name);
    Document doc;
    doc.pages.push_back(page);
    // The checks below look for content operators in the raw bytes, so the page stream has to be
    // written uncompressed.
    const QByteArray pdf = writePdf(doc, WriteOptions{false});
    // The Devanagari as filled paths; " 1 kg" as Helvetica text.
    EXPECT_TRUE(pdf.contains(" c\n")) << "no curves";
    EXPECT_TRUE(pdf.contains("/Helvetica"));
    // FontFile2 is the PDF key for an embedded TrueType program; without it the script text needs
    // no font in the viewer, since it is only curves.
    EXPECT_FALSE(pdf.contains("FontFile2"));
    EXPECT_TRUE(pdf.contains("( 1 kg) Tj"));
}

} // namespace pdf_shaping_test
