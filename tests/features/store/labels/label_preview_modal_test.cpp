// The label preview against the fake print service: what it opens with, printer, paper
// and scale changes and what they save, the two ways to print and their messages, a
// refusal, an error, a second press while one runs, a dialog closed mid-print, and a
// print too long for one document going out whole as one job.
#include "core/widgets/pickers/pos_dropdown.h"
#include "core/utils/crash_log.h"
#include "label_print_fixture.h"
#include "support/crash_log_entries.h"

#include <QDir>
#include <QLabel>
#include <QTemporaryDir>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace label_preview_modal_test {

using namespace label_print;
using namespace label_print_fixture;
using FakeWay = FakePrintService::Way;

namespace {

// Plain QRgb values, because lastBar() compares them with the bar's rgba(), alpha included.
constexpr QRgb kGreen = app_snack_bar::kSuccess;
constexpr QRgb kRed = app_snack_bar::kError;
constexpr QRgb kOrange = app_snack_bar::kWarning;

// Drives the real dialog against a fake print service. A test first sets the stored preferences
// and the service's answers, since the dialog takes them up while opening, then calls
// openPreview(), presses buttons through press() and checks the recorded jobs, the snack bars and
// the stored preferences. result() gives the code the dialog closed with.
class LabelPreviewTest : public ::testing::Test, public LabelPrintFixture {
protected:
    // No name holds a label printer's keyword: the first is preselected.
    void SetUp() override { service->printers = printers({"LBL", "Office"}); }

    // Buttons are looked up by object name. An unknown name gives null, which press() would pass
    // straight on to the mouse click.
    static QPushButton *button(QWidget *d, const char *name) {
        return d->findChild<QPushButton *>(QString::fromLatin1(name));
    }
    // Presses a print button and waits until the print ended one way or the other.
    bool press(LabelPreviewModal *d, const char *name) {
        // A successful print closes the dialog, which may also delete it. The guarded pointer
        // turns null then, so the polling below does not touch a dead object.
        QPointer<LabelPreviewModal> guard = d;
        QTest::mouseClick(button(d, name), Qt::LeftButton);
        // The wait ends when the dialog is gone, hidden or no longer busy. A press that starts no
        // print, such as one without a printer, therefore ends it as well.
        return pollUntil([&] { return !guard || !guard->isVisible() || !guard->isBusy(); }, std::chrono::seconds(20));
    }
    // Moves the pending result out, so call it once for each opened dialog. Without a pending
    // dialog it returns nullopt.
    std::optional<int> result() {
        if (!pending) return std::nullopt;
        return testing_support::awaitOrFail(std::move(*pending));
    }
    bool lastBar(const std::string &text, QRgb colour, int ms) {
        // With no bar shown the test of b stops the expression, and the answer is false.
        const auto b = snacks.last();
        return b && b->text == text && b->colour.rgba() == colour && b->duration.count() == ms;
    }
};

} // namespace

TEST_F(LabelPreviewTest, OpensOnTheLabelPrinterTheTemplatesPaperAndTheSavedScale) {
    // A stored scale above the upper bound: 3.0 is cut to 1.4 and shown as 140%.
    platform::Registry::preferences().setDouble("label_print_scale", 3.0);
    auto *d = openPreview(args(3, row(7, "QR 38x25", 1, 38, 25)));
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->windowTitle(), "Print Label");
    EXPECT_LE(d->width(), LabelPreviewModal::kMaxWidth);
    EXPECT_LE(d->height(), LabelPreviewModal::kMaxHeight);
    ASSERT_TRUE(d->selectedPrinter());
    EXPECT_EQ(d->selectedPrinter()->name, "LBL");
    // No paper size is stored, so the 38 by 25 mm of the template decide.
    EXPECT_EQ(d->paperKey(), "38x25");
    EXPECT_EQ(d->scale(), 1.4);
    EXPECT_EQ(d->findChild<QLabel *>("labelScaleText")->text(), "140%");
    EXPECT_EQ(d->findChild<QLabel *>("labelPreviewSummary")->text(),
              QStringLiteral("Basmati Rice 1kg  ·  QR 38x25  ·  Qty 3"));
    EXPECT_EQ(d->findChild<QLabel *>("labelPreviewStatus")->text(),
              QStringLiteral("Saved: LBL · 38 × 25 mm · 140%"));
    EXPECT_TRUE(d->preview()->errorText().isEmpty());
    // Three labels at one per row give three pages.
    EXPECT_EQ(pageCount(d->preview()->bytes()), 3);
    EXPECT_TRUE(button(d, "labelPrintNowButton")->isDefault());
    // Reading the settings writes nothing back.
    EXPECT_FALSE(platform::Registry::preferences().contains("label_print_paper_size"));
}

TEST_F(LabelPreviewTest, AFailedPrinterListLeavesNoPrinterThe50x25PaperAndAPreview) {
    // The fake throws while the dialog asks for its printers; the dialog must open all the same.
    service->listThrows = true;
    platform::Registry::preferences().setString("label_print_paper_size", "a4");
    auto *d = openPreview(args(1, row(7, "QR 38x25", 1, 38, 25)));
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(d->printers().empty());
    EXPECT_FALSE(d->selectedPrinter());
    // Without a printer neither the stored "a4" nor the template's 38x25 is taken, but 50x25.
    EXPECT_EQ(d->paperKey(), "50x25");
    EXPECT_EQ(d->findChild<QLabel *>("labelScaleText")->text(), "100%");
    EXPECT_EQ(d->findChild<QLabel *>("labelPreviewStatus")->text(), text::kChooseOnce);
    EXPECT_EQ(pageCount(d->preview()->bytes()), 1);

    // Either button: the orange hint, no job.
    for (const char *name : {"labelPrintNowButton", "labelWindowsPrintButton"}) {
        // Clearing first makes sure that the bar found below comes from this press and not from
        // the other button's.
        snacks.clear();
        ASSERT_TRUE(press(d, name));
        EXPECT_TRUE(lastBar(text::kSelectPrinter.toStdString(), kOrange, 4000)) << name;
    }
    EXPECT_TRUE(service->jobs.empty());
    EXPECT_TRUE(d->isVisible());
}

TEST_F(LabelPreviewTest, PaperAndScaleChangesRebuildThePreviewAndSaveOnlyWhatChanged) {
    auto *d = openPreview(args());
    ASSERT_NE(d, nullptr);
    auto &prefs = platform::Registry::preferences();

    // The index counts from 0, so this is "Office", the second printer of SetUp.
    d->choosePrinter(1);
    EXPECT_EQ(prefs.getString("label_print_default_printer"), "Office");
    EXPECT_EQ(d->selectedPrinter()->name, "Office");
    EXPECT_FALSE(d->preview()->isBuilding());  // a printer change keeps the pages

    d->setPaperSize("template");  // not a paper: nothing
    d->setPaperSize("50x25");     // the current one: nothing
    EXPECT_FALSE(prefs.contains("label_print_paper_size"));
    d->setPaperSize("58x40");
    // The rebuild has already begun when setPaperSize() returns, so this is checked before waiting
    // for the new pages.
    EXPECT_TRUE(d->preview()->isBuilding());
    EXPECT_EQ(prefs.getString("label_print_paper_size"), "58x40");
    ASSERT_TRUE(waitReady(d));

    // From 1.0 the eighth step of 0.05 reaches 1.4. The other four would lead to 1.6 but leave the
    // scale at the bound.
    for (int i = 0; i < 12; ++i) d->bumpScale(+0.05);  // past the top bound
    EXPECT_EQ(d->scale(), 1.4);
    EXPECT_EQ(prefs.getDouble("label_print_scale"), 1.4);
    // The stored value is removed so that a write by the next click would show. Comparing values
    // would not reveal it, as 1.4 would be written over 1.4.
    prefs.remove("label_print_scale");
    QTest::mouseClick(d->findChild<QToolButton *>("labelScaleUp"), Qt::LeftButton);
    EXPECT_FALSE(prefs.contains("label_print_scale"));  // at the bound: saves nothing
    ASSERT_TRUE(waitReady(d));
    EXPECT_TRUE(d->preview()->errorText().isEmpty());
    // Changing printer, paper or scale leaves the direct flag alone; a print is what stores it.
    EXPECT_FALSE(prefs.contains("label_print_direct"));
}

TEST_F(LabelPreviewTest, DirectPrintClosesWithTrueAndSaysWhereItPrinted) {
    platform::Registry::preferences().setString("label_print_paper_size", "58x40");
    // Stored as false although the test prints directly, to show below that the print does not
    // turn it on.
    platform::Registry::preferences().setBool("label_print_direct", false);
    auto *d = openPreview(args(2));
    ASSERT_NE(d, nullptr);
    ASSERT_TRUE(press(d, "labelPrintNowButton"));
    EXPECT_EQ(result(), QDialog::Accepted);
    ASSERT_EQ(service->jobs.size(), 1u);
    const auto &job = service->jobs.front();
    EXPECT_EQ(job.way, FakeWay::direct);
    EXPECT_EQ(job.printer->name, "LBL");
    EXPECT_EQ(job.jobName, "label_42");
    ASSERT_TRUE(job.format);
    // The stored paper decides the format: 58 × 72 / 25.4 = 164.41 and 40 × 72 / 25.4 = 113.39
    // points.
    EXPECT_NEAR(job.format->width, 164.41, 0.01);
    EXPECT_NEAR(job.format->height, 113.39, 0.01);
    EXPECT_EQ(job.format->marginLeft + job.format->marginTop + job.format->marginRight + job.format->marginBottom, 0);
    EXPECT_EQ(jobPages(job), 2);
    // The page inside the PDF must have the paper's width too, not just the format sent with the
    // job. A page 50 mm wide would measure 141.73.
    EXPECT_NEAR(platform::print_detail::loadPdf(job.pdf)->pagePointSize(0).width(), 164.41, 0.05);
    EXPECT_TRUE(lastBar("Printed 58×40 mm → LBL", kGreen, 2000));
    EXPECT_EQ(snacks.last()->window.data(), &window);  // on the screen beneath
    // Every print saves all four, the direct flag as it was read.
    auto &prefs = platform::Registry::preferences();
    EXPECT_EQ(prefs.getString("label_print_default_printer"), "LBL");
    EXPECT_EQ(prefs.getString("label_print_paper_size"), "58x40");
    EXPECT_EQ(prefs.getDouble("label_print_scale"), 1.0);
    EXPECT_EQ(prefs.getBool("label_print_direct"), false);
}

TEST_F(LabelPreviewTest, ARefusalOrAnErrorKeepsTheDialogOpenWithItsRedText) {
    auto *d = openPreview(args());
    ASSERT_NE(d, nullptr);
    // A refusal is a print that returns false without throwing. It gets the fixed text, while the
    // error below adds the exception's own message.
    service->directPrinted = false;
    ASSERT_TRUE(press(d, "labelPrintNowButton"));
    EXPECT_TRUE(d->isVisible());
    EXPECT_TRUE(lastBar(text::kDirectFailed.toStdString(), kRed, 4000));
    EXPECT_EQ(snacks.texts().size(), 1u);  // no green claim beside it

    service->directThrows = true;
    ASSERT_TRUE(press(d, "labelPrintNowButton"));
    EXPECT_TRUE(d->isVisible());
    EXPECT_TRUE(lastBar("Print failed: printer jammed", kRed, 4000));
    // After a failure the dialog must be ready for another try: not busy, the button enabled and
    // its normal caption back.
    EXPECT_FALSE(d->isBusy());
    EXPECT_TRUE(button(d, "labelPrintNowButton")->isEnabled());
    EXPECT_EQ(button(d, "labelPrintNowButton")->text(), text::kPrintNow);
}

TEST_F(LabelPreviewTest, SystemDialogPrintClosesWhenPrintedAndStaysSilentWhenCancelled) {
    auto *d = openPreview(args());
    ASSERT_NE(d, nullptr);
    // The fake's false stands for a user who cancels the system dialog. The job is still recorded,
    // so its fields can be checked.
    service->dialogPrinted = false;
    ASSERT_TRUE(press(d, "labelWindowsPrintButton"));
    EXPECT_TRUE(d->isVisible());
    EXPECT_TRUE(snacks.bars.empty());
    ASSERT_EQ(service->jobs.size(), 1u);
    EXPECT_EQ(service->jobs[0].way, FakeWay::dialog);
    // The preview is handed over as the parent, so the system dialog belongs to it and not to the
    // window beneath.
    EXPECT_EQ(service->jobs[0].parent.data(), d);
    EXPECT_EQ(service->jobs[0].jobName, "label_42");

    service->dialogPrinted = true;
    ASSERT_TRUE(press(d, "labelWindowsPrintButton"));
    EXPECT_EQ(result(), QDialog::Accepted);
    // Unlike a direct print, a successful print through the system dialog shows no green bar.
    EXPECT_TRUE(snacks.bars.empty());
}

TEST_F(LabelPreviewTest, APressWhileBusyDoesNothingAndClosingMidPrintShowsNothing) {
    auto *d = openPreview(args());
    ASSERT_NE(d, nullptr);
    // The fake holds each print until release(), which keeps the dialog busy for as long as the
    // checks need.
    service->holdPrints = true;
    // A plain click instead of press(), which would wait for the print to end and run into its
    // time limit.
    QTest::mouseClick(button(d, "labelPrintNowButton"), Qt::LeftButton);
    // The job reaches the service some time after the click, so the test waits for it to arrive
    // before looking at the busy state.
    ASSERT_TRUE(pollUntil([&] { return service->waiting == 1; }, std::chrono::seconds(20)));
    EXPECT_TRUE(d->isBusy());
    EXPECT_EQ(button(d, "labelPrintNowButton")->text(), text::kPrinting);
    for (const char *name : {"labelPrintNowButton", "labelWindowsPrintButton", "labelPreviewCancelButton"})
        EXPECT_FALSE(button(d, name)->isEnabled()) << name;
    EXPECT_FALSE(d->findChild<QToolButton *>("labelScaleUp")->isEnabled());
    // Called directly because a disabled button swallows clicks. This way the dialog's own check
    // for a running print is tested, for both ways to print.
    d->startPrint(true);
    d->startPrint(false);
    // Lets the event loop run for a moment, so that a wrongly started second job would have time
    // to show up in the count.
    testing_support::spinFor(std::chrono::milliseconds(30));
    EXPECT_EQ(service->jobs.size(), 1u);

    // The close button stays usable; the job goes on, its result is dropped.
    auto *close = d->findChild<QToolButton *>("labelPreviewCloseButton");
    EXPECT_TRUE(close->isEnabled());
    QTest::mouseClick(close, Qt::LeftButton);
    EXPECT_EQ(result(), QDialog::Rejected);
    // The print ends after its dialog has closed. From here on the test must not use d.
    service->release();
    testing_support::spinFor(std::chrono::milliseconds(30));
    EXPECT_TRUE(snacks.bars.empty());
    EXPECT_EQ(service->jobs.size(), 1u);
}

TEST_F(LabelPreviewTest, FiveHundredOnePerRowLabelsPrintAsOneJobOf500Pages) {
    auto *d = openPreview(args(500));
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(pageCount(d->preview()->bytes()), 200);  // one document still holds at most 200
    ASSERT_TRUE(press(d, "labelPrintNowButton"));
    EXPECT_EQ(result(), QDialog::Accepted);
    ASSERT_EQ(service->jobs.size(), 1u);
    EXPECT_EQ(service->jobs[0].jobName, "label_42");
    // 500 pages at no more than 200 in a document make 200 + 200 + 100, three parts of one job.
    EXPECT_EQ(service->jobs[0].parts.size(), 3u);
    EXPECT_EQ(jobPages(service->jobs[0]), 500);
    EXPECT_TRUE(lastBar("Printed 50×25 mm → LBL", kGreen, 2000));
}

TEST_F(LabelPreviewTest, ARefusedLongJobShowsOnlyTheRedText) {
    service->directPrinted = false;
    auto *d = openPreview(args(500));
    ASSERT_NE(d, nullptr);
    ASSERT_TRUE(press(d, "labelPrintNowButton"));
    // The whole list is compared, so a refusal reported once for each part, or a green bar beside
    // it, would fail here.
    EXPECT_EQ(snacks.texts(), std::vector<std::string>{text::kDirectFailed.toStdString()});
    // The refused job still carried all 500 pages, so the refusal applies to the whole print and
    // not to its first part.
    EXPECT_EQ(jobPages(service->jobs.at(0)), 500);
}

TEST_F(LabelPreviewTest, ATestPrintSendsLabelTest) {
    LabelPreviewArgs a = args(1, row(7, "Draft"), false, true);
    // The sample product takes the place of a real one, and the job is named "label_test" instead
    // of "label_42".
    a.product = ProductLabelPrintHelper::sampleProduct();
    auto *d = openPreview(a);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->windowTitle(), "Test Print Label");
    EXPECT_EQ(button(d, "labelPrintNowButton")->text(), "Test Print Now");
    ASSERT_TRUE(press(d, "labelPrintNowButton"));
    ASSERT_EQ(service->jobs.size(), 1u);
    EXPECT_EQ(service->jobs[0].jobName, "label_test");
}

} // namespace label_preview_modal_test

namespace label_preview_modal_test {

// A layout as another tool may save it: a text where the designer writes a number.
TEST_F(LabelPreviewTest, ALayoutWithATextForANumberSaysPrintFailedForBothButtonsAndTheCrashLogSaysWhy) {
    QTemporaryDir dir;
    const QString before = crash_log::path();
    // The log path is shared by the process. It points into a temporary folder here, so that the
    // entries counted below come from this test alone.
    crash_log::setPath(QDir(dir.path()).filePath("crash.log"));
    // The qualified name is needed: inside its own initialiser, plain row would mean the variable
    // being declared and not the fixture's function.
    Json row = LabelPrintFixture::row(7, "Shelf 50x25");
    // The width is the text "50" while the height is the number 25, so the layout is valid JSON
    // with one value of the wrong type.
    row["fabric_json"] = R"({"width":"50","height":25,"objects":[{"id":"o1","text":"{price}","left":1,"top":1}]})";
    for (const char *name : {"labelPrintNowButton", "labelWindowsPrintButton"}) {
        SCOPED_TRACE(name);
        // Each button gets a freshly opened dialog, so the second press does not depend on what
        // the first one left behind.
        auto *d = openPreview(args(1, row));
        ASSERT_NE(d, nullptr);
        ASSERT_NE(button(d, name), nullptr);
        snacks.clear();
        ASSERT_TRUE(press(d, name));
        EXPECT_TRUE(d->isVisible());
        EXPECT_TRUE(service->jobs.empty());
        const auto bar = snacks.last();
        ASSERT_TRUE(bar.has_value()) << "nothing was shown";
        // Just the beginning is compared, as the rest of the message comes from the error itself.
        EXPECT_TRUE(QString::fromStdString(bar->text).startsWith(text::kPrintFailed)) << bar->text;
        EXPECT_EQ(bar->colour.rgba(), kRed);
        EXPECT_FALSE(d->isBusy());
        d->reject();
        // The closed dialog's result is awaited and cleared, so the next round starts without a
        // pending one.
        testing_support::awaitOrFail(std::move(*pending));
        pending.reset();
    }
    const QStringList entries = testing_support::crashLogEntries(QDir(dir.path()).filePath("crash.log"));
    // Restored before the ASSERT below, which would leave the test at once on a wrong count.
    crash_log::setPath(before);
    // Two presses make exactly two entries, and each must name the field at fault, "width".
    ASSERT_EQ(entries.size(), 2);
    for (const QString &e : entries) EXPECT_TRUE(e.contains(QStringLiteral("width"))) << e.toStdString();
}

} // namespace label_preview_modal_test
