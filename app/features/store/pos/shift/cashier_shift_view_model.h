#pragma once
// The texts, figures and colours of the cashier-shift chip and dialogs, without a
// screen: the dialogs draw what this gives them, and tests read the same values.
#include "core/utils/json.h"

#include <QColor>
#include <QString>
#include <optional>
#include <vector>

namespace cashier_shift_texts {
inline const QString kChipNoShift = QStringLiteral("Open shift");
inline const QString kChipOpenPrefix = QStringLiteral("Shift open · ");
inline const QString kAmountPrefix = QStringLiteral("₹ ");

inline const QString kOpenTitle = QStringLiteral("Open shift");
inline const QString kOpenBody = QStringLiteral("Enter opening cash (float) in the drawer before taking sales.");
inline const QString kOpeningCash = QStringLiteral("Opening cash");
inline const QString kCancel = QStringLiteral("Cancel");
inline const QString kOpenConfirm = QStringLiteral("Open shift");
inline const QString kOpenFailed = QStringLiteral("Could not open shift");

inline const QString kCloseTitle = QStringLiteral("Close shift");
inline const QString kCountedCash = QStringLiteral("Counted cash in drawer");
inline const QString kNotes = QStringLiteral("Notes (optional)");
inline const QString kCloseConfirm = QStringLiteral("Close shift");
inline const QString kCloseFailed = QStringLiteral("Could not close shift");
inline const QString kNoOpenShift = QStringLiteral("No open shift to close.");
inline const QString kHoldsSuffix =
    QStringLiteral(" open floor bill(s) — not counted in drawer cash. You can still close.");
inline const QString kUnsentSuffix = QStringLiteral(" sales of this shift are not sent yet");
inline const QString kDifferencePrefix = QStringLiteral("Difference: ");
inline const QString kMatched = QStringLiteral("Matched");
inline const QString kExcess = QStringLiteral("Excess");
inline const QString kShortage = QStringLiteral("Shortage");

inline const QString kOrders = QStringLiteral("Orders");
inline const QString kCashSales = QStringLiteral("Cash sales");
inline const QString kUpiSales = QStringLiteral("UPI sales");
inline const QString kCardSales = QStringLiteral("Card sales");
inline const QString kOtherCustom = QStringLiteral("Other / Custom");
inline const QString kWalletCc = QStringLiteral("Wallet / CC");
inline const QString kOpeningCashRow = QStringLiteral("Opening cash");
inline const QString kExpectedCash = QStringLiteral("Expected cash");
inline const QString kCustomMethod = QStringLiteral("Custom");

inline const QString kClosedTitle = QStringLiteral("Shift closed");
inline const QString kClosedBody = QStringLiteral("Print Z-report (shift summary)?");
inline const QString kNo = QStringLiteral("No");
inline const QString kPrint = QStringLiteral("Print");
} // namespace cashier_shift_texts

// Colours of the shift screens (the values of the application's light palette).
namespace cashier_shift_colors {
inline QColor darkBlue() { return QColor::fromRgb(0x1B4F72); }
inline QColor green() { return QColor::fromRgb(0x1E8449); }
inline QColor red() { return QColor::fromRgb(0xC0392B); }
inline QColor mutedText() { return QColor::fromRgb(0x5D6D7E); }
inline QColor bodyText() { return QColor::fromRgb(0x1C2833); }
inline QColor outline() { return QColor::fromRgb(0xC3CCD3); }
inline QColor surface() { return QColor::fromRgb(0xFFFFFF); }
inline QColor noteBackground() { return QColor::fromRgb(0xFFF8E1); }
inline QColor noteBorder() { return QColor::fromRgb(0xF5D76E); }
inline QColor noteText() { return QColor::fromRgb(0x7D5A00); }
inline QColor amber() { return QColor::fromRgb(0xB9770E); }
} // namespace cashier_shift_colors

namespace cashier_shift_detail {

// A figure of the server's summary: the value itself when it is a number, else its text
// read as a real; 0 when missing or unreadable.
double money(const Json &value);
// "₹" directly followed by money(value) with exactly two decimals, no grouping.
QString inr(const Json &value);
QString inr(double value);
// A typed amount: trimmed, every comma removed, read as a real; unreadable text is 0.
double readAmount(const QString &text);
// The chip's figure: no decimals for a whole number, else exactly two.
QString chipAmount(double value);

struct Row {
    QString label;
    QString value;
    bool operator==(const Row &) const = default;
};
// One row per object entry of `other_methods` whose method ("Custom" when missing),
// trimmed, is not empty.
std::vector<Row> otherMethodRows(const Json &summary);
// `other_methods` is a non-empty list.
bool hasNamedOtherMethods(const Json &summary);

} // namespace cashier_shift_detail

// The close dialog's content: the summary rows in order, the expected cash E, the note
// on open floor bills and the difference line for a typed count.
class CashierShiftCloseModel {
public:
    // `summary` is the server's running sums (null counts as {}). E is the summary's
    // `expected_cash`, else the opening cash plus its `total_cash_sales`.
    // `unsentSales`: sales of this shift still waiting in this computer's outbox.
    CashierShiftCloseModel(Json summary, double openingCash, int openFloorHolds, int unsentSales = 0);

    const std::vector<cashier_shift_detail::Row> &rows() const { return rows_; }
    double expectedCash() const { return expected_; }
    int openFloorHolds() const { return holds_; }
    // The pale yellow note; none without open floor bills.
    std::optional<QString> holdsNote() const;
    int unsentSales() const { return unsent_; }
    // The amber line on sales the server has not counted yet; none when all are sent.
    std::optional<QString> unsentNote() const;
    // E with two decimals: what the counted-cash field starts with.
    QString initialCountedText() const;

    enum class Verdict { matched, excess, shortage };
    struct Difference {
        double amount = 0;  // counted - E
        Verdict verdict = Verdict::matched;
        QString word;
        QString text;  // "Difference: ₹… (word)"
        QColor colour;
    };
    Difference difference(const QString &countedText) const;

private:
    std::vector<cashier_shift_detail::Row> rows_;
    double expected_ = 0;
    int holds_ = 0;
    int unsent_ = 0;
};
