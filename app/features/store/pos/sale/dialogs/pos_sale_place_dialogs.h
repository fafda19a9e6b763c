#pragma once
// The dialogs of placing a sale: the sales-type warning before the bill number is taken,
// the refusal of a credit or gift-wallet sale for a buyer without an account, and
// "Sale Completed" after the sale was stored.
#include "features/store/pos/print/pos_sale_invoice.h"

#include <QDateTime>
#include <QDialog>
#include <QString>

class QLabel;
class QPushButton;
class QScrollArea;

namespace pos_place_dialogs {

inline constexpr const char *kSalesTypeWarningTitle = "Sales Type Warning";
inline constexpr const char *kAutoFixText = "Auto-Fix Sales Type";
inline constexpr const char *kProceedText = "Proceed Anyway";
// The warning dialog's result codes; anything else (Esc, a click outside) stops the sale.
inline constexpr int kProceed = 1;
inline constexpr int kAutoFix = 2;

inline constexpr const char *kUserNotFoundTitle = "User not found";
inline constexpr const char *kUserNotFoundText =
    "No Zentora account linked for this customer.\n\n"
    "Ask them to create an account, then Find Customer again before using CC / Gift Wallet.";

// "Intra-State (Within MP)", "Inter-State (Outside MP)" or "Export".
QString salesTypeText(int saleType, const QString &stateCode);
// The line under the warning: the store's origin, the chosen type and what may fail.
QString salesTypeDetail(const QString &storeState, const QString &storeStateCode, int saleType);

// The warning text in bold, the detail, "Auto-Fix Sales Type" (kAutoFix) and "Proceed
// Anyway" (kProceed).
QDialog *makeSalesTypeWarningDialog(const QString &warning, const QString &storeState,
                                    const QString &storeStateCode, int saleType, QWidget *parent = nullptr);
// The person-off notice with one "OK".
QDialog *makeUserNotFoundDialog(QWidget *parent = nullptr);

} // namespace pos_place_dialogs

// What a stored sale came to, with "Done", "Print Invoice" and "New Sale". Esc and a click
// outside close it like "Done" (no result or kDone).
class PosSaleCompletedDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int kWidth = 440;
    static constexpr int kLinesMaxHeight = 180;  // the lines list scrolls beyond this
    enum Outcome { kDone = 0, kPrintInvoice = 1, kNewSale = 2 };

    PosSaleCompletedDialog(const pos_sale_invoice::CompletedSale &sale, const QDateTime &openedAt,
                           QWidget *parent = nullptr);

    QScrollArea *linesArea() const { return linesArea_; }
    QPushButton *doneButton() const { return done_; }
    QPushButton *printButton() const { return print_; }
    QPushButton *newSaleButton() const { return newSale_; }

    // "1.0", "2.5": a quantity as the lines list shows it.
    static QString quantityText(double qty);

private:
    QScrollArea *linesArea_ = nullptr;
    QPushButton *done_ = nullptr;
    QPushButton *print_ = nullptr;
    QPushButton *newSale_ = nullptr;
};
