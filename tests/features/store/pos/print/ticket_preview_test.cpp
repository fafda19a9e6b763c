// The kitchen ticket and shift report preview against the fake print service: what it
// opens with, which printer and paper it starts from, the two ways to print, errors, a
// second Print while one runs, and that nothing picked here is saved.
#include "core/widgets/esc_close_dialogs.h"
#include "core/widgets/pickers/pos_dropdown.h"
#include "features/store/pos/print/pos_ticket_preview_dialog.h"
#include "receipt_print_fixture.h"

#include <QDir>
#include <QLabel>
#include <QPdfDocument>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace ticket_preview_test {

using namespace receipt_print_fixture;
using testing_support::awaitOrFail;
using testing_support::pollUntil;
using ticket_preview::TicketPreviewModal;
namespace text = ticket_preview::text;

namespace {

// Counts every read of the preference store it stands in for.
class CountingPreferences : public platform::PreferenceStore {
public:
    // Both members come from the same pointer: the reference is what calls go through, and the
    // shared pointer keeps the wrapped store alive as long as this one. The argument must not be
    // null, because it is dereferenced here.
    explicit CountingPreferences(std::shared_ptr<platform::PreferenceStore> inner) : inner_(*inner), owned_(inner) {}
    int reads = 0;
    // The comma operator raises the count first and then returns the wrapped store's answer, so a
    // read of a missing key counts too. The four typed getters and contains() count; the setters
    // and remove() pass through uncounted.
    std::optional<std::string> getString(const std::string &k) override { return ++reads, inner_.getString(k); }
    std::optional<int64_t> getInt(const std::string &k) override { return ++reads, inner_.getInt(k); }
    std::optional<bool> getBool(const std::string &k) override { return ++reads, inner_.getBool(k); }
    std::optional<double> getDouble(const std::string &k) override { return ++reads, inner_.getDouble(k); }
    void setString(const std::string &k, const std::string &v) override { inner_.setString(k, v); }
    void setInt(const std::string &k, int64_t v) override { inner_.setInt(k, v); }
    void setBool(const std::string &k, bool v) override { inner_.setBool(k, v); }
    void setDouble(const std::string &k, double v) override { inner_.setDouble(k, v); }
    void remove(const std::string &k) override { inner_.remove(k); }
    bool contains(const std::string &k) override { return ++reads, inner_.contains(k); }

private:
    platform::PreferenceStore &inner_;
    std::shared_ptr<platform::PreferenceStore> owned_;
};

// The two lines differ on purpose: a whole quantity with a unit, and a fractional 0.5 with no unit
// key at all.
std::vector<Json> teaAndSamosa() {
    return {Json{{"name", "Masala Chai"}, {"qty", 2}, {"unit", "cup"}}, Json{{"name", "Samosa"}, {"qty", 0.5}}};
}

// The id is a Json value, so a test can pass a number or a string. With nullopt the shift_id key
// is left out altogether, which is a different input from a key holding null.
Json shiftSummary(std::optional<Json> shiftId = 42) {
    Json s = {{"cashier_name", "Rahul"}, {"opening_cash", 500.0}, {"total_cash_sales", 100.0}, {"orders_count", 1}};
    if (shiftId) s["shift_id"] = *shiftId;
    return s;
}

// Page width of the document in points.
double pageWidth(const QByteArray &pdf) {
    // Reads only the first page. A point is 1/72 inch, so an 80 mm roll gives 80 / 25.4 * 72 =
    // 226.77.
    auto doc = platform::print_detail::loadPdf(pdf);
    return doc->pagePointSize(0).width();
}

class TicketPreviewTest : public ::testing::Test, public PrintFixture {
protected:
    // The list order matters to the tests that pick by index: entry 0 is counter_thermal and entry
    // 2 is back_office. office_laser is the default, which is why it is chosen when nothing is
    // saved.
    void SetUp() override { service->printers = counterPrinters(); }

    // The entry operations hand back a task and not the dialog, so it is looked up among the
    // application's top-level widgets. The visibility check skips a dialog that is closed but not
    // deleted yet; null means none is open.
    static TicketPreviewModal *shown() {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *d = qobject_cast<TicketPreviewModal *>(w); d && d->isVisible()) return d;
        return nullptr;
    }

    // Starts the entry operation and waits until its dialog has its printers and pages.
    TicketPreviewModal *openKot(QString seat = "Parcel") {
        // The task is kept and not awaited, because it ends only once the dialog closes and the
        // test has to work with the open dialog first. Each open needs a matching finish() before
        // the next one.
        pending = PosReceiptHelper::printKot(&window, "Anita", teaAndSamosa(), std::move(seat), "Sharma Dhaba");
        return waitShown();
    }
    TicketPreviewModal *openZReport(Json summary = shiftSummary()) {
        pending = PosReceiptHelper::printZReport(&window, "Sharma Dhaba", std::move(summary));
        return waitShown();
    }
    TicketPreviewModal *waitShown() {
        TicketPreviewModal *d = nullptr;
        // The condition assigns d again on every poll, so it follows the dialog from its first
        // appearance until the printers and pages are ready. On a timeout the expectation fails
        // but the function still returns, possibly with null, so callers assert the result before
        // using it.
        EXPECT_TRUE(pollUntil([&] { return (d = shown()) && !d->isLoading() && !d->preview()->isBuilding(); }));
        return d;
    }
    // Waits for the entry operation to end (the dialog closed).
    void finish() { awaitOrFail(std::move(*pending)); pending.reset(); }

    // A missing child fails the test with its object name, but the null pointer still goes back to
    // the caller.
    template <typename W> static W *child(QWidget *d, const char *name) {
        W *w = d->findChild<W *>(QString::fromLatin1(name));
        EXPECT_TRUE(w) << name;
        return w;
    }
    static QString statusText(QWidget *d) { return child<QLabel>(d, "ticketPreviewStatus")->text(); }
    static QPushButton *printButton(QWidget *d) { return child<QPushButton>(d, "ticketPrintButton"); }
    // Emits the picker's signal directly, as if the user had chosen the entry, without opening the
    // drop-down list. The index is the position in that list.
    static void choose(QWidget *d, const char *picker, int index) {
        emit child<PosDropdownCore>(d, picker)->activated(index);
    }
    static void printAndSettle(TicketPreviewModal *d) {
        // A successful print closes the dialog and may delete it, so the raw pointer cannot be
        // trusted while polling. The wait ends in one of three ways: the dialog is gone, it is
        // hidden, or it is still open and no longer printing, as after a cancel or an error.
        QPointer<TicketPreviewModal> guard = d;
        printButton(d)->click();
        EXPECT_TRUE(pollUntil([&] { return !guard || !guard->isVisible() || !guard->isPrinting(); }));
    }

    std::optional<QCoro::Task<void>> pending;
};

} // namespace

TEST_F(TicketPreviewTest, KitchenTicketPrintsStraightToTheDefaultPrinter) {
    TicketPreviewModal *d = openKot();
    ASSERT_TRUE(d);
    EXPECT_EQ(d->windowTitle(), "Kitchen Ticket — Parcel");
    EXPECT_EQ(child<QLabel>(d, "ticketPreviewTitle")->text(), "Kitchen Ticket — Parcel");
    EXPECT_EQ(printButton(d)->text(), text::kPrintKot);
    ASSERT_TRUE(d->selectedPrinter());
    EXPECT_EQ(d->selectedPrinter()->url, "office_laser");
    EXPECT_EQ(statusText(d), "Ready: Office Laser");
    EXPECT_EQ(d->preview()->pageCount(), 1);
    // Modal, and a click outside does not close it.
    NavigatorRoute *route = AppNavigator::stateOrFallback()->routeOf(d);
    ASSERT_TRUE(route);
    EXPECT_FALSE(route->barrierDismissible());
    EXPECT_EQ(d->windowModality(), Qt::ApplicationModal);

    printAndSettle(d);
    finish();
    ASSERT_EQ(service->jobs.size(), 1u);
    const auto &job = service->jobs[0];
    EXPECT_EQ(job.way, FakePrintService::Way::direct);
    EXPECT_EQ(job.printer->url, "office_laser");
    EXPECT_EQ(job.jobName, "KOT-Parcel");
    ASSERT_TRUE(job.format);
    // This test saves no paper size, so 80mm is what the ticket falls back to.
    EXPECT_EQ(*job.format, receipt_print::printFormatForPaper("80mm"));
    EXPECT_TRUE(job.pdf.startsWith("%PDF-"));
    EXPECT_FALSE(shown());
    EXPECT_TRUE(notices.empty());  // printed closes silently
}

TEST_F(TicketPreviewTest, ShiftReportTitleButtonAndJobNames) {
    EXPECT_EQ(ticket_preview::zReportJobName(shiftSummary(42)), "Z-Report-42");
    EXPECT_EQ(ticket_preview::zReportJobName(shiftSummary("S-9")), "Z-Report-S-9");
    EXPECT_EQ(ticket_preview::zReportJobName(shiftSummary(std::nullopt)), "Z-Report-shift");
    // A null Json has no keys to look up and must give the same fallback name as a summary without
    // shift_id.
    EXPECT_EQ(ticket_preview::zReportJobName(Json()), "Z-Report-shift");

    TicketPreviewModal *d = openZReport(shiftSummary(std::nullopt));
    ASSERT_TRUE(d);
    EXPECT_EQ(d->windowTitle(), "Z-Report Preview");
    EXPECT_EQ(printButton(d)->text(), text::kPrintZReport);
    printAndSettle(d);
    finish();
    ASSERT_EQ(service->jobs.size(), 1u);
    EXPECT_EQ(service->jobs[0].jobName, "Z-Report-shift");
}

TEST_F(TicketPreviewTest, StartsFromTheSavedPrinterElseTheDefaultElseTheFirst) {
    const struct {
        const char *name;
        std::vector<platform::PrinterInfo> printers;
        std::optional<QString> saved;
        QString expected;
    } cases[] = {
        {"saved by its URL", counterPrinters(), QString("back_office"), "back_office"},
        {"saved by its name", counterPrinters(), QString("Back Office"), "back_office"},
        {"nothing saved", counterPrinters(), std::nullopt, "office_laser"},
        {"saved but not listed, no default", {counterPrinters()[0], counterPrinters()[2]}, QString("Gone"),
         "counter_thermal"},
    };
    // All cases run in one fixture, so each round replaces the printers, empties the job list and
    // either writes or removes the saved name. In the last case "Gone" matches neither of the two
    // printers left and neither is the default, so the first one, counter_thermal, is taken.
    for (const auto &c : cases) {
        service->printers = c.printers;
        service->jobs.clear();
        if (c.saved) prefs().setString(receipt_print::kPrinterNameKey, c.saved->toStdString());
        else prefs().remove(receipt_print::kPrinterNameKey);
        TicketPreviewModal *d = openZReport();
        ASSERT_TRUE(d) << c.name;
        ASSERT_TRUE(d->selectedPrinter()) << c.name;
        EXPECT_EQ(d->selectedPrinter()->url, c.expected) << c.name;
        printAndSettle(d);
        // The round's dialog has to be gone before the next one opens, because shown() returns
        // whichever visible preview it meets first.
        finish();
        ASSERT_EQ(service->jobs.size(), 1u) << c.name;
        EXPECT_EQ(service->jobs[0].way, FakePrintService::Way::direct) << c.name;
        EXPECT_EQ(service->jobs[0].printer->url, c.expected) << c.name;
        EXPECT_EQ(service->jobs[0].jobName, "Z-Report-42");
    }
}

TEST_F(TicketPreviewTest, WithoutPrintersPrintOpensTheSystemDialog) {
    // Two ways to end up without a printer, an empty list and a list call that throws, must look
    // the same to the user.
    for (const bool listFails : {false, true}) {
        // In the failing round the fake does hold printers, so an empty picker can only come from
        // the exception.
        service->printers = listFails ? counterPrinters() : std::vector<platform::PrinterInfo>{};
        service->listThrows = listFails;
        service->jobs.clear();
        TicketPreviewModal *d = openKot();
        ASSERT_TRUE(d);
        EXPECT_FALSE(d->selectedPrinter());
        EXPECT_EQ(statusText(d), text::kNoPrinter);
        EXPECT_EQ(child<PosDropdownCore>(d, "printerPicker")->placeholderText(), text::kPrinterHint);

        // Cancelled in the system dialog: the preview stays, without a message.
        service->dialogPrinted = false;
        printAndSettle(d);
        ASSERT_EQ(service->jobs.size(), 1u);
        EXPECT_EQ(service->jobs[0].way, FakePrintService::Way::dialog);
        EXPECT_EQ(service->jobs[0].jobName, "KOT-Parcel");
        EXPECT_EQ(service->jobs[0].format, receipt_print::printFormatForPaper("80mm"));
        // The system dialog gets the preview as its parent, not the window behind it.
        EXPECT_EQ(service->jobs[0].parent, d);
        EXPECT_TRUE(d->isVisible());
        EXPECT_EQ(printButton(d)->text(), text::kPrintKot);
        EXPECT_TRUE(printButton(d)->isEnabled());

        // The same dialog prints again after the cancel, which shows that the first attempt left
        // it usable. The cancelled attempt was recorded as a job too, hence two jobs below.
        service->dialogPrinted = true;
        printAndSettle(d);
        finish();
        EXPECT_EQ(service->jobs.size(), 2u);
        EXPECT_TRUE(notices.empty());
    }
}

TEST_F(TicketPreviewTest, APrintErrorShowsTheRedMessageAndTheDialogStays) {
    // Only the direct way throws; the fixture's default printer makes both documents take that
    // way.
    service->directThrows = true;
    const struct {
        bool kot;
        QString message;
    } cases[] = {{true, "Could not print kitchen ticket"}, {false, "Could not print Z-report"}};
    for (const auto &c : cases) {
        notices.clear();
        TicketPreviewModal *d = c.kot ? openKot() : openZReport();
        ASSERT_TRUE(d);
        printAndSettle(d);
        EXPECT_TRUE(d->isVisible());
        EXPECT_FALSE(d->isPrinting());
        ASSERT_EQ(notices.size(), 1u);
        EXPECT_EQ(notices[0].text, c.message);
        EXPECT_EQ(notices[0].color, receipt_print::errorColor());
        EXPECT_EQ(notices[0].durationMs, 4000);
        // After an error the dialog stays open and the entry operation is still pending, so it is
        // closed by hand before finish() can return.
        child<QPushButton>(d, "ticketPreviewCancelButton")->click();
        finish();
    }
}

TEST_F(TicketPreviewTest, ASecondPrintWhileOneRunsIsIgnored) {
    service->holdPrints = true;
    TicketPreviewModal *d = openKot();
    ASSERT_TRUE(d);
    printButton(d)->click();
    // The held print is reached asynchronously, so the busy state is checked only once the fake
    // reports one waiting job.
    ASSERT_TRUE(pollUntil([&] { return service->waiting == 1; }));
    EXPECT_TRUE(d->isPrinting());
    EXPECT_EQ(printButton(d)->text(), text::kPrinting);
    EXPECT_FALSE(printButton(d)->isEnabled());
    EXPECT_TRUE(child<BusySpinner>(d, "printingSpinner")->isRunning());
    // click() does nothing on a disabled button, so the signal is emitted directly to reach the
    // handler and test its own guard.
    emit printButton(d)->clicked();  // even a click that gets through does nothing
    // Gives a wrongly started second print the chance to reach the service before the jobs are
    // counted.
    QApplication::processEvents();
    EXPECT_EQ(service->jobs.size(), 1u);
    // Lets the held print complete, which closes the dialog and ends the operation that finish()
    // waits for.
    service->release();
    finish();
    EXPECT_EQ(service->jobs.size(), 1u);
}

TEST_F(TicketPreviewTest, ASavedA4StaysUntilARollIsPicked) {
    savePrinter("Counter Thermal", "a4");
    TicketPreviewModal *d = openKot("T1");
    ASSERT_TRUE(d);
    EXPECT_EQ(d->paperSize(), "a4");
    EXPECT_EQ(child<PosDropdownCore>(d, "paperPicker")->shownIndex(), -1);  // no entry for it
    // The A4 page is 210 mm wide: 210 / 25.4 * 72 = 595.28 points.
    EXPECT_NEAR(pageWidth(d->preview()->bytes()), 595.28, 0.01);

    choose(d, "paperPicker", 0);
    EXPECT_EQ(d->paperSize(), "80mm");
    // The chosen size changes at once, but the page is rebuilt in the background. Reading the
    // bytes before the build ends could still give the previous width.
    ASSERT_TRUE(pollUntil([&] { return !d->preview()->isBuilding(); }));
    EXPECT_NEAR(pageWidth(d->preview()->bytes()), 226.77, 0.01);
    choose(d, "paperPicker", 1);
    ASSERT_TRUE(pollUntil([&] { return !d->preview()->isBuilding(); }));
    EXPECT_NEAR(pageWidth(d->preview()->bytes()), 161.57, 0.01);
    child<QPushButton>(d, "ticketPreviewCancelButton")->click();
    finish();
    EXPECT_TRUE(service->jobs.empty());
}

TEST_F(TicketPreviewTest, PickedPrinterAndPaperPrintButAreNotSaved) {
    savePrinter("Counter Thermal", "58mm");
    TicketPreviewModal *d = openKot();
    ASSERT_TRUE(d);
    EXPECT_EQ(d->selectedPrinter()->url, "counter_thermal");
    EXPECT_EQ(d->paperSize(), "58mm");
    // Both picks differ from the saved values, so the job shows that they are used and the
    // preferences read after the print show that they were not written back.
    choose(d, "printerPicker", 2);
    choose(d, "paperPicker", 0);
    EXPECT_EQ(statusText(d), "Ready: Back Office");
    printAndSettle(d);
    finish();
    ASSERT_EQ(service->jobs.size(), 1u);
    EXPECT_EQ(service->jobs[0].printer->url, "back_office");
    EXPECT_EQ(service->jobs[0].format, receipt_print::printFormatForPaper("80mm"));
    // The format passed to the printer and the page inside the PDF are separate values, so both
    // are checked against the picked roll.
    EXPECT_NEAR(pageWidth(service->jobs[0].pdf), 226.77, 0.01);
    EXPECT_EQ(prefs().getString(receipt_print::kPrinterNameKey), "Counter Thermal");
    EXPECT_EQ(prefs().getString(receipt_print::kPaperSizeKey), "58mm");

    // The next ticket starts from the saved choices again.
    d = openKot();
    ASSERT_TRUE(d);
    EXPECT_EQ(d->selectedPrinter()->url, "counter_thermal");
    EXPECT_EQ(d->paperSize(), "58mm");
    child<QToolButton>(d, "ticketPreviewCloseButton")->click();
    finish();
}

TEST_F(TicketPreviewTest, EscClosesItThroughTheEscLayer) {
    // The layer has to exist before the key press and stay alive until the dialog has closed.
    EscCloseDialogs layer(new QWidget);
    TicketPreviewModal *d = openZReport();
    ASSERT_TRUE(d);
    QTest::keyClick(d, Qt::Key_Escape);
    finish();
    EXPECT_FALSE(shown());
    EXPECT_TRUE(service->jobs.empty());
}

TEST_F(TicketPreviewTest, NothingOpensWithoutLinesOrWithoutTheView) {
    auto counting = std::make_shared<CountingPreferences>(
        platform::makeJsonFilePreferences(QDir(env.dataDir()).filePath(QStringLiteral("counted.json"))));
    // Installed before the call so that the print helper reads through the counter. Zero reads
    // then prove that a ticket without lines returns before any saved setting is looked up.
    platform::Registry::setPreferences(counting);
    awaitOrFail(PosReceiptHelper::printKot(&window, "Anita", {}, "Parcel", "Sharma Dhaba"));
    EXPECT_EQ(counting->reads, 0);
    EXPECT_FALSE(shown());

    auto *gone = new QWidget(&window);
    // The QPointer is taken before the delete and turns null with it, so both calls below get the
    // context of a view that has gone.
    QPointer<QWidget> context = gone;
    delete gone;
    awaitOrFail(PosReceiptHelper::printKot(context, "Anita", teaAndSamosa(), "Parcel", "Sharma Dhaba"));
    awaitOrFail(PosReceiptHelper::printZReport(context, "Sharma Dhaba", shiftSummary()));
    EXPECT_FALSE(shown());
    // Covers all three calls: none of them got as far as asking for the printers.
    EXPECT_EQ(service->listCalls, 0);
}

} // namespace ticket_preview_test
