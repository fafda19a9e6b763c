// The kitchen order ticket and the end-of-shift report: what the laid-out page holds,
// and the written PDF read back with poppler.
#include "features/store/pos/print/pos_ticket_documents.h"

#include "receipt_fixtures.h"
#include "support/await.h"
#include "support/test_env.h"

#include <QDateTime>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace ticket_documents_test {

using namespace receipt_fixtures;
using pos_ticket_detail::layoutKot;
using pos_ticket_detail::layoutZReport;

namespace {

// Keeps the order of runs() and any duplicates: the tests below count equal texts, take the last
// one and compare a whole report as one list.
QStringList texts(const pdf::Document &d) {
    QStringList out;
    for (const auto *r : runs(d)) out << r->text;
    return out;
}

// The result is null when no run is found, so most callers assert it before reading its box or
// font. They also hold the document in a named variable while they use the pointer.
const pdf::TextRun *runOrNull(const pdf::Document &d, const QString &t) { return findRun(d, t); }

// Fixes how nested braces are read: the parameter type makes each outer element one Json line. In
// {{{"name", "Tea"}}} the outer pair is the list, the middle one the line, and the inner one a key
// with its value, which Json reads as an object rather than an array.
std::vector<Json> kitchenLines(std::initializer_list<Json> lines) { return std::vector<Json>(lines.begin(), lines.end()); }

// Tests on this fixture inspect the laid-out page directly, so they need no poppler tools;
// TicketPdf below adds the written file. The environment is a member, so each test starts with a
// fresh one.
class TicketDocuments : public ::testing::Test {
protected:
    void SetUp() override {
        // The ticket prints the clock's time, so it is pinned to 14:05, which the tests expect as
        // "08 Mar 2025, 02:05 PM". The moment is built in local time, so the expected text does
        // not depend on the machine's time zone.
        env.clock()->setMillis(QDateTime(QDate(2025, 3, 8), QTime(14, 5)).toMSecsSinceEpoch());
    }
    // Takes the place of layoutKot with the shop name fixed, so a test states just what it varies.
    // The default seat gives the counter badge, and the default paper is a roll whose height
    // follows its content.
    pdf::Document kot(const QString &customer, const std::vector<Json> &lines, const QString &seat = "Parcel",
                      const QString &paper = "80mm") {
        return layoutKot(customer, lines, paper, seat, "Sharma Dhaba");
    }
    testing_support::TestEnv env;
};

} // namespace

// ---- kitchen ticket ----

TEST_F(TicketDocuments, KotBadgeNamesTheCounterOrTheSeat) {
    // The counter is recognised after trimming and without regard to case; another seat is printed
    // in capitals, as "Table 4" becomes "TABLE 4". The middle dot must survive that, hence the
    // UTF-8 conversion of both strings below.
    const struct {
        const char *seat;
        const char *badge;
    } cases[] = {{"Parcel", "PARCEL / COUNTER"},
                 {" parcel ", "PARCEL / COUNTER"},
                 {"PARCEL", "PARCEL / COUNTER"},
                 {"t1 \u00B7 a", "T1 \u00B7 A"},
                 {"Table 4", "TABLE 4"}};
    for (const auto &c : cases) {
        const pdf::Document d = kot("", kitchenLines({{{"name", "Tea"}}}), QString::fromUtf8(c.seat));
        const auto *badge = runOrNull(d, QString::fromUtf8(c.badge));
        // Fatal on purpose of the lines after it, which dereference the badge; the message lists
        // what the page held instead.
        ASSERT_TRUE(badge) << c.seat << "\n" << allText(d).toStdString();
        EXPECT_EQ(badge->font, pdf::Font::HelveticaBold);
        EXPECT_DOUBLE_EQ(badge->size, 11);
    }
}

TEST_F(TicketDocuments, KotQuantitiesCountsAndTotal) {
    // A whole quantity prints without decimals and a fraction with two, so 1 and 0.5 give "1" and
    // "0.50", and their sum prints as "1.50". The item count is the number of lines, not the sum
    // of the quantities.
    const pdf::Document d = kot("Anita", kitchenLines({{{"name", "Masala Chai"}, {"qty", 1}, {"unit", "cup"}},
                                                        {{"name", "Samosa"}, {"qty", 0.5}, {"unit", "plate"}}}));
    const QStringList t = texts(d);
    EXPECT_TRUE(t.contains("1"));
    EXPECT_TRUE(t.contains("0.50"));
    EXPECT_TRUE(t.contains("Masala Chai (cup)"));
    EXPECT_TRUE(t.contains("Samosa (plate)"));
    EXPECT_TRUE(t.contains("#1"));
    EXPECT_TRUE(t.contains("#2"));
    EXPECT_TRUE(t.contains("2 items"));
    EXPECT_TRUE(t.contains("Total qty: 1.50"));
    EXPECT_EQ(t.last(), "*** KITCHEN COPY ***");

    // Lines without a quantity, and quantities the server wrote as text, count as given or 1.
    const pdf::Document loose = kot("", kitchenLines({{{"name", "Dosa"}},
                                                      {{"name", "Idli"}, {"qty", " 2 "}},
                                                      {{"name", "Vada"}, {"qty", "x"}},
                                                      {{"name", "Lassi"}, {"qty", nullptr}}}));
    // A missing quantity, one that is no number and a null each count as 1, while " 2 " is read as
    // 2 despite its spaces: 1 + 2 + 1 + 1 = 5.
    EXPECT_TRUE(texts(loose).contains("Total qty: 5"));
    // The count compares whole texts, so the line number "#1" is not included; the three are the
    // quantities of Dosa, Vada and Lassi.
    EXPECT_EQ(texts(loose).count("1"), 3);
    EXPECT_TRUE(texts(loose).contains("2"));

    // The singular follows the number of lines: one line with quantity 3 is still "1 item". With
    // no lines the ticket is still laid out, with zero for both figures.
    EXPECT_TRUE(texts(kot("", kitchenLines({{{"name", "Tea"}, {"qty", 3}}}))).contains("1 item"));
    const QStringList none = texts(kot("", {}));
    EXPECT_TRUE(none.contains("0 items"));
    EXPECT_TRUE(none.contains("Total qty: 0"));
}

TEST_F(TicketDocuments, KotItemNamesAndUnits) {
    // The unit comes from "unit" unless that is null or absent, and then from "unit_name". A blank
    // "unit" is not null, so it blocks the fallback and prints no brackets. The name falls back to
    // "product_name" and then to "Item", and a number such as 101 is printed as text.
    const struct {
        Json line;
        const char *printed;
    } cases[] = {
        {{{"name", "Tea"}, {"unit", "  "}, {"unit_name", "cup"}}, "Tea"},
        {{{"name", "Tea"}, {"unit", nullptr}, {"unit_name", "cup"}}, "Tea (cup)"},
        {{{"product_name", "Poha"}, {"unit_name", " plate "}}, "Poha (plate)"},
        {{{"qty", 2}}, "Item"},
        {{{"name", 101}, {"unit", "Pcs"}}, "101 (Pcs)"},
    };
    for (const auto &c : cases) {
        const pdf::Document d = kot("", {c.line});
        // Compares whole texts, so "Tea" does not pass when the page holds "Tea (cup)".
        EXPECT_TRUE(texts(d).contains(c.printed)) << c.line.dump() << "\n" << allText(d).toStdString();
    }
}

TEST_F(TicketDocuments, KotBlankCustomerLeavesOutItsLineAndSpace) {
    const auto lines = kitchenLines({{{"name", "Tea"}}});
    const pdf::Document with = kot("  Anita Verma ", lines);
    const pdf::Document without = kot("   ", lines);
    const auto *customer = runOrNull(with, "Anita Verma");
    ASSERT_TRUE(customer);
    EXPECT_EQ(customer->font, pdf::Font::Helvetica);
    EXPECT_DOUBLE_EQ(customer->size, 9.5);
    // A customer of spaces alone counts as none. Just one text may disappear with it; the rest of
    // the ticket stays.
    EXPECT_EQ(texts(without).size(), texts(with).size() - 1);
    // The roll's height follows its content, so the two heights differ by what the customer takes
    // up: its line box and the 4 pt of space that goes with it. A gap left behind on the ticket
    // without a customer would show here.
    EXPECT_NEAR(with.pages[0].height - without.pages[0].height, 4 + customer->box.h, 1e-9);
    // The time follows the badge by 2 pt.
    const auto *time = runOrNull(without, "08 Mar 2025, 02:05 PM");
    ASSERT_TRUE(time);
    EXPECT_NEAR(time->box.y, without.pages[0].all<pdf::FilledRect>()[0]->box.bottom() + 2, 1e-9);
}

TEST_F(TicketDocuments, KotTimeIsEnglishWithCapitalMarkers) {
    EXPECT_TRUE(texts(kot("", {})).contains("08 Mar 2025, 02:05 PM"));
    // Calls the formatter directly to reach the edges of the 12-hour clock: 00:07 is 12:07 AM,
    // noon is 12:00 PM, and 09:30 keeps its leading zero.
    const auto at = [](int h, int m) {
        return pos_ticket_detail::ticketTime(QDateTime(QDate(2025, 12, 31), QTime(h, m)).toMSecsSinceEpoch());
    };
    EXPECT_EQ(at(0, 7), "31 Dec 2025, 12:07 AM");
    EXPECT_EQ(at(9, 30), "31 Dec 2025, 09:30 AM");
    EXPECT_EQ(at(12, 0), "31 Dec 2025, 12:00 PM");
}

TEST_F(TicketDocuments, KotShapes) {
    const pdf::Document d = kot("", kitchenLines({{{"name", "Tea"}, {"qty", 2}}}));
    const pdf::Page &p = d.pages[0];
    const auto *title = runOrNull(d, "KITCHEN TICKET");
    ASSERT_TRUE(title);
    EXPECT_DOUBLE_EQ(title->size, 13);
    EXPECT_DOUBLE_EQ(title->charSpacing, 0.8);
    EXPECT_NEAR(title->box.x + title->box.w / 2, p.width / 2, 1e-9);

    const auto frames = p.all<pdf::FrameRect>();
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_DOUBLE_EQ(frames[0]->width, 1.4);
    EXPECT_DOUBLE_EQ(frames[0]->radius, 3);
    EXPECT_NEAR(frames[0]->box.y, 12, 1e-9);  // top margin
    // The frame hugs the title rather than the page: 10 pt of padding and the 1.4 pt border on
    // both sides make it 22.8 pt wider than the text.
    EXPECT_NEAR(frames[0]->box.w, title->box.w + 2 * (10 + 1.4), 1e-9);

    const auto grounds = p.all<pdf::FilledRect>();
    // The ground behind the badge is the single filled rectangle of a ticket, which is why the
    // blank-customer test can take the first one as the badge.
    ASSERT_EQ(grounds.size(), 1u);
    EXPECT_EQ(grounds[0]->color, pdf::Color::hex(0xE0E0E0));
    EXPECT_DOUBLE_EQ(grounds[0]->radius, 2);

    // Two dashed separators of 14 grey segments, and the solid rule under the heads.
    int dashes = 0, rules = 0;
    // Dashes and the rule share the width 0.8 and are told apart by colour. A dashed separator is
    // drawn as separate line segments, so two of them add 2 x 14 = 28 lines.
    for (const auto *l : p.all<pdf::Line>()) {
        if (l->color == pdf::Color::hex(0x757575) && l->width == 0.8) ++dashes;
        if (l->color == pdf::Color::black() && l->width == 0.8) {
            ++rules;
            EXPECT_NEAR(l->x1, 10, 1e-9);
            EXPECT_NEAR(l->x2, p.width - 10, 1e-9);
        }
    }
    EXPECT_EQ(dashes, 28);
    EXPECT_EQ(rules, 1);

    // Quantity in the 34 pt column, the name after it, tops aligned.
    const auto *qty = runOrNull(d, "2");
    const auto *name = runOrNull(d, "Tea");
    ASSERT_TRUE(qty && name);
    EXPECT_NEAR(qty->box.x, 10, 1e-9);
    // The left margin of 10 plus the 34 pt column puts names at 44, the same x as the ITEM heading
    // checked below. The tops must agree although the quantity is set at 12 pt and the name at 11.
    EXPECT_NEAR(name->box.x, 10 + 34, 1e-9);
    EXPECT_NEAR(qty->box.y, name->box.y, 1e-9);
    EXPECT_DOUBLE_EQ(qty->size, 12);
    EXPECT_DOUBLE_EQ(name->size, 11);
    EXPECT_NEAR(runOrNull(d, "ITEM")->box.x, 44, 1e-9);

    // The roll ends 12 pt below the last text; A4 keeps its sheet.
    const auto *last = runs(d).back();
    EXPECT_NEAR(p.height, last->box.bottom() + 12, 1e-9);
    // 80 mm is 80 / 25.4 x 72 = 226.7717 pt.
    EXPECT_NEAR(p.width, 226.7717, 1e-3);
    // The "58mm" roll is laid out 57 mm wide: 57 / 25.4 x 72 = 161.5748 pt. Computing the width
    // from 58 would give 164.4094 and fail here.
    EXPECT_NEAR(kot("", {}, "Parcel", "58mm").pages[0].width, 161.5748, 1e-3);
    // The paper name is accepted with spaces around it. A4 is 210 x 297 mm, or 595.2756 x 841.8898
    // pt, and keeps that height even for a ticket without lines.
    const pdf::Document a4 = kot("", {}, "Parcel", " A4 ");
    EXPECT_NEAR(a4.pages[0].width, 595.2756, 1e-3);
    EXPECT_NEAR(a4.pages[0].height, 841.8898, 1e-3);
}

// ---- shift report ----

TEST_F(TicketDocuments, ZReportOfAnEmptySummary) {
    // An empty object and a null summary must give the same report. Comparing the whole list also
    // fixes the order of the rows, and shows that the start, other-method and floor-hold rows are
    // left out when their keys are missing.
    for (const Json &summary : {Json::object(), Json()}) {
        const QStringList t = texts(layoutZReport("80mm", "Sharma Dhaba", summary));
        EXPECT_EQ(t, (QStringList{"Z-REPORT", "Sharma Dhaba", "Cashier: Cashier", "Opening cash: 0.00",
                                  "Cash sales: 0.00", "UPI sales: 0.00", "Card sales: 0.00", "Wallet/CC: 0.00",
                                  "Orders: 0", "Total revenue: 0.00", "Expected cash: 0.00", "Counted cash: 0.00",
                                  "Difference: 0.00", "Cashier ____________", "Manager ____________"}))
            << t.join('\n').toStdString();
    }
}

TEST_F(TicketDocuments, ZReportRows) {
    // Amounts may arrive as numbers or text, and text that is no number counts as 0. Usable
    // entries in "other_methods" replace the "total_other_sales" row; entries with a blank name or
    // that are no map are dropped, and an entry without a name is "Custom". With an empty list or
    // no list the total is printed instead, unless it is as small as 0.004, which would read 0.00.
    // Floor holds of 0.9 are left out like 0, while "orders_count" is printed as given, so 7.0
    // stays "7.0".
    const struct {
        Json summary;
        std::vector<const char *> present;
        // Fragments rather than full rows: ": 9.00" catches the amount of the blank-named method
        // under whatever label it might appear, and "1,500" catches a thousands separator.
        std::vector<const char *> absent;
    } cases[] = {
        {{{"cash_difference", -20}, {"variance_label", "Short"}}, {"Difference: -20.00 (Short)"}, {}},
        {{{"other_methods", Json::array({{{"method", " My QR "}, {"amount", "120.5"}}, {{"method", "  "}, {"amount", 9}},
                                         "not a map"})},
          {"total_other_sales", 129.5}},
         {"My QR: 120.50"},
         {"Other / Custom: 129.50", ": 9.00"}},
        {{{"other_methods", Json::array({{{"amount", 5}}})}}, {"Custom: 5.00"}, {}},
        {{{"other_methods", "oops"}, {"total_other_sales", 35}}, {"Other / Custom: 35.00"}, {}},
        {{{"other_methods", Json::array()}, {"total_other_sales", 0.004}}, {}, {"Other / Custom"}},
        {{{"total_other_sales", "35"}, {"open_floor_holds", "2"}}, {"Other / Custom: 35.00", "Open floor holds: 2"}, {}},
        {{{"total_other_sales", "x"}, {"open_floor_holds", "x"}}, {}, {"Other / Custom", "Open floor holds"}},
        {{{"opening_cash", "500"}}, {"Opening cash: 500.00"}, {}},
        {{{"opening_cash", "abc"}}, {"Opening cash: 0.00"}, {}},
        {{{"opening_cash", 1500}, {"total_revenue", 123456.785}}, {"Opening cash: 1500.00"}, {"1,500"}},
        {{{"open_floor_holds", 0}}, {}, {"Open floor holds"}},
        {{{"open_floor_holds", 0.9}}, {}, {"Open floor holds"}},
        {{{"open_floor_holds", 2}}, {"Open floor holds: 2"}, {}},
        {{{"orders_count", 7.0}}, {"Orders: 7.0"}, {}},
        {{{"orders_count", "12"}}, {"Orders: 12"}, {}},
        {{{"cashier_name", "Rahul"}, {"start_time", "2025-03-08 09:00"}, {"end_time", ""}},
         {"Cashier: Rahul", "Start: 2025-03-08 09:00"},
         {"End:"}},
    };
    for (const auto &c : cases) {
        const pdf::Document d = layoutZReport("80mm", "Store", c.summary);
        const QString all = allText(d);
        for (const char *want : c.present) EXPECT_TRUE(all.contains(want)) << want << " in " << c.summary.dump();
        for (const char *not_ : c.absent) EXPECT_FALSE(all.contains(not_)) << not_ << " in " << c.summary.dump();
    }
}

TEST_F(TicketDocuments, ZReportStyleAndMargins) {
    // The start time is set so that a known row stands right above the first divider; the spacing
    // checks below measure from it to the opening cash.
    const pdf::Document d = layoutZReport("80mm", "Sharma Dhaba",
                                          {{"start_time", "09:00"}, {"cash_difference", 5}, {"open_floor_holds", 1}});
    const pdf::Page &p = d.pages[0];
    const auto *title = runOrNull(d, "Z-REPORT");
    ASSERT_TRUE(title);
    EXPECT_EQ(title->font, pdf::Font::HelveticaBold);
    EXPECT_DOUBLE_EQ(title->size, 14);
    EXPECT_NEAR(title->box.y, 10, 1e-9);
    EXPECT_NEAR(title->box.x + title->box.w / 2, p.width / 2, 1e-9);
    const auto *store = runOrNull(d, "Sharma Dhaba");
    EXPECT_NEAR(store->box.x, 8, 1e-9);
    EXPECT_NEAR(store->box.y, title->box.bottom() + 4, 1e-9);
    EXPECT_EQ(store->font, pdf::Font::Helvetica);
    EXPECT_DOUBLE_EQ(runOrNull(d, "Start: 09:00")->size, 9);
    // The difference is set bold to stand out from the other amounts, which the cash sales row
    // shows in the regular face. Without a variance label it has no brackets.
    const auto *diff = runOrNull(d, "Difference: 5.00");
    EXPECT_EQ(diff->font, pdf::Font::HelveticaBold);
    EXPECT_EQ(runOrNull(d, "Cash sales: 0.00")->font, pdf::Font::Helvetica);
    EXPECT_DOUBLE_EQ(runOrNull(d, "Open floor holds: 1")->size, 9);
    // Two dividers: 16 pt bands with a 1 pt rule across their middle.
    const auto rules = p.all<pdf::Line>();
    ASSERT_EQ(rules.size(), 2u);
    EXPECT_DOUBLE_EQ(rules[0]->width, 1);
    EXPECT_NEAR(rules[0]->x1, 8, 1e-9);
    EXPECT_NEAR(rules[0]->x2, p.width - 8, 1e-9);
    const auto *before = runOrNull(d, "Start: 09:00"), *after = runOrNull(d, "Opening cash: 0.00");
    EXPECT_NEAR(after->box.y - before->box.bottom(), 16, 1e-9);
    // The rule lies 8 pt below the row above, half of the 16 pt band, so moving the rule alone
    // fails here while the band check still passes.
    EXPECT_NEAR(rules[0]->y1, before->box.bottom() + 8, 1e-9);
    EXPECT_NEAR(p.height, runs(d).back()->box.bottom() + 10, 1e-9);
}

// ---- written documents ----

class TicketPdf : public TicketDocuments {
protected:
    void SetUp() override {
        // The base must run first: it sets the clock, without which the time read back from the
        // PDF would not match. Skipping inside SetUp keeps the test body from running, so a
        // machine without poppler reports a skip and not a failure.
        TicketDocuments::SetUp();
        for (const char *tool : {"pdffonts", "pdfinfo", "pdftotext"})
            if (!haveTool(tool)) GTEST_SKIP() << tool << " is not installed";
    }
    // A wrong file header is recorded but does not stop the test; the file is written anyway and
    // its path returned for the poppler tools.
    QString save(const QByteArray &bytes, const QString &name) {
        EXPECT_TRUE(bytes.startsWith("%PDF-"));
        return writeFile(dir, name, bytes);
    }
    // "-" sends the text to standard output. A failed run yields an empty string, so the searches
    // for expected texts fail rather than pass unnoticed.
    static QString text(const QString &pdf) { return runTool("pdftotext", {"-layout", pdf, "-"}).value_or(""); }
    // A height of 0 means that it is not checked, as suits a roll, whose length depends on its
    // content.
    static void expectBaseFontsOnePage(const QString &pdf, double width, double height = 0) {
        QStringList names;
        const QStringList lines = runTool("pdffonts", {pdf}).value_or("").split('\n', Qt::SkipEmptyParts);
        // The first two lines of pdffonts are its column heads and a row of dashes.
        for (const QString &l : lines.mid(2)) {
            const QStringList cols = l.split(' ', Qt::SkipEmptyParts);
            names << cols[0];
            // Splitting at spaces makes "Type 1" two columns, so a row reads name, Type, 1,
            // encoding, embedded, and the embedded flag has index 4.
            EXPECT_EQ(cols[4], "no") << "embedded: " << l.toStdString();
        }
        names.sort();
        EXPECT_EQ(names, (QStringList{"Helvetica", "Helvetica-Bold"}));
        const QString info = runTool("pdfinfo", {pdf}).value_or("");
        EXPECT_TRUE(info.contains(QRegularExpression("Pages:\\s+1\\n"))) << info.toStdString();
        // If the size line is missing, the captures are empty and convert to 0, which fails the
        // width check. The tolerance of 0.01 covers rounding, such as 226.7717 pt against the
        // 226.77 that the callers pass.
        const auto m = QRegularExpression("Page size:\\s+([0-9.]+) x ([0-9.]+) pts").match(info);
        EXPECT_NEAR(m.captured(1).toDouble(), width, 0.01);
        if (height > 0) {
            EXPECT_NEAR(m.captured(2).toDouble(), height, 0.01);
        }
    }
    // Removed with its files when the fixture is destroyed, so paths from save() are valid within
    // one test only.
    QTemporaryDir dir;
};

TEST_F(TicketPdf, KitchenTicketReadsBack) {
    // The second line has no unit and a fractional quantity, so the file must show "0.50" and a
    // total of 2 + 0.5 = 2.50.
    const auto lines = kitchenLines({{{"name", "Masala Chai"}, {"qty", 2}, {"unit", "cup"}},
                                     {{"name", "Samosa"}, {"qty", 0.5}}});
    const QString roll = save(testing_support::awaitOrFail(
                                  PosReceiptHelper::buildKotPdfBytes("Anita", lines, "80mm", "Parcel", "Sharma Dhaba")),
                              "kot80.pdf");
    expectBaseFontsOnePage(roll, 226.77);
    const QString t = text(roll);
    for (const char *want : {"KITCHEN TICKET", "Sharma Dhaba", "PARCEL / COUNTER", "Anita", "08 Mar 2025, 02:05 PM",
                             "QTY", "ITEM", "Masala Chai (cup)", "0.50", "2 items", "Total qty: 2.50",
                             "*** KITCHEN COPY ***"})
        EXPECT_TRUE(t.contains(want)) << want << "\n" << t.toStdString();

    // The lower-case "a4" must select the full sheet too, so here the height is checked as well.
    const QString a4 = save(testing_support::awaitOrFail(
                                PosReceiptHelper::buildKotPdfBytes("", lines, "a4", "T1", "Sharma Dhaba")),
                            "kota4.pdf");
    expectBaseFontsOnePage(a4, 595.28, 841.89);
}

TEST_F(TicketPdf, ShiftReportReadsBack) {
    // The difference is printed as supplied, not worked out from the other rows, so the data has
    // to agree by itself: 580 counted less 600 expected is -20. One amount is given as text to
    // cover that path through to the file.
    const Json summary = {{"shift_id", 42},          {"cashier_name", "Rahul"},   {"opening_cash", 500},
                          {"total_cash_sales", 100}, {"total_upi_sales", "250.5"}, {"orders_count", 3},
                          {"total_revenue", 350.5},  {"expected_cash", 600},       {"closing_cash_reported", 580},
                          {"cash_difference", -20},  {"variance_label", "Short"}, {"open_floor_holds", 2}};
    const QString a4 = save(testing_support::awaitOrFail(PosReceiptHelper::buildZReportPdfBytes("a4", "Sharma Dhaba",
                                                                                               summary)),
                            "za4.pdf");
    expectBaseFontsOnePage(a4, 595.28, 841.89);
    const QString t = text(a4);
    for (const char *want : {"Z-REPORT", "Cashier: Rahul", "Opening cash: 500.00", "Cash sales: 100.00",
                             "UPI sales: 250.50", "Orders: 3", "Difference: -20.00 (Short)", "Open floor holds: 2",
                             "Manager ____________"})
        EXPECT_TRUE(t.contains(want)) << want << "\n" << t.toStdString();
    expectBaseFontsOnePage(save(testing_support::awaitOrFail(
                                    PosReceiptHelper::buildZReportPdfBytes("58mm", "Sharma Dhaba", summary)),
                                "z58.pdf"),
                           161.57);
}

// Writes a ticket on 80 mm and 58 mm and a report on 80 mm and A4 as PDF and PNG into
// the folder named by RECEIPT_RENDER_DIR, for a person to look at.
TEST_F(TicketDocuments, ReferenceDocumentsForALook) {
    // Without the variable the test is skipped, so an ordinary run leaves no files behind.
    const QString out = qEnvironmentVariable("RECEIPT_RENDER_DIR");
    if (out.isEmpty()) GTEST_SKIP() << "RECEIPT_RENDER_DIR not set";
    QDir().mkpath(out);
    // The second name is far wider than the name column, which on the 80 mm roll has about 226.8 -
    // 44 - 10 = 173 pt, so the pictures show how a long name is set.
    const auto lines = kitchenLines({{{"name", "Masala Chai"}, {"qty", 2}, {"unit", "cup"}},
                                     {{"name", "Paneer Butter Masala with extra gravy, less spicy"}, {"qty", 1}},
                                     {{"name", "Butter Naan"}, {"qty", 4}, {"unit", "pcs"}},
                                     {{"name", "Gulab Jamun"}, {"qty", 0.5}, {"unit", "kg"}}});
    // The figures add up as on a real shift: 4250.5 + 3120 + 1800 + 640 = 9810.5 in revenue, 500 +
    // 4250.5 = 4750.5 expected in the drawer, and 4730.5 counted leaves -20.
    const Json summary = {{"shift_id", 42},
                          {"cashier_name", "Rahul Verma"},
                          {"start_time", "2025-03-08 09:00"},
                          {"end_time", "2025-03-08 21:30"},
                          {"opening_cash", 500},
                          {"total_cash_sales", 4250.5},
                          {"total_upi_sales", 3120},
                          {"total_card_sales", 1800},
                          {"other_methods", Json::array({{{"method", "Paytm"}, {"amount", 640}}})},
                          {"total_wallet_sales", 0},
                          {"orders_count", 37},
                          {"total_revenue", 9810.5},
                          {"expected_cash", 4750.5},
                          {"closing_cash_reported", 4730.5},
                          {"cash_difference", -20},
                          {"variance_label", "Short"},
                          {"open_floor_holds", 2}};
    const std::pair<QString, QByteArray> docs[] = {
        {"kot_80mm", testing_support::awaitOrFail(
                         PosReceiptHelper::buildKotPdfBytes("Anita Verma", lines, "80mm", "Table 4 \u00B7 A", "Sharma Dhaba"))},
        {"kot_58mm", testing_support::awaitOrFail(
                         PosReceiptHelper::buildKotPdfBytes("", lines, "58mm", "Parcel", "Sharma Dhaba"))},
        {"zreport_80mm", testing_support::awaitOrFail(PosReceiptHelper::buildZReportPdfBytes("80mm", "Sharma Dhaba", summary))},
        {"zreport_a4", testing_support::awaitOrFail(PosReceiptHelper::buildZReportPdfBytes("a4", "Sharma Dhaba", summary))}};
    for (const auto &[name, pdf] : docs) {
        QFile f(QDir(out).filePath(name + ".pdf"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(pdf);
        // Closing flushes the buffered bytes; pdftoppm opens the file by name and could otherwise
        // read an incomplete PDF.
        f.close();
        // With -singlefile the picture gets the bare name plus ".png", without a page number, so
        // it lands beside its PDF. At 200 dpi an 80 mm roll is about 630 pixels wide.
        ASSERT_TRUE(runTool("pdftoppm", {"-png", "-r", "200", "-singlefile", f.fileName(), QDir(out).filePath(name)}));
    }
}

} // namespace ticket_documents_test
