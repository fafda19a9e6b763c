#pragma once
// Pieces of the invoice print flow that the print dialogs share: the preference keys of
// the saved print choices, printer matching, the page format handed to the print
// service, and the short message bar a print leaves behind.
#include "core/pdf/pdf_display_list.h"
#include "platform/print_service.h"

#include <QColor>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

namespace receipt_print {

// Saved for every store of the installation.
inline constexpr const char *kPrinterNameKey = "pos_default_printer_name";
inline constexpr const char *kPaperSizeKey = "pos_default_paper_size";
inline constexpr const char *kDirectPrintKey = "pos_default_direct_print";
inline constexpr const char *kSectionsKey = "pos_default_print_sections";
inline constexpr const char *kScaleKey = "pos_invoice_print_scale";

inline constexpr double kMinScale = 0.7;
inline constexpr double kMaxScale = 1.4;
double clampScale(double scale);

// The first printer, in the service's order, whose name or URL equals `saved` exactly.
std::optional<platform::PrinterInfo> findPrinter(const std::vector<platform::PrinterInfo> &printers,
                                                 const QString &saved);
// The printer a print dialog starts with: the saved one when it is listed, else the
// system default, else the first; none without printers.
std::optional<platform::PrinterInfo> preselectPrinter(const std::vector<platform::PrinterInfo> &printers,
                                                      const std::optional<QString> &saved);

// The document's page format as the print service takes it; the paper key's format.
platform::PrintPageFormat printFormatOf(const pdf::PageFormat &format);
platform::PrintPageFormat printFormatForPaper(const QString &paperKey);

// A short message over the window of `context`, one at a time; nothing when `context`
// is gone.
struct Notice {
    QString text;
    QColor color;
    int durationMs = 4000;
};
QColor successColor();
QColor errorColor();
void showNotice(const QPointer<QWidget> &context, const QString &text, const QColor &color, int durationMs);
// Tests receive the messages here instead of on screen; an empty sink restores the bar.
void setNoticeSinkForTests(std::function<void(const Notice &)> sink);

} // namespace receipt_print
