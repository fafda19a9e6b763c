// The POS settings dialog's widgets over its model, and the save that follows "Save
// Settings": the boxes and their texts, the choices that redraw others, closing without
// saving, the reading order of Tab, the steps of a save and a dialog closed during one.
#include "core/theme/app_theme.h"
#include "core/widgets/render_util.h"
#include "core/widgets/pickers/pos_dropdown.h"
#include "features/store/pos/settings/pos_settings_dialog.h"
#include "support/await.h"
#include "support/pos_sale_fakes.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QFileInfo>
#include <QScrollBar>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QScrollArea>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>
#include <memory>

namespace pos_settings_dialog_test {

namespace {

using testing_support::awaitOrFail;
using testing_support::pollUntil;

// Searches the whole tree below root, so a widget is found however deep it sits. Both the object
// name and the type must match; otherwise the result is null.
template <typename W> W *child(QWidget *root, const QString &name) {
    return root->findChild<W *>(name);
}
using Dropdown = PosDropdownButtonFormField<QString>;

// Picks the entry of that text as a click in the open list does.
void choose(Dropdown *d, const QString &text) {
    // findText gives -1 for a text that is not in the list, and the check then leaves choose()
    // before a signal goes out. An ASSERT returns from this function only, so the calling test
    // runs on.
    const int i = d->button()->findText(text);
    ASSERT_GE(i, 0) << text.toStdString();
    // Only the signal is sent and no index is set here, so whatever changes afterwards comes from
    // the code connected to it.
    emit d->button()->activated(i);
    QApplication::processEvents();
}

// Gives the texts in the order of the widget tree, which the first test compares with the order of
// the boxes on the page. isVisibleTo drops labels that are hidden themselves or sit in a hidden
// row; labels scrolled out of view still count.
QStringList shownLabels(QWidget *root) {
    QStringList out;
    for (QLabel *l : root->findChildren<QLabel *>())
        if (l->isVisibleTo(root) && !l->text().isEmpty()) out << l->text();
    return out;
}

// The rows of custom methods share one object name per kind of button, so a search by name gives
// one hit per row. Hidden ones are dropped, which makes the size of the list the number a user
// could click.
QList<QAbstractButton *> shownButtons(QWidget *root, const char *name) {
    QList<QAbstractButton *> out;
    for (QAbstractButton *b : root->findChildren<QAbstractButton *>(QString::fromLatin1(name)))
        if (b->isVisible()) out << b;
    return out;
}

// Fields not named here keep their defaults, and the first test relies on that for the checked
// radio buttons. The default payment is the second custom method, so it can only be shown if the
// custom rows reach the payment list.
PosSettings sample() {
    return PosSettings{.attachedOfferName = "DIWALI10",
                       .defaultDiscount = 5,
                       .customPaymentMethods = {"My Current Account QR", "Ravi's UPI"},
                       .defaultPayment = "Ravi's UPI",
                       .defaultPackagingCost = 12.5};
}

// The last value marks the printer the system uses by default. Only Office has it, and it stands
// last so that its marked text is looked up at a known index.
std::vector<platform::PrinterInfo> threePrinters() {
    return {{"Counter-1", "ipp://c1", false}, {"Kitchen", "ipp://k", false}, {"Office", "ipp://o", true}};
}

// Owns at most one dialog at a time and collects what its save callback delivers, so a test can
// tell a save from a plain close by the size of saved.
class PosSettingsDialogTest : public ::testing::Test {
protected:
    void SetUp() override { AppTheme::light().apply(qApp); }
    // The save callback holds a pointer to this fixture. Without the reset the dialog would
    // outlive saved, because members are destroyed in reverse order of declaration.
    void TearDown() override { dialog.reset(); }

    // Opening again destroys the dialog of the call before, so a reference returned earlier must
    // not be used after that. The printers are taken by value and moved into the model.
    PosSettingsDialog &open(const PosSettings &s, std::vector<platform::PrinterInfo> printers = threePrinters()) {
        std::vector<Json> taxes{Json{{"id", 3}, {"name", "GST"}, {"rate", 18}}};
        dialog = std::make_unique<PosSettingsDialog>(PosSettingsDialogModel(s, taxes, std::move(printers)));
        // Merges the model into a default record, not into the one the dialog was opened with.
        dialog->setOnSave([this](const PosSettingsDialogModel &m) { saved.push_back(m.savedRecord(PosSettings{})); });
        dialog->show();
        // An EXPECT, because the ASSERT macros cannot be used in a function that returns a value.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
        return *dialog;
    }
    std::unique_ptr<PosSettingsDialog> dialog;
    std::vector<PosSettings> saved;
};

TEST_F(PosSettingsDialogTest, ShowsTheEightBoxesWithTheirTexts) {
    PosSettingsDialog &d = open(sample());
    EXPECT_EQ(d.windowTitle(), "POS Settings");
    EXPECT_EQ(d.scrollArea()->widget()->width(), PosSettingsDialog::kContentWidth);
    const QStringList labels = shownLabels(&d);
    // The boxes, top to bottom.
    QStringList titles;
    for (const char *t : {"Attached Offer", "Default Discount (%)", "Default Sales Type", "Default Delivery Type",
                          "Round Off Type", "Customers Default Billing", "Add Predefined Custom Payment Methods.",
                          "Terminal & Receipt Preferences"})
        titles << QString::fromUtf8(t);
    // Starting at -1 lets the first title stand at index 0. A title that is not shown gives -1
    // from indexOf, which is never greater than last, so the one check covers both a missing title
    // and a wrong order.
    int last = -1;
    for (const QString &t : titles) {
        const int at = labels.indexOf(t);
        EXPECT_GT(at, last) << t.toStdString();
        last = at;
    }
    EXPECT_TRUE(labels.contains("DIWALI10"));
    EXPECT_TRUE(labels.contains("Enter coupon code or predefined offer name to attach to POS orders."));
    EXPECT_TRUE(labels.contains("Floor mode: tap Floor button for tables/seats (1 seat = 1 bill)."));
    // The sample keeps India as its country, which has states, so the note must not be among the
    // shown labels.
    EXPECT_FALSE(labels.contains("No states list for this country"));
    // The two number fields differ in format: a discount of 5 is shown with one decimal, a
    // packaging cost of 12.5 with two.
    EXPECT_EQ(d.discountField()->text(), "5.0");
    EXPECT_EQ(d.packagingField()->text(), "12.50");
    EXPECT_EQ(d.offerField()->placeholderText(), "Enter Offer Name Or Coupon Code");
    ASSERT_EQ(d.customRowFields().size(), 2u);
    EXPECT_EQ(d.customRowFields()[0]->placeholderText(), "e.g. My Current Account QR / UPI Number");

    // Export is greyed and never checked; the round-off choices come in their order.
    auto *exportRadio = child<QRadioButton>(&d, "saleType:3");
    ASSERT_NE(exportRadio, nullptr);
    EXPECT_EQ(exportRadio->text(), "Export (Disabled)");
    EXPECT_FALSE(exportRadio->isEnabled());
    // The number in the object name is the stored value. The sample leaves defaultSaleType at 1.
    EXPECT_TRUE(child<QRadioButton>(&d, "saleType:1")->isChecked());
    QStringList roundOff;
    for (QRadioButton *r : d.findChildren<QRadioButton *>())
        if (r->objectName().startsWith("roundOff:")) roundOff << r->text();
    EXPECT_EQ(roundOff, (QStringList{"Nearest (.50 and above up)", "Up", "Down", "None"}));
    // The sample sets no roundOffType, so the default 4 decides which button is checked.
    EXPECT_TRUE(child<QRadioButton>(&d, "roundOff:4")->isChecked());

    // The drop-downs: payment with the custom rows, the tax slab, three printers.
    auto *payment = child<Dropdown>(&d, "defaultPayment");
    EXPECT_EQ(payment->button()->currentText(), "Ravi's UPI");
    // Three fixed entries and the two custom methods of the sample make five.
    EXPECT_EQ(payment->button()->count(), 5);
    auto *tax = child<Dropdown>(&d, "defaultTaxSlab");
    // Without a default tax id the entry for no tax is chosen. It takes index 0, so the only slab
    // of open() is at index 1, its text built from name and rate.
    EXPECT_EQ(tax->button()->currentText(), "No Tax (0%)");
    EXPECT_EQ(tax->button()->itemText(1), "GST (18%)");
    auto *printer = child<Dropdown>(&d, "defaultPrinter");
    // Three printers follow the entry for the system default, so Office, the third printer, has
    // index 3.
    EXPECT_EQ(printer->button()->count(), 4);
    EXPECT_EQ(printer->button()->currentText(), "System Default / Prompt each time");
    EXPECT_EQ(printer->button()->itemText(3), "Office (OS Default)");
    EXPECT_EQ(child<Dropdown>(&d, "paperSize")->button()->currentText(), "80mm Thermal (Standard POS Roll)");
    EXPECT_EQ(child<Dropdown>(&d, "holdWorkspace")->button()->currentText(), "List (retail held bills)");
    EXPECT_EQ(child<QCheckBox>(&d, "directPrint")->text(), "Direct Silent Print");
    EXPECT_EQ(child<QCheckBox>(&d, "autoPrint")->text(), "Auto-print Receipt on Sale");
    EXPECT_EQ(child<QPlainTextEdit>(&d, "receiptFooter")->toPlainText(), "Thank you for your visit! Visit again.");
}

// Runs as one long session on a single dialog: each step starts from the state the step before it
// left, and the save at the end sees the sum of them. Steps cannot be moved or dropped without
// checking those after them.
TEST_F(PosSettingsDialogTest, ChoicesRedrawWhatFollowsThem) {
    PosSettingsDialog &d = open(PosSettings{.defaultSaleType = 3, .customPaymentMethods = {"Shop QR"},
                                            .defaultPayment = "Shop QR"});
    // A stored sales type 3 checks nothing and is kept.
    EXPECT_FALSE(child<QRadioButton>(&d, "saleType:1")->isChecked());
    EXPECT_FALSE(child<QRadioButton>(&d, "saleType:2")->isChecked());
    EXPECT_FALSE(child<QRadioButton>(&d, "saleType:3")->isChecked());
    // No radio button stands for the stored value as checked, yet the record must still carry it.
    // Reading the type back from the buttons would lose it.
    EXPECT_EQ(d.model().savedRecord(PosSettings{}).defaultSaleType, 3);

    // Attach trims; a blank does nothing; remove clears.
    QTest::keyClicks(d.offerField(), "  FEST ");
    QTest::mouseClick(child<QAbstractButton>(&d, "attachOffer"), Qt::LeftButton);
    EXPECT_EQ(d.model().attachedOfferName, "FEST");
    EXPECT_TRUE(d.offerField()->text().isEmpty());
    EXPECT_TRUE(child<QWidget>(&d, "attachedOfferRow")->isVisible());
    // The first click emptied the field, so this one attaches a blank. The offer attached before
    // has to stay.
    QTest::mouseClick(child<QAbstractButton>(&d, "attachOffer"), Qt::LeftButton);
    EXPECT_EQ(d.model().attachedOfferName, "FEST");
    QTest::mouseClick(child<QAbstractButton>(&d, "removeAttachedOffer"), Qt::LeftButton);
    EXPECT_TRUE(d.model().attachedOfferName.isEmpty());
    EXPECT_FALSE(child<QWidget>(&d, "attachedOfferRow")->isVisible());

    // Germany has no states list.
    auto *country = child<Dropdown>(&d, "defaultCountry");
    choose(country, "Germany (+49)");
    // The state list and the note take each other's place: one country shows the list, the other
    // the note.
    EXPECT_FALSE(child<Dropdown>(&d, "defaultState")->isVisible());
    EXPECT_TRUE(child<QLabel>(&d, "noStatesList")->isVisible());
    EXPECT_EQ(child<QLabel>(&d, "noStatesList")->text(), "No states list for this country");

    // Custom rows: add, type, remove; the payment list follows; never fewer than one row.
    QTest::mouseClick(shownButtons(&d, "addCustomMethod").front(), Qt::LeftButton);
    // Lets the new row be laid out and take the focus before the fields are counted.
    QApplication::processEvents();
    ASSERT_EQ(d.customRowFields().size(), 2u);
    EXPECT_EQ(QApplication::focusWidget(), d.customRowFields()[1]);
    QTest::keyClicks(d.customRowFields()[1], "Ravi");
    auto *payment = child<Dropdown>(&d, "defaultPayment");
    EXPECT_EQ(payment->button()->count(), 5);
    // The custom methods come after the three fixed entries in row order: "Shop QR" at index 3 and
    // the text just typed at index 4. Typing alone is enough to bring it into the list.
    EXPECT_EQ(payment->button()->itemText(4), "Ravi");
    // Removing the row of the default payment leaves the drop-down without a choice.
    ASSERT_EQ(shownButtons(&d, "removeCustomMethod").size(), 2);
    // The front button belongs to the first row, "Shop QR", which is also the default payment.
    QTest::mouseClick(shownButtons(&d, "removeCustomMethod").front(), Qt::LeftButton);
    QApplication::processEvents();
    ASSERT_EQ(d.customRowFields().size(), 1u);
    EXPECT_TRUE(shownButtons(&d, "removeCustomMethod").isEmpty());
    EXPECT_EQ(shownButtons(&d, "addCustomMethod").size(), 1);
    EXPECT_EQ(payment->button()->shownIndex(), -1);
    // The list shows no choice, but the model keeps the stored name, so removing a row does not
    // silently switch the default payment to another method.
    EXPECT_EQ(d.model().savedRecord(PosSettings{}).defaultPayment, "Shop QR");

    // Help shows and hides.
    auto *help = child<QLabel>(&d, "customMethodsHelpText");
    EXPECT_FALSE(help->isVisible());
    QTest::mouseClick(child<QAbstractButton>(&d, "customMethodsHelp"), Qt::LeftButton);
    EXPECT_TRUE(help->isVisible());
    QTest::mouseClick(child<QAbstractButton>(&d, "customMethodsHelp"), Qt::LeftButton);
    EXPECT_FALSE(help->isVisible());

    QTest::mouseClick(d.saveButton(), Qt::LeftButton);
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0].defaultCountryCode, "DE");
    // Only the typed row is left, as "Shop QR" was removed above.
    EXPECT_EQ(saved[0].customPaymentMethods, std::vector<std::string>{"Ravi"});
}

TEST_F(PosSettingsDialogTest, EscCloseAndCancelCloseWithoutSaving) {
    for (const char *way : {"esc", "close", "cancel"}) {
        PosSettingsDialog &d = open(sample());
        // An edit that has not been saved, so that there is something to lose on each way out.
        d.discountField()->setText("50");
        const std::string w = way;
        // The key goes to the field and not to the dialog, so it also has to get past the line
        // edit.
        if (w == "esc") QTest::keyClick(d.discountField(), Qt::Key_Escape);
        else if (w == "close") QTest::mouseClick(child<QAbstractButton>(&d, "posSettingsClose"), Qt::LeftButton);
        else QTest::mouseClick(child<QAbstractButton>(&d, "posSettingsCancel"), Qt::LeftButton);
        EXPECT_FALSE(d.isVisible()) << way;
        // Rejected is also the value a QDialog starts with, so it is the visibility check above
        // that shows the dialog has closed.
        EXPECT_EQ(d.result(), QDialog::Rejected) << way;
        EXPECT_TRUE(saved.empty()) << way;
    }
}

TEST_F(PosSettingsDialogTest, TabFollowsReadingOrder) {
    PosSettingsDialog &d = open(sample());
    QWidget *content = d.scrollArea()->widget();
    d.discountField()->setFocus();
    QApplication::processEvents();
    // From the discount to the footer every step goes down the page (or right on one line).
    QPoint last = d.discountField()->mapTo(content, QPoint(0, 0));
    QWidget *footer = child<QWidget>(&d, "receiptFooter");
    // The limit of 60 ends the loop if Tab runs in a circle that does not pass the receipt footer;
    // the check after the loop then fails.
    int steps = 0;
    while (QApplication::focusWidget() != footer && steps < 60) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget *now = QApplication::focusWidget();
        ASSERT_NE(now, nullptr);
        ASSERT_TRUE(content->isAncestorOf(now)) << now->objectName().toStdString();
        const QPoint at = now->mapTo(content, QPoint(0, 0));
        // Tops within 8 pixels count as one line, and there the next widget must lie further
        // right. From y 100, a widget at y 105 needs a larger x, while one at y 109 is on a lower
        // line and may start anywhere.
        EXPECT_TRUE(at.y() > last.y() + 8 || (std::abs(at.y() - last.y()) <= 8 && at.x() > last.x()))
            << now->objectName().toStdString();
        last = at;
        ++steps;
    }
    EXPECT_EQ(QApplication::focusWidget(), footer);
    // A plain text edit takes Tab as input unless told otherwise, so this also checks that the
    // receipt footer lets the focus go on.
    QTest::keyClick(footer, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), child<QWidget>(&d, "posSettingsCancel"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), d.saveButton());
}

// Saves pictures of three scroll positions per window size for people to look at. The test itself
// only checks that the files are not empty, so it does not notice a change in looks.
TEST_F(PosSettingsDialogTest, RendersTopAndBottomAtTwoWindowSizes) {
    for (const QSize size : {QSize(1280, 800), QSize(1920, 1080)}) {
        const QString tag = QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
        QWidget window;
        QVBoxLayout *body = render_util::pageWithAppBar(&window, QStringLiteral("Create POS"));
        body->addStretch(1);
        window.resize(size);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        // Two slabs with the same name, which differ only in their rate.
        std::vector<Json> taxes{Json{{"id", 3}, {"name", "GST"}, {"rate", 18}}, Json{{"id", 4}, {"name", "GST"}, {"rate", 5}}};
        auto *d = new PosSettingsDialog(PosSettingsDialogModel(sample(), taxes, threePrinters()), &window);
        d->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(d));
        QApplication::processEvents();
        // It fits the window and scrolls the rest.
        EXPECT_LE(d->height(), size.height());
        // A maximum above 0 means the content is taller than the view. Without that the three
        // pictures would all show the same part.
        EXPECT_GT(d->scrollArea()->verticalScrollBar()->maximum(), 0);
        EXPECT_GT(QFileInfo(render_util::saveComposite(&window, {d}, "i48_pos_settings_top_" + tag)).size(), 0);
        QScrollBar *bar = d->scrollArea()->verticalScrollBar();
        bar->setValue(bar->maximum() / 2);
        EXPECT_GT(QFileInfo(render_util::saveComposite(&window, {d}, "i48_pos_settings_middle_" + tag)).size(), 0);
        bar->setValue(bar->maximum());
        EXPECT_GT(QFileInfo(render_util::saveComposite(&window, {d}, "i48_pos_settings_bottom_" + tag)).size(), 0);
        // The dialog is a child of the window, which would also delete it; doing it here takes it
        // down first, while the window is still whole.
        delete d;
    }
}

// --- The save ---------------------------------------------------------------------------

struct Recorder {
    // Each fake step adds its word when it is called, before it waits or throws, so the log shows
    // the order of the starts.
    std::vector<std::string> log;
    PosSettings screen;
    bool saveAnswer = true;
    bool pushThrows = false;
    // When set, save() stops at this gate until the test opens it. Null means no waiting.
    testing_support::HeldGate *hold = nullptr;
    PosSettings stored;
    std::vector<PosSettingsPrintChoice> prints;
    std::vector<PosSettingsSavedMessage> messages;

    // The coroutines are static and get the recorder as an argument, because arguments live in the
    // coroutine's frame, while the captures of a lambda end with the lambda.
    static QCoro::Task<bool> save(Recorder *r, PosSettings s) {
        r->log.push_back("save");
        if (r->hold) co_await r->hold->pass();
        // Stored whatever the answer is, so that load() returns the new settings after a failed
        // save too.
        r->stored = s;
        co_return r->saveAnswer;
    }
    static QCoro::Task<void> push(Recorder *r, std::string ws) {
        r->log.push_back("push:" + ws);
        if (r->pushThrows) throw std::runtime_error("offline");
        co_return;
    }
    static QCoro::Task<void> print(Recorder *r, PosSettingsPrintChoice c) {
        r->log.push_back("print");
        r->prints.push_back(c);
        co_return;
    }
    static QCoro::Task<PosSettings> load(Recorder *r) {
        r->log.push_back("load");
        PosSettings copy = r->stored;
        co_return copy;
    }

    // The functions keep a pointer to this recorder, so it must outlive the run that uses them.
    pos_settings_save::Steps steps() {
        pos_settings_save::Steps s;
        s.currentRecord = [this] { return screen; };
        s.setRecord = [this](const PosSettings &p) {
            log.push_back("record");
            screen = p;
        };
        s.save = [this](PosSettings p) { return save(this, std::move(p)); };
        s.pushHoldWorkspace = [this](std::string ws) { return push(this, std::move(ws)); };
        s.savePrinterSettings = [this](PosSettingsPrintChoice c) { return print(this, std::move(c)); };
        s.load = [this] { return load(this); };
        s.applyToBill = [this](const PosSettings &) { log.push_back("apply"); };
        s.showMessage = [this](const PosSettingsSavedMessage &m) {
            log.push_back("message");
            messages.push_back(m);
        };
        return s;
    }
};

TEST_F(PosSettingsDialogTest, SaveRunsItsStepsInOrderAndEndsWithTheMessage) {
    for (const bool answer : {true, false}) {
        Recorder r;
        r.saveAnswer = answer;
        r.pushThrows = !answer;  // a failed push is silent
        // The test changes neither of these two in the dialog, so they can only reach the saved
        // record by way of currentRecord.
        r.screen = PosSettings{.receiptHeader = "Shop 4", .posUiMode = "legacy"};
        PosSettingsDialog &d = open(r.screen);
        // Not a number, so it counts as 0, which the message of the successful turn shows as 0.0%.
        d.discountField()->setText("abc");
        choose(child<Dropdown>(&d, "holdWorkspace"), "Floor (restaurant tables + seats)");
        awaitOrFail(pos_settings_save::run(d.model(), QPointer<QDialog>(&d), r.steps()));
        // The log is the same in both turns: neither a refused save nor a failed push stops the
        // later steps. The second record comes from load, so what is on screen at the end is what
        // was read back.
        EXPECT_EQ(r.log, (std::vector<std::string>{"record", "save", "push:floor", "print", "load", "record", "apply",
                                                   "message"}));
        EXPECT_EQ(r.stored.holdWorkspace, "floor");
        EXPECT_EQ(r.stored.receiptHeader, "Shop 4");
        EXPECT_EQ(r.stored.posUiMode, "legacy");
        ASSERT_EQ(r.messages.size(), 1u);
        EXPECT_EQ(r.messages[0].text, answer ? "Settings saved (Discount 0.0%)"
                                             : "Settings saved locally (DB write issue — using backup)");
        EXPECT_EQ(r.messages[0].saved, answer);
        EXPECT_FALSE(d.isVisible());
        EXPECT_EQ(d.result(), QDialog::Accepted);
    }
}

TEST_F(PosSettingsDialogTest, ADialogClosedWhileSavingStillSavesButLeavesTheBillAlone) {
    Recorder r;
    testing_support::HeldGate gate;
    r.hold = &gate;
    PosSettingsDialog &d = open(PosSettings{});
    d.discountField()->setText("10");
    bool done = false;
    // Captures nothing and takes all it needs as arguments, since the coroutine runs on after the
    // call that started it.
    auto task = [](PosSettingsDialogModel m, QPointer<QDialog> dlg, pos_settings_save::Steps s,
                   bool *flag) -> QCoro::Task<void> {
        co_await pos_settings_save::run(std::move(m), dlg, std::move(s));
        *flag = true;
    };
    QCoro::Task<void> running = task(d.model(), QPointer<QDialog>(&d), r.steps(), &done);
    // Closing must come while the save is under way, so the test waits until the save stands at
    // the gate.
    ASSERT_TRUE(pollUntil([&] { return gate.waiting() == 1; }));
    // This only hides the dialog. The fixture still owns it, so the QPointer does not become null,
    // and the run has to notice the closing in another way.
    d.reject();
    gate.open();
    awaitOrFail(std::move(running));
    EXPECT_TRUE(done);
    // The same steps as in a normal save, but without apply and message at the end. The workspace
    // pushed is the default, list.
    EXPECT_EQ(r.log, (std::vector<std::string>{"record", "save", "push:list", "print", "load", "record"}));
    EXPECT_EQ(r.screen.defaultDiscount, 10);
    EXPECT_TRUE(r.messages.empty());
}

} // namespace

} // namespace pos_settings_dialog_test
