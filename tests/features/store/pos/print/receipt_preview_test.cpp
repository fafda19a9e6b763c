// The invoice print preview against the fake print service: what it opens with, the
// scale steps, printing directly and through the system dialog, the saves it makes
// (and does not make while "Remember settings" is off), and the sections dialog.
#include "core/theme/app_theme.h"
#include "core/widgets/pickers/pos_dropdown.h"
#include "data/local/app_database.h"
#include "receipt_print_fixture.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace receipt_preview_test {

using namespace receipt_print_fixture;
using receipt_preview::ReceiptPreviewArgs;
using receipt_preview::ReceiptSectionsDialog;
using testing_support::awaitOrFail;
using testing_support::pollUntil;
namespace text = receipt_preview::text;

namespace {

// Joins the googletest fixture with PrintFixture, which brings the window and the fake print
// service, so each test starts with its own set of both.
class ReceiptPreviewTest : public ::testing::Test, public PrintFixture {
protected:
    // The tests pick from this list by position: 0 is Counter Thermal, 1 is Office Laser, the
    // system default, and 2 is Back Office.
    void SetUp() override { service->printers = counterPrinters(); }

    // The store is always 7 here, the same number the database tests use to look up the settings
    // row. Without other arguments no printer is saved, the paper is 80mm and direct printing is
    // on.
    static ReceiptPreviewArgs args(ReceiptDocumentArgs doc = invoice(), std::optional<QString> saved = std::nullopt,
                                   QString paper = "80mm", bool direct = true) {
        return {std::move(doc), 7, std::move(saved), std::move(paper), direct};
    }

    // Opens the preview over the window and waits for its printers and first pages.
    ReceiptPreviewModal *open(ReceiptPreviewArgs a) {
        auto *d = new ReceiptPreviewModal(std::move(a), &window);
        d->show();
        // Both conditions are needed: the printer list can be in while the pages are still being
        // built, and a test that reads the preview's bytes then would compare unfinished work.
        EXPECT_TRUE(pollUntil([d] { return !d->isLoading() && !d->preview()->isBuilding(); }));
        return d;
    }

    // Finds a widget by its object name, so renaming one in the dialog breaks these tests. The
    // check prints the missing name before null goes back to the caller.
    template <typename W> static W *child(QWidget *d, const char *name) {
        W *w = d->findChild<W *>(QString::fromLatin1(name));
        EXPECT_TRUE(w) << name;
        return w;
    }
    static QPushButton *button(QWidget *d, const char *name) { return child<QPushButton>(d, name); }
    static QString statusText(QWidget *d) { return child<QLabel>(d, "previewStatus")->text(); }
    static bool statusIsRed(QWidget *d) {
        // Looks for the light theme's error colour in the label's style sheet, so it holds only
        // while the dialogs are drawn in the light theme.
        return child<QLabel>(d, "previewStatus")->styleSheet().contains(AppTheme::hex(AppTheme::light().colors().error));
    }
    static void choose(QWidget *d, const char *picker, int index) {
        // Sends the signal of a user's pick without opening the list. This helper does not move
        // the picker's own current entry; only what is connected to the signal reacts.
        emit child<PosDropdownCore>(d, picker)->activated(index);
    }
    // Clicks the print button and waits until the print ended or the dialog closed.
    static void clickAndSettle(ReceiptPreviewModal *d, const char *name) {
        // The guard turns null if the dialog is deleted during the wait, so it is tested before
        // the dialog is touched. The wait relies on the click marking the print as running before
        // it returns; otherwise the last condition would end it at once.
        QPointer<ReceiptPreviewModal> guard = d;
        button(d, name)->click();
        EXPECT_TRUE(pollUntil([&] { return !guard || !guard->isVisible() || !guard->isPrinting(); }));
    }
    // Empty when the key was never written, which lets the tests tell "not saved" from any saved
    // value.
    std::optional<std::string> pref(const char *key) { return prefs().getString(key); }
};

} // namespace

TEST_F(ReceiptPreviewTest, PreselectsTheSavedPrinterElseTheDefaultElseTheFirst) {
    // A saved printer may be given by its url or by its display name. "Gone" matches neither, so
    // the default is taken; the last case leaves the default printer out of the list, so the first
    // entry wins.
    const struct {
        const char *name;
        std::vector<platform::PrinterInfo> printers;
        std::optional<QString> saved;
        QString expected;
    } cases[] = {
        {"saved and listed", counterPrinters(), QString("back_office"), "back_office"},
        {"saved by its name", counterPrinters(), QString("Back Office"), "back_office"},
        {"saved but not listed", counterPrinters(), QString("Gone"), "office_laser"},
        {"not listed, no default", {counterPrinters()[0], counterPrinters()[2]}, QString("Gone"), "counter_thermal"},
    };
    for (const auto &c : cases) {
        service->printers = c.printers;
        ReceiptPreviewModal *d = open(args(invoice(), c.saved));
        ASSERT_TRUE(d->selectedPrinter()) << c.name;
        EXPECT_EQ(d->selectedPrinter()->url, c.expected) << c.name;
        // The status carries the same prefix in every case, also when the saved printer is not
        // listed and another one was chosen.
        EXPECT_EQ(statusText(d), text::kSavedPrefix + d->selectedPrinter()->displayName() + " · 80mm · 100%");
        EXPECT_EQ(button(d, "printButton")->text(), text::kPrintNow) << c.name;
        delete d;
    }
    // The picker names the system default.
    service->printers = counterPrinters();
    ReceiptPreviewModal *d = open(args());
    auto *picker = child<PosDropdownCore>(d, "printerPicker");
    // The trailing space is part of the expected text: the name is followed by a space, and
    // "(Default)" comes after it only for the default printer.
    EXPECT_EQ(picker->itemText(0), "Counter Thermal ");
    EXPECT_EQ(picker->itemText(1), "Office Laser (Default)");
}

TEST_F(ReceiptPreviewTest, WithoutPrintersItOffersOnlyTheSystemDialog) {
    service->printers.clear();
    // A printer name is handed in although none is listed; it must not count as a selection.
    ReceiptPreviewModal *d = open(args(invoice(), QString("counter_thermal")));
    EXPECT_FALSE(d->selectedPrinter());
    EXPECT_TRUE(child<QLabel>(d, "noPrintersText")->isVisible());
    EXPECT_EQ(child<QLabel>(d, "noPrintersText")->text(), text::kNoPrinters);
    EXPECT_EQ(statusText(d), text::kChoosePrinter);
    EXPECT_TRUE(statusIsRed(d));
    EXPECT_EQ(button(d, "printButton")->text(), text::kPrintWithDialog);

    // Direct printing is on in these arguments, yet with no printer to send to the print button
    // goes through the system dialog.
    clickAndSettle(d, "printButton");
    ASSERT_EQ(service->jobs.size(), 1u);
    EXPECT_EQ(service->jobs[0].way, FakePrintService::Way::dialog);
    // The preview is the parent of the system dialog, not the window behind it.
    EXPECT_EQ(service->jobs[0].parent, d);
    EXPECT_EQ(service->jobs[0].jobName, "Invoice_7-12");
    EXPECT_EQ(service->jobs[0].format, receipt_print::printFormatForPaper("80mm"));
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].text, text::kDialogCompleted);
    EXPECT_FALSE(d->isVisible()) << "a printed job closes the preview";
}

TEST_F(ReceiptPreviewTest, AFailedLoadLeavesTheDialogUsable) {
    // Both saved values differ from the defaults, so the checks below show that a failed printer
    // list leaves them unapplied: the scale stays 1.0 and not 0.85, and the thank-you section
    // stays on.
    prefs().setDouble(receipt_print::kScaleKey, 0.85);
    prefs().setString(receipt_print::kSectionsKey, R"({"thank_you":false})");
    service->listThrows = true;
    ReceiptPreviewModal *d = open(args());
    EXPECT_TRUE(d->printers().empty());
    EXPECT_DOUBLE_EQ(d->scale(), 1.0);
    EXPECT_EQ(d->sections(), PosReceiptHelper::defaultSections(false));
    EXPECT_TRUE(child<QLabel>(d, "noPrintersText")->isVisible());
    // The preview is still built from the defaults, so the user can go on to the system dialog.
    EXPECT_GT(d->preview()->pageCount(), 0);
}

TEST_F(ReceiptPreviewTest, ScaleStepsStopAtTheirBoundsAndSaveNothingThere) {
    ReceiptPreviewModal *d = open(args());
    auto *down = button(d, "scaleDownButton");
    auto *up = button(d, "scaleUpButton");
    auto *shown = child<QLabel>(d, "scaleText");
    EXPECT_EQ(shown->text(), "100%");
    // One step is 5 points, so six steps lead from 100% to the lower bound of 70%.
    for (int i = 0; i < 6; ++i) down->click();
    EXPECT_EQ(shown->text(), "70%");
    EXPECT_DOUBLE_EQ(prefs().getDouble(receipt_print::kScaleKey).value_or(-1), 0.7);
    prefs().setDouble(receipt_print::kScaleKey, 0.9);  // a marker: a step at the bound must not write
    down->click();
    EXPECT_EQ(shown->text(), "70%");
    EXPECT_DOUBLE_EQ(prefs().getDouble(receipt_print::kScaleKey).value_or(-1), 0.9);

    // Fourteen steps of 5 points cover the whole range from 70% to the upper bound of 140%.
    for (int i = 0; i < 14; ++i) up->click();
    EXPECT_EQ(shown->text(), "140%");
    EXPECT_DOUBLE_EQ(d->scale(), 1.4);
    // The same marker for the upper bound: if the click below wrote anything, 0.9 would be
    // replaced.
    prefs().setDouble(receipt_print::kScaleKey, 0.9);
    up->click();
    EXPECT_DOUBLE_EQ(prefs().getDouble(receipt_print::kScaleKey).value_or(-1), 0.9);
    EXPECT_TRUE(statusText(d).endsWith(" · 140%"));

    // From 100 % eight steps up reach 140 %.
    delete d;
    // The marker 0.9 is still stored and a new dialog starts from the stored scale, so it is set
    // back before the next one opens.
    prefs().setDouble(receipt_print::kScaleKey, 1.0);
    d = open(args());
    for (int i = 0; i < 8; ++i) button(d, "scaleUpButton")->click();
    EXPECT_EQ(child<QLabel>(d, "scaleText")->text(), "140%");
}

TEST_F(ReceiptPreviewTest, AddressesForceTheirSectionsOnAndAHandedInDirectPrintStaysOn) {
    // Both sections are saved as off. The billing address on the invoice must override that, while
    // the blank shipping address must not.
    prefs().setString(receipt_print::kSectionsKey, R"({"billing_address":false,"shipping_address":false})");
    prefs().setBool(receipt_print::kDirectPrintKey, false);
    ReceiptDocumentArgs doc = invoice();
    doc.shippingAddress = "   ";  // blank: the saved choice stands
    ReceiptPreviewModal *d = open(args(doc, std::nullopt, "80mm", true));
    EXPECT_TRUE(d->sections().isOn(receipt_section::kBillingAddress));
    EXPECT_FALSE(d->sections().isOn(receipt_section::kShippingAddress));
    // On wins over a stored off when it is handed in by the caller.
    EXPECT_TRUE(d->directPrint());
    EXPECT_TRUE(child<QCheckBox>(d, "fastDirectPrintBox")->isChecked());
    delete d;

    // Handed in as off, the preference read now decides.
    prefs().setBool(receipt_print::kDirectPrintKey, true);
    // Now the roles are swapped: without a billing address its saved off stands, and a real
    // shipping address turns its section on.
    doc.billingAddress = std::nullopt;
    doc.shippingAddress = "Flat 3B, Vijay Nagar";
    d = open(args(doc, std::nullopt, "80mm", false));
    EXPECT_TRUE(d->directPrint());
    EXPECT_FALSE(d->sections().isOn(receipt_section::kBillingAddress));
    EXPECT_TRUE(d->sections().isOn(receipt_section::kShippingAddress));
    delete d;
    // Direct printing ends up off only when both the argument and the stored preference are off.
    prefs().setBool(receipt_print::kDirectPrintKey, false);
    d = open(args(doc, std::nullopt, "80mm", false));
    EXPECT_FALSE(d->directPrint());

    // An empty paper key handed in takes the saved one.
    delete d;
    prefs().setString(receipt_print::kPaperSizeKey, "a4");
    // Only the empty key falls back to the stored paper; the other tests hand in a paper and keep
    // it.
    d = open(args(doc, std::nullopt, "", true));
    EXPECT_EQ(d->paperSize(), "a4");
}

TEST_F(ReceiptPreviewTest, PrintsDirectlyWithTheJobNameAndCloses) {
    const struct {
        bool estimate;
        const char *job;
        QString directLabel, dialogLabel;
    } cases[] = {{false, "Invoice_7-12", text::kPrintNow, text::kPrintWithDialog},
                 {true, "Estimate_7-12", text::kPrintEstimate, text::kPrintEstimateWithDialog}};
    for (const auto &c : cases) {
        // The service and the notices live through both rounds, so they are emptied for the counts
        // below to cover one print.
        service->jobs.clear();
        notices.clear();
        ReceiptDocumentArgs doc = invoice();
        doc.isEstimate = c.estimate;
        ReceiptPreviewModal *d = open(args(doc, QString("back_office"), "a4"));
        EXPECT_EQ(button(d, "printButton")->text(), c.directLabel);
        // The first click switches to the system dialog and changes the button's label, the second
        // switches back, so the print below is a direct one again.
        child<QCheckBox>(d, "fastDirectPrintBox")->click();
        EXPECT_EQ(button(d, "printButton")->text(), c.dialogLabel);
        child<QCheckBox>(d, "fastDirectPrintBox")->click();

        clickAndSettle(d, "printButton");
        ASSERT_EQ(service->jobs.size(), 1u);
        const auto &job = service->jobs[0];
        EXPECT_EQ(job.way, FakePrintService::Way::direct);
        EXPECT_EQ(job.printer->url, "back_office");
        EXPECT_EQ(job.jobName, c.job);
        EXPECT_EQ(job.format, receipt_print::printFormatForPaper("a4"));
        // Printed as previewed: the preview's paper, sections and scale.
        EXPECT_EQ(job.pdf, d->preview()->bytes());
        EXPECT_FALSE(d->isVisible());
        // Exactly one notice: a successful print must not also report through the dialog's own
        // message.
        ASSERT_EQ(notices.size(), 1u);
        EXPECT_EQ(notices[0].text, "Printed to Back Office");
        EXPECT_EQ(notices[0].durationMs, 2000);
        delete d;
    }
}

TEST_F(ReceiptPreviewTest, TheSystemDialogButtonAlwaysTakesTheDialog) {
    // Direct printing is on and a printer is selected, so only the button itself can be what leads
    // to the system dialog.
    ReceiptPreviewModal *d = open(args(invoice(), QString("back_office")));
    clickAndSettle(d, "systemDialogButton");
    ASSERT_EQ(service->jobs.size(), 1u);
    EXPECT_EQ(service->jobs[0].way, FakePrintService::Way::dialog);
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].text, text::kDialogCompleted);
}

TEST_F(ReceiptPreviewTest, ACancelledSystemDialogKeepsThePreviewOpenSilently) {
    // Makes the fake report that the user left the system dialog without printing.
    service->dialogPrinted = false;
    // The stored preference has to be off as well as the argument, because either one alone would
    // switch direct printing on.
    prefs().setBool(receipt_print::kDirectPrintKey, false);
    ReceiptPreviewModal *d = open(args(invoice(), QString("back_office"), "80mm", false));
    EXPECT_EQ(button(d, "printButton")->text(), text::kPrintWithDialog);
    clickAndSettle(d, "printButton");
    ASSERT_EQ(service->jobs.size(), 1u);
    EXPECT_EQ(service->jobs[0].way, FakePrintService::Way::dialog);
    EXPECT_TRUE(d->isVisible());
    EXPECT_TRUE(notices.empty());
    EXPECT_TRUE(button(d, "printButton")->isEnabled());
    // The choices were saved before the dialog opened.
    EXPECT_EQ(pref(receipt_print::kPrinterNameKey), "Back Office");
    EXPECT_TRUE(pref(receipt_print::kSectionsKey));
}

TEST_F(ReceiptPreviewTest, FailuresWhilePrintingAreShownAndTheDialogStaysUsable) {
    // A store address too long for its QR code: the document cannot be built.
    ReceiptDocumentArgs doc = invoice();
    // A QR code holds at most 2,953 bytes, so an address of more than 4,000 characters cannot be
    // encoded.
    doc.storeUrl = "https://www.zentora.example/" + QString(4000, QLatin1Char('s'));
    ReceiptPreviewModal *d = open(args(doc, QString("back_office")));
    // The failure shows in the preview first; the print then meets it again and must report it by
    // a notice.
    EXPECT_TRUE(d->preview()->errorText().contains("QR code"));
    clickAndSettle(d, "printButton");
    // The document is built before anything is handed to the service, so a failed build leaves no
    // job behind.
    EXPECT_TRUE(service->jobs.empty());
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_TRUE(notices[0].text.startsWith(text::kPrintFailed + "QR code could not be made"));
    EXPECT_EQ(notices[0].color, receipt_print::errorColor());
    EXPECT_TRUE(d->isVisible());
    EXPECT_TRUE(button(d, "printButton")->isEnabled());
    delete d;

    // A print service error: the same, and Print works again afterwards.
    notices.clear();
    service->directThrows = true;
    d = open(args(invoice(), QString("back_office")));
    clickAndSettle(d, "printButton");
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].text, text::kPrintFailed + "printer jammed");
    EXPECT_TRUE(d->isVisible());
    service->directThrows = false;
    clickAndSettle(d, "printButton");
    // The fake also records the attempt that threw, so the jammed print and the good one make two.
    EXPECT_EQ(service->jobs.size(), 2u);
    EXPECT_FALSE(d->isVisible());
}

TEST_F(ReceiptPreviewTest, ASecondPrintWhileOneRunsIsIgnored) {
    // The fake keeps the job waiting until release() is called, which holds the dialog in its
    // printing state for the checks below.
    service->holdPrints = true;
    ReceiptPreviewModal *d = open(args(invoice(), QString("back_office")));
    auto *print = button(d, "printButton");
    print->click();
    ASSERT_TRUE(pollUntil([&] { return service->waiting == 1; }));
    EXPECT_EQ(print->text(), text::kPrinting);
    EXPECT_FALSE(print->isEnabled());
    EXPECT_FALSE(button(d, "systemDialogButton")->isEnabled());
    EXPECT_FALSE(button(d, "scaleUpButton")->isEnabled());
    // Disabled buttons take no click; the print itself refuses a second run too.
    QMetaObject::invokeMethod(print, "clicked", Qt::DirectConnection, Q_ARG(bool, false));
    QMetaObject::invokeMethod(button(d, "systemDialogButton"), "clicked", Qt::DirectConnection, Q_ARG(bool, false));
    EXPECT_EQ(service->jobs.size(), 1u);
    service->release();
    ASSERT_TRUE(pollUntil([&] { return !d->isVisible(); }));
    // Checked once more after the release, in case a refused print had only been put off until the
    // first one ended.
    EXPECT_EQ(service->jobs.size(), 1u);
}

TEST_F(ReceiptPreviewTest, PickedChoicesAreSavedAtOnceAndSectionsOnlyByPrint) {
    // The choices are saved in two places, the preferences and the store's row in pos_settings;
    // the row needs an open database.
    env.openDatabase();
    ReceiptPreviewModal *d = open(args(invoice(), QString("counter_thermal")));
    choose(d, "paperPicker", 1);
    EXPECT_EQ(d->paperSize(), "58mm");
    choose(d, "printerPicker", 2);
    EXPECT_EQ(d->selectedPrinter()->url, "back_office");
    // Polled, since the save started by the pick can end after the signal has returned. The paper
    // was picked first, so it is expected to be stored by then.
    ASSERT_TRUE(pollUntil([&] { return pref(receipt_print::kPrinterNameKey) == "Back Office"; }));
    EXPECT_EQ(pref(receipt_print::kPaperSizeKey), "58mm");

    // Sections switched in the sections dialog, then Cancel: nothing of them is saved.
    button(d, "invoiceSettingsButton")->click();
    ReceiptSectionsDialog *sections = nullptr;
    // The sections dialog opens some time after the click, so the search is repeated until it
    // exists and is visible; the pointer is set inside the condition.
    ASSERT_TRUE(pollUntil([&] { return (sections = d->findChild<ReceiptSectionsDialog *>()) && sections->isVisible(); }));
    child<QCheckBox>(sections, "section_thank_you")->click();
    button(sections, "sectionsApplyButton")->click();
    // Apply carries the switch into the preview's own sections but does not store it.
    EXPECT_FALSE(d->sections().isOn(receipt_section::kThankYou));
    button(d, "previewCancelButton")->click();
    EXPECT_FALSE(d->isVisible());
    EXPECT_FALSE(pref(receipt_print::kSectionsKey));
    EXPECT_EQ(pref(receipt_print::kPaperSizeKey), "58mm");
    // The immediate saves reach the store's row as well.
    ASSERT_TRUE(pollUntil([&] {
        const Json row = awaitOrFail(AppDatabase::instance().queryFirst(
            "SELECT default_printer, receipt_paper_size FROM pos_settings WHERE store_id = 7"));
        return row.is_object() && row.value("default_printer", Json()) == "Back Office" &&
               row.value("receipt_paper_size", Json()) == "58mm";
    }));
}

TEST_F(ReceiptPreviewTest, WithRememberSettingsOffNothingIsSaved) {
    env.openDatabase();
    // Stores a known starting state in the preferences and the row, so that "nothing saved" can be
    // checked as "nothing changed".
    awaitOrFail(PosReceiptHelper::savePrinterSettings(7, {.printerName = "Counter Thermal", .paperSize = "80mm",
                                                          .directPrint = true}));
    prefs().setDouble(receipt_print::kScaleKey, 1.0);
    const auto row = [] {
        return awaitOrFail(AppDatabase::instance().queryFirst("SELECT * FROM pos_settings WHERE store_id = 7"));
    };
    const Json rowBefore = row();
    // Moves the clock on by a minute so that even a write of equal values would show as a new
    // updated_at.
    env.clock()->advanceMillis(60000);

    ReceiptPreviewModal *d = open(args(invoice(), QString("Counter Thermal")));
    // The box starts ticked, so one click turns remembering off. It comes before the picks because
    // those save at once.
    child<QCheckBox>(d, "rememberSettingsBox")->click();
    EXPECT_FALSE(d->setAsDefault());
    choose(d, "printerPicker", 2);
    choose(d, "paperPicker", 2);
    button(d, "scaleUpButton")->click();
    // Switched off and on again: two chances to save the setting, ending with direct printing on
    // for the print below.
    child<QCheckBox>(d, "fastDirectPrintBox")->click();
    child<QCheckBox>(d, "fastDirectPrintBox")->click();
    clickAndSettle(d, "printButton");

    ASSERT_EQ(service->jobs.size(), 1u);
    // The new choices do apply to this print, the third printer and A4; they are only not stored.
    EXPECT_EQ(service->jobs[0].printer->url, "back_office");
    EXPECT_EQ(service->jobs[0].format, receipt_print::printFormatForPaper("a4"));
    EXPECT_EQ(pref(receipt_print::kPrinterNameKey), "Counter Thermal");
    EXPECT_EQ(pref(receipt_print::kPaperSizeKey), "80mm");
    EXPECT_EQ(prefs().getBool(receipt_print::kDirectPrintKey), true);
    EXPECT_DOUBLE_EQ(prefs().getDouble(receipt_print::kScaleKey).value_or(-1), 1.0);
    EXPECT_FALSE(pref(receipt_print::kSectionsKey));
    // The whole row is compared, including its time of change.
    EXPECT_EQ(row(), rowBefore);

    // Ticked (the default), the same print saves every choice and touches the row.
    d = open(args(invoice(), QString("Counter Thermal")));
    EXPECT_TRUE(d->setAsDefault());
    choose(d, "paperPicker", 2);
    clickAndSettle(d, "printButton");
    EXPECT_EQ(pref(receipt_print::kPaperSizeKey), "a4");
    EXPECT_TRUE(pref(receipt_print::kSectionsKey));
    EXPECT_EQ(row()["receipt_paper_size"], "a4");
    // The print's save moves updated_at to the advanced clock, which also proves that the
    // comparison above could have noticed a write.
    EXPECT_NE(row()["updated_at"], rowBefore["updated_at"]);
}

TEST_F(ReceiptPreviewTest, TabFollowsReadingOrderAndPrintIsTheDefault) {
    ReceiptPreviewModal *d = open(args(invoice(), QString("back_office")));
    // Keyboard focus is given only in an active window; without this and the wait, focusWidget()
    // could be null in the loop.
    QApplication::setActiveWindow(d);
    ASSERT_TRUE(QTest::qWaitForWindowActive(d));
    auto *first = child<QToolButton>(d, "previewSettingsButton");
    first->setFocus();
    QStringList order;
    // Notes the focused widget before each Tab, so twelve rounds list all twelve stops, from the
    // settings button in the header to the print button.
    for (int i = 0; i < 12; ++i) {
        order << QApplication::focusWidget()->objectName();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    EXPECT_EQ(order, (QStringList{"previewSettingsButton", "previewCloseButton", "printerPicker", "paperPicker",
                                  "scaleDownButton", "scaleUpButton", "invoiceSettingsButton", "fastDirectPrintBox",
                                  "rememberSettingsBox", "previewCancelButton", "systemDialogButton", "printButton"}));
    EXPECT_TRUE(button(d, "printButton")->isDefault());
    EXPECT_EQ(child<QToolButton>(d, "previewCloseButton")->toolTip(), text::kClose);
    EXPECT_EQ(child<QToolButton>(d, "previewSettingsButton")->toolTip(), text::kSettingsTip);
}

TEST_F(ReceiptPreviewTest, SectionsDialogSwitchesRowsAndTheFullOrCompactSets) {
    ReceiptSections sections = PosReceiptHelper::defaultSections(false);
    // The dialog works on the caller's object through the pointer: each switch shows in sections
    // at once, before anything is applied.
    ReceiptSectionsDialog dialog(&sections, &window);
    dialog.show();
    auto *full = button(&dialog, "sectionsFullButton");
    auto *compact = button(&dialog, "sectionsCompactButton");
    EXPECT_TRUE(full->isChecked());
    EXPECT_FALSE(compact->isChecked());

    compact->click();
    EXPECT_EQ(sections, PosReceiptHelper::defaultSections(true));
    EXPECT_TRUE(compact->isChecked());
    EXPECT_FALSE(child<QCheckBox>(&dialog, "section_order_summary")->isChecked());
    // Turning one paper-saver section back on ends the compact look.
    auto *qr = child<QCheckBox>(&dialog, "section_store_qr");
    // Compact stays checked only while the sections match the compact set; a mix like this one,
    // neither fully compact nor the full set, counts as full.
    qr->click();
    EXPECT_TRUE(sections.isOn(receipt_section::kStoreQr));
    EXPECT_TRUE(full->isChecked());
    // A click on the row beside the label flips it too.
    QWidget *row = qr->parentWidget();
    // Five pixels from the right edge lies beside the check box, so the row itself has to handle
    // the click.
    QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(row->width() - 5, row->height() / 2));
    EXPECT_FALSE(sections.isOn(receipt_section::kStoreQr));
    // With the QR code off again the sections match the compact set, and the compact button is
    // checked without having been clicked.
    EXPECT_TRUE(compact->isChecked());

    full->click();
    EXPECT_EQ(sections, PosReceiptHelper::defaultSections(false));
    // The count is fixed, so a section added to or taken from the dialog has to change it here as
    // well.
    EXPECT_EQ(dialog.findChildren<QCheckBox *>().size(), 16);
    // The changes are already in sections, but the flag tells whether Apply was pressed, and here
    // it was not.
    EXPECT_FALSE(dialog.applied());
}

TEST_F(ReceiptPreviewTest, ApplyRefreshesThePreviewAndCloseKeepsTheChangesForLater) {
    ReceiptPreviewModal *d = open(args(invoice(), QString("back_office")));
    // The pages as first built, compared after each way of leaving the sections dialog: unchanged
    // after closing, different after Apply.
    const QByteArray before = d->preview()->bytes();
    child<QToolButton>(d, "previewSettingsButton")->click();
    ReceiptSectionsDialog *s = nullptr;
    ASSERT_TRUE(pollUntil([&] { return (s = d->findChild<ReceiptSectionsDialog *>()) && s->isVisible(); }));
    EXPECT_EQ(s->windowTitle(), text::kSectionsTitle);
    child<QCheckBox>(s, "section_thank_you")->click();
    child<QToolButton>(s, "sectionsCloseButton")->click();
    // Waits until the closed dialog is gone from the preview's children; otherwise the next search
    // could find this one instead of the newly opened dialog.
    ASSERT_TRUE(pollUntil([&] { return !d->findChild<ReceiptSectionsDialog *>(); }));
    EXPECT_FALSE(d->sections().isOn(receipt_section::kThankYou)) << "closing keeps the change";
    EXPECT_FALSE(d->preview()->isBuilding()) << "but asks for no fresh preview";
    EXPECT_EQ(d->preview()->bytes(), before);

    button(d, "invoiceSettingsButton")->click();
    ASSERT_TRUE(pollUntil([&] { return (s = d->findChild<ReceiptSectionsDialog *>()) && s->isVisible(); }));
    // A different section than before, so the printed document can show that the earlier switch
    // was kept and this one added.
    child<QCheckBox>(s, "section_store_header")->click();
    button(s, "sectionsApplyButton")->click();
    ASSERT_TRUE(pollUntil([&] { return !d->findChild<ReceiptSectionsDialog *>() && !d->preview()->isBuilding(); }));
    EXPECT_NE(d->preview()->bytes(), before);

    // What is printed carries both changes.
    clickAndSettle(d, "printButton");
    ASSERT_EQ(service->jobs.size(), 1u);
    // Builds the same invoice apart from the dialog, with 80mm paper, scale 1.0 and the full set
    // less the two sections. Comparing the bytes requires that equal arguments give an equal file.
    ReceiptDocumentArgs expected = invoice();
    expected.paperSize = "80mm";
    expected.sections = PosReceiptHelper::defaultSections(false);
    expected.sections.set(receipt_section::kThankYou, false);
    expected.sections.set(receipt_section::kStoreHeader, false);
    EXPECT_EQ(service->jobs[0].pdf, awaitOrFail(PosReceiptHelper::buildPdfReceiptBytes(expected, 1.0)));
}

TEST_F(ReceiptPreviewTest, ALoadThatEndsAfterTheDialogClosedChangesNothing) {
    service->holdList = true;
    // Not opened through open(), which would wait for the load that this test holds back.
    auto *d = new ReceiptPreviewModal(args(), &window);
    d->show();
    // Waits until the printer list has been asked for, so the dialog is closed while the request
    // is under way and not before it began.
    ASSERT_TRUE(pollUntil([&] { return service->waiting == 1; }));
    d->reject();
    service->release();
    // Gives the released request time to come back to the closed dialog before the checks.
    testing_support::spinFor(std::chrono::milliseconds(20));
    // Still loading is the wanted result: the late answer neither ends the loading state nor fills
    // the printers of a dialog that was closed.
    EXPECT_TRUE(d->isLoading());
    EXPECT_TRUE(d->printers().empty());
}

} // namespace receipt_preview_test
