/*
 * Operates the real Qt dialogs the way a cashier would and checks the answers they hand back. A
 * test starts an ask call, which returns a task, finds the visible dialog under the window, sends
 * it keys or clicks, and then awaits the task for its result. Each task has to be finished through
 * its dialog, or by destroying the screen, before its answer can be read. Messages are checked
 * through a custom sink and as the floating bar, and the last test draws everything into pictures.
 */
#include "features/store/pos/shift/cashier_shift_dialogs.h"

#include "support/await.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace cashier_shift_dialogs_test {

using testing_support::awaitOrFail;
using testing_support::pollUntil;
namespace texts = cashier_shift_texts;

namespace {

// Polls because the dialog need not be visible yet when the ask call returns. It gives null when
// none shows up in time, so callers assert on the result before using it.
template <typename D> D *openDialog(QWidget *window) {
    D *found = nullptr;
    pollUntil([&] {
        for (D *d : window->findChildren<D *>())
            if (d->isVisible()) found = d;
        return found != nullptr;
    });
    if (found) {
        // Keys and focus checks need a window that is really on screen, so exposure is awaited
        // here once for all tests.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(found));
    }
    return found;
}

// Null when nothing has that name, which the tests also use to show that a note is absent.
template <typename T> T *child(QWidget *w, const char *name) { return w->findChild<T *>(QString::fromLatin1(name)); }

// The figures fit together: expected cash 8240.5 is the opening 2000 plus cash sales of 6240.5,
// and the other methods 450 + 120 make 570. The spaces around "Paytm" are there to be trimmed.
CashierShiftCloseModel sampleModel(int holds, int unsent = 0) {
    Json summary = Json::parse(R"({"orders_count":14,"total_cash_sales":6240.5,"total_upi_sales":3120,
        "total_card_sales":1899,"other_methods":[{"method":" Paytm ","amount":450},{"method":"Sodexo","amount":120}],
        "total_other_sales":570,"total_wallet_sales":80,"expected_cash":8240.5})");
    return CashierShiftCloseModel(summary, 2000, holds, unsent);
}

class CashierShiftDialogsTest : public ::testing::Test {
protected:
    void SetUp() override {
        window = std::make_unique<QWidget>();
        window->resize(1280, 800);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    void TearDown() override {
        // A failed assertion can leave a test with its dialog still open. Such dialogs are deleted
        // here, before the window, so they cannot reach the next test.
        for (QWidget *w : QApplication::topLevelWidgets())
            if (qobject_cast<QDialog *>(w)) delete w;
        window.reset();
    }
    std::unique_ptr<QWidget> window;
    QtCashierShiftPrompts prompts;
};

} // namespace

TEST_F(CashierShiftDialogsTest, OpenDialogTakesTheTypedAmount) {
    auto task = prompts.askOpeningCash(window.get());
    auto *dialog = openDialog<OpenShiftDialog>(window.get());
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->windowTitle(), texts::kOpenTitle);
    EXPECT_EQ(child<QLabel>(dialog, "openShiftBody")->text(), texts::kOpenBody);
    EXPECT_EQ(child<QLabel>(dialog, "openingCashFieldPrefix")->text(), "₹ ");
    // This dialog has no close button in its title bar, unlike the close-shift dialog, which does
    // offer one.
    EXPECT_FALSE(dialog->windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_TRUE(dialog->isModal());
    QLineEdit *field = dialog->amountField();
    EXPECT_EQ(field->text(), "0");
    // Focus arrives through the event loop, so it is polled for and not read once.
    EXPECT_TRUE(pollUntil([&] { return field->hasFocus(); }));
    EXPECT_EQ(child<QPushButton>(dialog, "openShiftCancel")->text(), texts::kCancel);
    EXPECT_EQ(child<QPushButton>(dialog, "openShiftConfirm")->text(), texts::kOpenConfirm);

    QTest::keyClicks(field, "1,500");  // replaces the selected "0"
    QTest::keyClick(field, Qt::Key_Return);
    // The text comes back exactly as typed, comma included; turning it into an amount is left to
    // the controller.
    EXPECT_EQ(awaitOrFail(std::move(task)), QStringLiteral("1,500"));
}

TEST_F(CashierShiftDialogsTest, EscCancelButtonAndAGoneScreenAllCancel) {
    auto esc = prompts.askOpeningCash(window.get());
    auto *dialog = openDialog<OpenShiftDialog>(window.get());
    ASSERT_TRUE(dialog);
    QTest::keyClick(dialog->amountField(), Qt::Key_Escape);
    EXPECT_EQ(awaitOrFail(std::move(esc)), std::nullopt);

    auto cancel = prompts.askOpeningCash(window.get());
    dialog = openDialog<OpenShiftDialog>(window.get());
    ASSERT_TRUE(dialog);
    QTest::mouseClick(child<QPushButton>(dialog, "openShiftCancel"), Qt::LeftButton);
    EXPECT_EQ(awaitOrFail(std::move(cancel)), std::nullopt);

    // A separate widget inside the window serves as the screen: it can be deleted on its own,
    // while the dialog is still found by searching from the window.
    auto *screen = new QWidget(window.get());
    auto gone = prompts.askCloseShift(screen, sampleModel(0));
    ASSERT_TRUE(openDialog<CloseShiftDialog>(window.get()));
    // Nobody answers the dialog here. The loss of the screen alone has to finish the task, and it
    // counts as a cancel.
    delete screen;
    EXPECT_EQ(awaitOrFail(std::move(gone)), std::nullopt);
}

TEST_F(CashierShiftDialogsTest, CloseDialogShowsTheSummaryAndFollowsTheTyping) {
    auto task = prompts.askCloseShift(window.get(), sampleModel(2));
    auto *dialog = openDialog<CloseShiftDialog>(window.get());
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->width(), 420);
    EXPECT_TRUE(dialog->windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_TRUE(child<QScrollArea>(dialog, "closeShiftScroll"));
    EXPECT_EQ(child<QLabel>(dialog, "closeShiftHoldsNote")->text().toStdString(),
              "2 open floor bill(s) — not counted in drawer cash. You can still close.");
    QStringList rows;
    for (QLabel *l : dialog->findChildren<QLabel *>(QStringLiteral("shiftRowLabel"))) rows << l->text();
    // Each other method gets a row of its own with its name trimmed, and their total of 570 has
    // none. Both the names and their order are compared.
    EXPECT_EQ(rows, QStringList({"Orders", "Cash sales", "UPI sales", "Card sales", "Paytm", "Sodexo", "Wallet / CC",
                                 "Opening cash", "Expected cash"}));

    QLineEdit *counted = dialog->countedField();
    EXPECT_EQ(counted->text(), "8240.50");
    EXPECT_TRUE(pollUntil([&] { return counted->hasFocus(); }));
    EXPECT_EQ(dialog->differenceLabel()->text().toStdString(), "Difference: ₹0.00 (Matched)");
    // The prefilled amount is selected, so the first key replaces it: 8 - 8240.50 = -8232.50.
    QTest::keyClick(counted, Qt::Key_8);
    EXPECT_EQ(dialog->differenceLabel()->text().toStdString(), "Difference: ₹-8232.50 (Shortage)");
    QTest::keyClicks(counted, "240");
    // The field now holds 8240, and 8240 - 8240.50 leaves a shortage of 0.50.
    EXPECT_EQ(dialog->differenceLabel()->text().toStdString(), "Difference: ₹-0.50 (Shortage)");
    QTest::keyClick(counted, Qt::Key_1);
    // One more digit makes it 82401, and 82401 - 8240.50 = 74160.50, an excess.
    EXPECT_EQ(dialog->differenceLabel()->text().toStdString(), "Difference: ₹74160.50 (Excess)");
    EXPECT_TRUE(dialog->differenceLabel()->styleSheet().contains(cashier_shift_colors::green().name()));

    // Enter moves on to the notes; it never closes the shift.
    QTest::keyClick(counted, Qt::Key_Backspace);
    // The Backspace before this brings the count back to 8240, the value expected in the answer.
    QTest::keyClick(counted, Qt::Key_Return);
    auto *notes = child<QPlainTextEdit>(dialog, "closeShiftNotes");
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(pollUntil([&] { return notes->hasFocus(); }));
    const int line = notes->fontMetrics().lineSpacing();
    // The notes field should show at least two lines of text but stay below four, measured in its
    // own font, so the check does not depend on the font size.
    EXPECT_GE(notes->height(), 2 * line);
    EXPECT_LT(notes->height(), 4 * line);
    QTest::keyClicks(notes, " short by 50p ");
    QTest::mouseClick(child<QPushButton>(dialog, "closeShiftConfirm"), Qt::LeftButton);
    const auto answer = awaitOrFail(std::move(task));
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->countedText, "8240");
    // The notes keep their outer spaces here; the controller trims them before sending.
    EXPECT_EQ(answer->notes, " short by 50p ");
}

TEST_F(CashierShiftDialogsTest, CloseDialogNamesTheShiftsUnsentSalesInAmber) {
    auto task = prompts.askCloseShift(window.get(), sampleModel(0, 3));
    auto *dialog = openDialog<CloseShiftDialog>(window.get());
    ASSERT_TRUE(dialog);
    auto *note = child<QLabel>(dialog, "closeShiftUnsentNote");
    ASSERT_TRUE(note);
    EXPECT_EQ(note->text(), "3 sales of this shift are not sent yet");
    // QColor::name() gives lower-case hex digits, so the style sheet is searched without regard to
    // case.
    EXPECT_TRUE(note->styleSheet().contains(cashier_shift_colors::amber().name(), Qt::CaseInsensitive));
    // Rejecting the dialog from code ends the task just as Cancel does.
    dialog->reject();
    EXPECT_EQ(awaitOrFail(std::move(task)), std::nullopt);
}

TEST_F(CashierShiftDialogsTest, CloseDialogWithoutHoldsHasNoNoteAndCancels) {
    auto task = prompts.askCloseShift(window.get(), sampleModel(0));
    auto *dialog = openDialog<CloseShiftDialog>(window.get());
    ASSERT_TRUE(dialog);
    // With a count of zero the labels are not created at all, so it is not enough for them to be
    // empty or hidden.
    EXPECT_FALSE(child<QLabel>(dialog, "closeShiftHoldsNote"));
    EXPECT_FALSE(child<QLabel>(dialog, "closeShiftUnsentNote"));
    QTest::mouseClick(child<QPushButton>(dialog, "closeShiftCancel"), Qt::LeftButton);
    EXPECT_EQ(awaitOrFail(std::move(task)), std::nullopt);
}

// Only the print button gives true; Esc counts as "no", so closing the question never starts a
// print.
TEST_F(CashierShiftDialogsTest, ShiftClosedAsksWhetherToPrint) {
    struct Case {
        const char *button;  // null: closed with Esc
        bool print;
    } cases[] = {{"shiftClosedPrint", true}, {"shiftClosedNo", false}, {nullptr, false}};
    for (const auto &c : cases) {
        auto task = prompts.askPrintZReport(window.get());
        auto *dialog = openDialog<ShiftClosedDialog>(window.get());
        ASSERT_TRUE(dialog);
        EXPECT_EQ(child<QLabel>(dialog, "shiftClosedBody")->text(), texts::kClosedBody);
        if (c.button) QTest::mouseClick(child<QPushButton>(dialog, c.button), Qt::LeftButton);
        else QTest::keyClick(dialog, Qt::Key_Escape);
        EXPECT_EQ(awaitOrFail(std::move(task)), c.print) << (c.button ? c.button : "Esc");
    }
}

TEST_F(CashierShiftDialogsTest, MessagesGoToTheSinkAndTheFloatingBar) {
    // Declared before the prompts object, because the sink writes into it by reference.
    std::vector<std::pair<QString, std::optional<QColor>>> seen;
    QtCashierShiftPrompts recorded([&](QWidget *, const QString &text, std::optional<QColor> colour,
                                       std::chrono::milliseconds) { seen.emplace_back(text, colour); });
    recorded.showMessage(window.get(), {QStringLiteral("Could not open shift"), cashier_shift_colors::red()});
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].first, "Could not open shift");
    EXPECT_EQ(seen[0].second, cashier_shift_colors::red());

    // The short duration lets the test see the bar go as well as come.
    cashier_shift_ui::showFloatingMessage(window.get(), texts::kNoOpenShift, std::nullopt,
                                          std::chrono::milliseconds(60));
    auto *bar = window->findChild<QLabel *>(QStringLiteral("shiftMessage"));
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->text(), texts::kNoOpenShift);
    EXPECT_TRUE(bar->isVisible());
    // findChild also finds hidden widgets, so this waits until the bar is really removed from the
    // window.
    EXPECT_TRUE(pollUntil([&] { return !window->findChild<QLabel *>(QStringLiteral("shiftMessage")); }));
}

// Renders the dialogs over a window of each size, for looking at them; the pictures go
// to $CASHIER_SHIFT_RENDER_DIR when set, else into a temporary folder.
TEST_F(CashierShiftDialogsTest, RenderDialogs) {
    // The temporary folder is deleted at the end of the test, so pictures are kept only when the
    // variable names a folder.
    QTemporaryDir temp;
    const QString dir = qEnvironmentVariableIsSet("CASHIER_SHIFT_RENDER_DIR")
                            ? qEnvironmentVariable("CASHIER_SHIFT_RENDER_DIR")
                            : temp.path();
    QDir().mkpath(dir);
    auto *page = new QLabel(QStringLiteral("Sale screen"), window.get());
    page->setAlignment(Qt::AlignCenter);
    page->setStyleSheet(QStringLiteral("background: #F4F6F7; color: #5D6D7E; font-size: 28px;"));
    auto *layout = new QVBoxLayout(window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(page);

    // A dialog is a window of its own and is missing from what window->render() draws. It is
    // therefore grabbed separately and pasted into the middle, over a black layer of 0x8A (138 of
    // 255, about 54 %) that dims the page. For a dialog 420 wide on 1280 the left edge is (1280 -
    // 420) / 2 = 430.
    auto render = [&](QDialog *dialog, const QString &name, QSize size) {
        window->resize(size);
        // Lets the layout fit the page to the new size before it is drawn.
        QApplication::processEvents();
        QImage shot(size, QImage::Format_ARGB32);
        shot.fill(Qt::white);
        QPainter p(&shot);
        window->render(&p);
        p.fillRect(shot.rect(), QColor(0, 0, 0, 0x8A));
        const QPixmap d = dialog->grab();
        p.drawPixmap((size.width() - d.width()) / 2, (size.height() - d.height()) / 2, d);
        // The painter must let go of the image before it is saved.
        p.end();
        const QString file = dir + "/" + name + "_" + QString::number(size.width()) + ".png";
        EXPECT_TRUE(shot.save(file)) << file.toStdString();
    };
    for (QSize size : {QSize(1280, 800), QSize(1920, 1080)}) {
        auto open = prompts.askOpeningCash(window.get());
        auto *openDlg = openDialog<OpenShiftDialog>(window.get());
        ASSERT_TRUE(openDlg);
        render(openDlg, "open_shift", size);
        // Each dialog is closed and its task awaited before the next one opens, so a picture shows
        // one dialog and no task is left waiting.
        openDlg->reject();
        awaitOrFail(std::move(open));

        auto close = prompts.askCloseShift(window.get(), sampleModel(2, 3));
        auto *closeDlg = openDialog<CloseShiftDialog>(window.get());
        ASSERT_TRUE(closeDlg);
        // Typing replaces the prefilled 8240.50, so the picture shows a shortage of 40.50 and not
        // the matched state.
        QTest::keyClicks(closeDlg->countedField(), "8200");
        render(closeDlg, "close_shift", size);
        closeDlg->reject();
        awaitOrFail(std::move(close));

        auto closed = prompts.askPrintZReport(window.get());
        auto *closedDlg = openDialog<ShiftClosedDialog>(window.get());
        ASSERT_TRUE(closedDlg);
        render(closedDlg, "shift_closed", size);
        closedDlg->reject();
        awaitOrFail(std::move(closed));

        cashier_shift_ui::showFloatingMessage(window.get(), QStringLiteral("A shift is already open."),
                                              cashier_shift_colors::red(), std::chrono::seconds(4));
        // The bar is a child of the window, so a plain grab of the window includes it and no
        // pasting is needed.
        EXPECT_TRUE(window->grab().save(dir + "/message_" + QString::number(size.width()) + ".png"));
    }
}

} // namespace cashier_shift_dialogs_test
