#pragma once
// The Qt dialogs of the cashier shift: thin views over CashierShiftCloseModel, shown
// application-modal and awaited without a nested event loop, and the prompts that the
// controller gets in the application.
#include "features/store/pos/shift/cashier_shift_ports.h"
#include "features/store/pos/shift/cashier_shift_view_model.h"

#include <QCoroTask>
#include <QDialog>
#include <QPointer>
#include <chrono>
#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace cashier_shift_ui {

// Shows `dialog` application-modal and resumes when it closed: with its result code, or
// none when it was destroyed first. A dialog that a click outside does not close has no
// window close button; Esc rejects it either way. The caller deletes the dialog.
QCoro::Task<std::optional<int>> showDialog(QDialog *dialog, bool closesOnOutsideClick);

// Where the shift's messages go: text, bar colour (none: the default), duration.
using MessageSink =
    std::function<void(QWidget *screen, const QString &text, std::optional<QColor> colour, std::chrono::milliseconds)>;

// A floating bar at the bottom of the screen's window, gone after `duration`; one at a time.
void showFloatingMessage(QWidget *screen, const QString &text, std::optional<QColor> colour,
                         std::chrono::milliseconds duration);

} // namespace cashier_shift_ui

class OpenShiftDialog : public QDialog {
    Q_OBJECT
public:
    explicit OpenShiftDialog(QWidget *parent = nullptr);
    QString amountText() const;
    QLineEdit *amountField() const { return amount_; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    QLineEdit *amount_ = nullptr;
};

class CloseShiftDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int kWidth = 420;

    explicit CloseShiftDialog(CashierShiftCloseModel model, QWidget *parent = nullptr);
    QString countedText() const;
    QString notes() const;
    QLineEdit *countedField() const { return counted_; }
    QLabel *differenceLabel() const { return difference_; }

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    // Follows the typing: the difference line of the counted amount.
    void rebuildDifference();
    void fitHeight();

    CashierShiftCloseModel model_;
    QLineEdit *counted_ = nullptr;
    QLabel *difference_ = nullptr;
    QPlainTextEdit *notes_ = nullptr;
    QWidget *content_ = nullptr;
};

class ShiftClosedDialog : public QDialog {
    Q_OBJECT
public:
    explicit ShiftClosedDialog(QWidget *parent = nullptr);
};

class QtCashierShiftPrompts : public CashierShiftPrompts {
public:
    explicit QtCashierShiftPrompts(cashier_shift_ui::MessageSink sink = cashier_shift_ui::showFloatingMessage);

    QCoro::Task<std::optional<QString>> askOpeningCash(QWidget *screen) override;
    QCoro::Task<std::optional<CloseShiftAnswer>> askCloseShift(QWidget *screen, CashierShiftCloseModel model) override;
    QCoro::Task<bool> askPrintZReport(QWidget *screen) override;
    void showMessage(QWidget *screen, CashierShiftMessage message) override;

private:
    cashier_shift_ui::MessageSink sink_;
};

// The end-of-shift report, printed through the report's preview dialog.
class PosZReportPrinter : public ZReportPrinter {
public:
    QCoro::Task<void> printZReport(QWidget *screen, QString storeLabel, Json summary) override;
};

