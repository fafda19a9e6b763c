#pragma once
// The questions of holding a bill: where to hold it when no seat is open ("Hold order"),
// which empty table or seat takes it ("Assign & hold"), and whether the kitchen gets a
// ticket ("Print KOT?"). Each closes with one of its result codes; a click outside or
// Esc closes it with none of them.
#include "core/theme/app_theme.h"
#include "features/store/pos/held/pos_hold_rules.h"

#include <QColor>

#include <QDialog>
#include <vector>

class QHBoxLayout;
class QLabel;
class QListWidget;
class QPushButton;
class QVBoxLayout;

// The frame the point of sale's short questions share: the title in bold over the body,
// then a row of buttons on the right.
namespace pos_question_frame {
inline constexpr int kWidth = 460;
// Sets the dialog modal with the title and gives its column, the heading already in it.
QVBoxLayout *frame(QDialog *dialog, const QString &title);
// Plain, word-wrapped text.
QLabel *textLabel(const QString &text, QWidget *parent, int pixelSize, int weight, const QColor &color = QColor());
QPushButton *button(const QString &text, AppTheme::ButtonKind kind, QWidget *parent, const char *objectName);
// The button row at the foot of `root`, its buttons pushed to the right.
QHBoxLayout *buttonRow(QVBoxLayout *root);
} // namespace pos_question_frame

class PosHoldOrderDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int kParcel = 10;
    static constexpr int kPickSeat = 11;

    explicit PosHoldOrderDialog(QWidget *parent = nullptr);
    QPushButton *cancelButton() const { return cancel_; }
    QPushButton *parcelButton() const { return parcel_; }
    QPushButton *pickSeatButton() const { return pick_; }

private:
    QPushButton *cancel_ = nullptr;
    QPushButton *parcel_ = nullptr;
    QPushButton *pick_ = nullptr;
};

class PosAssignSeatDialog : public QDialog {
    Q_OBJECT
public:
    // A row's code is this plus its index among the entries.
    static constexpr int kFirstEntry = 100;
    static constexpr int kListWidth = 420;
    static constexpr int kListHeight = 380;

    explicit PosAssignSeatDialog(std::vector<pos_hold_rules::SeatChoice> entries, QWidget *parent = nullptr);
    const std::vector<pos_hold_rules::SeatChoice> &entries() const { return entries_; }
    // The entry a result code names, if any.
    std::optional<pos_hold_rules::SeatChoice> choiceFor(std::optional<int> result) const;
    QListWidget *list() const { return list_; }
    QPushButton *cancelButton() const { return cancel_; }
    // Closes the dialog with that entry, as a click on its row does.
    void choose(int entryIndex);

private:
    std::vector<pos_hold_rules::SeatChoice> entries_;
    QListWidget *list_ = nullptr;
    QPushButton *cancel_ = nullptr;
};

class PosPrintKotDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int kNo = 10;
    static constexpr int kYes = 11;

    explicit PosPrintKotDialog(const QString &question, QWidget *parent = nullptr);
    QPushButton *noButton() const { return no_; }
    QPushButton *yesButton() const { return yes_; }

private:
    QPushButton *no_ = nullptr;
    QPushButton *yes_ = nullptr;
};
