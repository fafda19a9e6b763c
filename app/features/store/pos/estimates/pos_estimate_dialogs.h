#pragma once
// The questions of saving a bill as an estimate: "Save estimate?" before it is saved and
// "Estimate … saved" after, which offers the print. Each closes with one of its result
// codes; a click outside or Esc closes it with none of them.
#include <QDialog>
#include <QString>
#include <optional>

class QLabel;
class QPushButton;

class PosSaveEstimateDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int kCancel = 10;
    static constexpr int kSave = 11;

    // The question names the bill's line count and net payable.
    PosSaveEstimateDialog(int lineCount, double netPayable, QWidget *parent = nullptr);
    static QString questionText(int lineCount, double netPayable);
    QLabel *question() const { return question_; }
    QPushButton *cancelButton() const { return cancel_; }
    QPushButton *saveButton() const { return save_; }

private:
    QLabel *question_ = nullptr;
    QPushButton *cancel_ = nullptr;
    QPushButton *save_ = nullptr;
};

// Only "Done" skips the print: Esc and a click outside print as "Print" does.
class PosEstimateSavedDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int kDone = 10;
    static constexpr int kPrint = 11;

    explicit PosEstimateSavedDialog(const QString &estimateNo, QWidget *parent = nullptr);
    QPushButton *doneButton() const { return done_; }
    QPushButton *printButton() const { return print_; }
    // True for every way of closing it but "Done".
    static bool printsAfter(std::optional<int> result) { return result != kDone; }

private:
    QPushButton *done_ = nullptr;
    QPushButton *print_ = nullptr;
};
