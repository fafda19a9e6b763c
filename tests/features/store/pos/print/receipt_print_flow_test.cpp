// printReceipt against the fake print service: when it prints silently to the saved
// printer, when it falls back to the preview, and that nothing opens for a caller that
// is gone.
#include "receipt_print_fixture.h"

#include <QPointer>
#include <gtest/gtest.h>

namespace receipt_print_flow_test {

using namespace receipt_print_fixture;
using testing_support::awaitOrFail;
using testing_support::pollUntil;

namespace {

// Drives the coroutine PosReceiptHelper::printReceipt on the event loop and judges it by what it
// leaves behind: the jobs and listCalls of the fake service, the collected notices, and whether a
// preview is visible. Saved choices must be in prefs() before a run starts, because the run reads
// them itself. print() serves the runs that can finish on their own; the test of the vanished
// caller starts the coroutine by hand, so that it can delete the calling widget while the fake
// service holds a call open.
class ReceiptPrintFlowTest : public ::testing::Test, public PrintFixture {
protected:
    void SetUp() override { service->printers = counterPrinters(); }

    // Runs printReceipt; when it opens the preview, the preview is closed with Cancel.
    // True when the preview opened.
    bool print(ReceiptDocumentArgs args, bool forceDialog = false) {
        // A QCoro task starts at the call itself, so the run is already under way here. The window
        // outlives it, so the caller is never gone in this helper.
        QCoro::Task<void> running = PosReceiptHelper::printReceipt(&window, std::move(args), 7, forceDialog);
        bool opened = false;
        // The preview is rejected from inside the poll, since a run waiting on the dialog would
        // otherwise never become ready.
        const bool settled = pollUntil([&] {
            if (ReceiptPreviewModal *d = shownPreview()) {
                opened = true;
                d->reject();
            }
            return running.isReady();
        });
        EXPECT_TRUE(settled) << "printReceipt did not finish";
        awaitOrFail(std::move(running));
        return opened;
    }
    // Renders the expected document for a byte comparison with a job's pdf, which works only while
    // equal arguments give equal bytes.
    QByteArray documentAt(ReceiptDocumentArgs args, const QString &paper, const ReceiptSections &sections,
                          double scale) {
        args.paperSize = paper;
        args.sections = sections;
        return awaitOrFail(PosReceiptHelper::buildPdfReceiptBytes(args, scale));
    }
};

} // namespace

TEST_F(ReceiptPrintFlowTest, OpensThePreviewWheneverTheSilentPathDoesNotApply) {
    // Each row blocks the silent path by one condition alone: the forced row, for instance, has a
    // matching printer and direct print on. "counter thermal" misses the name by its case and the
    // URL counter_thermal by the underscore.
    const struct Case {
        const char *name;
        std::optional<QString> saved;
        bool direct;
        bool estimate;
        bool force;
        size_t directJobs;  // silent attempts made before the preview
    } cases[] = {
        {"forced dialog", "counter_thermal", true, false, true, 0},
        {"estimate", "counter_thermal", true, true, false, 0},
        {"direct print off", "counter_thermal", false, false, false, 0},
        {"blank saved name", "", true, false, false, 0},
        {"no saved name", std::nullopt, true, false, false, 0},
        {"saved name a prefix of a printer's", "Counter", true, false, false, 0},
        {"saved name in another case", "counter thermal", true, false, false, 0},
    };
    for (const Case &c : cases) {
        // The rows share one store, so without this the row with no saved name would still see the
        // name of the row before it.
        prefs().remove(receipt_print::kPrinterNameKey);
        if (c.saved) prefs().setString(receipt_print::kPrinterNameKey, c.saved->toStdString());
        prefs().setBool(receipt_print::kDirectPrintKey, c.direct);
        service->jobs.clear();
        ReceiptDocumentArgs args = invoice();
        args.isEstimate = c.estimate;
        EXPECT_TRUE(print(args, c.force)) << c.name;
        // The cancelled preview adds no job, so the count belongs to the silent path alone.
        EXPECT_EQ(service->jobs.size(), c.directJobs) << c.name;
    }
    EXPECT_TRUE(notices.empty());
}

TEST_F(ReceiptPrintFlowTest, AFailedSilentPrintOpensThePreviewWithoutAMessage) {
    savePrinter("counter_thermal");
    // The job count tells how far the silent path got: a refused or throwing print has already
    // been recorded as one job, while a throwing listing ends it before any print.
    const struct {
        const char *name;
        bool listThrows, printThrows, printed;
        size_t jobs;
    } cases[] = {
        {"printer says not printed", false, false, false, 1},
        {"print throws", false, true, true, 1},
        {"listing throws", true, false, true, 0},
    };
    for (const auto &c : cases) {
        service->jobs.clear();
        // All three switches are set in every row, because a listThrows left on would stop the
        // next row before its print.
        service->listThrows = c.listThrows;
        service->directThrows = c.printThrows;
        service->directPrinted = c.printed;
        // The preview lists printers too; only the silent path's listing fails.
        EXPECT_TRUE(print(invoice())) << c.name;
        EXPECT_EQ(service->jobs.size(), c.jobs) << c.name;
    }
    EXPECT_TRUE(notices.empty());
}

TEST_F(ReceiptPrintFlowTest, PrintsSilentlyToThePrinterWhoseUrlOrNameIsSaved) {
    // The silent path ignores the saved scale and uses the saved paper and sections.
    prefs().setDouble(receipt_print::kScaleKey, 0.85);
    // Only JSON booleans count: store_qr goes off, while the string for price_drop is ignored and
    // that section stays on.
    prefs().setString(receipt_print::kSectionsKey, R"({"store_qr":false,"price_drop":"x"})");
    for (const QString &saved : {QString("back_office"), QString("Back Office")}) {
        service->jobs.clear();
        notices.clear();
        savePrinter(saved, "58mm");
        EXPECT_FALSE(print(invoice())) << saved.toStdString();
        ASSERT_EQ(service->jobs.size(), 1u);
        const auto &job = service->jobs[0];
        EXPECT_EQ(job.way, FakePrintService::Way::direct);
        EXPECT_EQ(job.printer->url, "back_office");
        EXPECT_EQ(job.jobName, platform::kDefaultJobName);
        ReceiptSections sections = PosReceiptHelper::defaultSections(false);
        sections.set(receipt_section::kStoreQr, false);
        EXPECT_EQ(job.pdf, documentAt(invoice(), "58mm", sections, 1.0));
        // Shows that scale changes the bytes, so the match at 1.0 above does rule out the saved
        // 0.85.
        EXPECT_NE(job.pdf, documentAt(invoice(), "58mm", sections, 0.85));
        ASSERT_EQ(notices.size(), 1u);
        // The message carries the saved text as it stands, so a saved URL gives "to back_office"
        // and not the printer's name.
        EXPECT_EQ(notices[0].text, "Receipt printed directly to " + saved);
        EXPECT_EQ(notices[0].durationMs, 2000);
        EXPECT_EQ(notices[0].color, receipt_print::successColor());
    }
}

TEST_F(ReceiptPrintFlowTest, WithoutSavedSectionsTheSilentPrintShowsAllSixteen) {
    savePrinter("counter_thermal");
    EXPECT_FALSE(print(invoice()));
    // One listing, one document, one print.
    EXPECT_EQ(service->listCalls, 1);
    ASSERT_EQ(service->jobs.size(), 1u);
    EXPECT_EQ(service->jobs[0].pdf, documentAt(invoice(), "80mm", PosReceiptHelper::defaultSections(false), 1.0));
}

TEST_F(ReceiptPrintFlowTest, NothingOpensOrShowsForACallerThatIsGone) {
    savePrinter("counter_thermal", "80mm", false);
    // Gone before the reads end: no printer listing, no preview.
    auto *page = new QWidget(&window);
    // The QPointer turns null with the delete, so the run gets a caller that is already gone.
    QPointer<QWidget> context = page;
    delete page;
    awaitOrFail(PosReceiptHelper::printReceipt(context, invoice(), 7));
    EXPECT_EQ(service->listCalls, 0);
    EXPECT_FALSE(shownPreview());

    // Gone while the silent path lists the printers: the preview does not open.
    savePrinter("counter_thermal", "80mm", true);
    service->holdList = true;
    page = new QWidget(&window);
    QCoro::Task<void> running = PosReceiptHelper::printReceipt(page, invoice(), 7);
    // Waiting for the held call pins the moment of the delete: the run is now suspended in the
    // listing and not somewhere earlier.
    ASSERT_TRUE(pollUntil([&] { return service->waiting == 1; }));
    delete page;
    service->holdList = false;
    // A print that fails would lead a living caller to the preview, so its absence below is due to
    // the deleted page.
    service->directPrinted = false;
    service->release();
    awaitOrFail(std::move(running));
    EXPECT_FALSE(shownPreview());

    // Gone while the silent print runs: printed, but no message.
    service->holdPrints = true;
    // A successful print would normally leave a notice, which makes the empty list below
    // meaningful.
    service->directPrinted = true;
    page = new QWidget(&window);
    running = PosReceiptHelper::printReceipt(page, invoice(), 7);
    ASSERT_TRUE(pollUntil([&] { return service->waiting == 1; }));
    delete page;
    service->release();
    awaitOrFail(std::move(running));
    EXPECT_TRUE(notices.empty());
    EXPECT_FALSE(shownPreview());
}

} // namespace receipt_print_flow_test
