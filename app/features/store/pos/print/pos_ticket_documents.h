#pragma once
// The kitchen order ticket and the end-of-shift report: one-page PDF documents laid out
// on the invoice's display list. PosReceiptHelper::buildKotPdfBytes and
// PosReceiptHelper::buildZReportPdfBytes write them; these are the laid-out pages and
// the readings they share, for the print dialogs and the tests.
#include "core/pdf/pdf_display_list.h"
#include "core/utils/json.h"

#include <QString>
#include <optional>
#include <vector>

namespace pos_ticket_detail {

// A number, or a text that reads as one once trimmed; anything else is none.
std::optional<double> readNumber(const Json &value);

// A quantity without decimals when it is whole (3), else with exactly two (0.50).
QString quantityText(double value);

// The time a ticket is printed at: "08 Mar 2025, 02:05 PM", English month names, local time.
QString ticketTime(int64_t epochMillis);

// One kitchen line as printed.
struct KotLine {
    QString quantity;  // quantityText of "qty" (none or unreadable: 1)
    QString label;     // the name, with " (unit)" when the unit is not blank
    double qty = 1;
};
KotLine readKotLine(const Json &line);

// The ticket laid out, stamped with the platform clock's time.
pdf::Document layoutKot(const QString &customerName, const std::vector<Json> &lines, const QString &paperSize,
                        const QString &seatLabel, const QString &storeName);

// The report laid out from the server's shift summary (an empty object when it sent none).
pdf::Document layoutZReport(const QString &paperSize, const QString &storeLabel, const Json &summary);

} // namespace pos_ticket_detail
