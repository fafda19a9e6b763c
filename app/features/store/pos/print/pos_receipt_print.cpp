// The saved print choices and the invoice print flow of PosReceiptHelper, and the
// pieces the print dialogs share.
#include "features/store/pos/print/pos_receipt_print.h"

#include "core/theme/app_theme.h"
#include "core/utils/crash_log.h"
#include "core/widgets/app_navigator.h"
#include "features/store/pos/print/pos_receipt_helper.h"
#include "features/store/pos/print/pos_receipt_preview.h"
#include "features/store/pos/settings/pos_settings_service.h"
#include "platform/platform_services.h"

#include <QDebug>
#include <QEvent>
#include <QLabel>
#include <QTimer>
#include <algorithm>
#include <exception>

namespace receipt_print {

// NaN and infinities become 1.0 before the clamp. NaN in particular has to be caught here, because
// its comparisons are all false and std::clamp would hand it back unchanged.
double clampScale(double scale) {
    if (!std::isfinite(scale)) return 1.0;
    return std::clamp(scale, kMinScale, kMaxScale);
}

// A saved value may hold either the display name or the url, so both are compared exactly. The
// first match in list order wins, and an empty list gives nullopt.
std::optional<platform::PrinterInfo> findPrinter(const std::vector<platform::PrinterInfo> &printers,
                                                 const QString &saved) {
    for (const auto &p : printers) {
        if (p.displayName() == saved || p.url == saved) return p;
    }
    return std::nullopt;
}

// Falls back in steps: the saved printer, then the system default, then the first in the list.
// With "A" saved but only B and C present, and C the default, the result is C. Only an empty list
// gives nullopt.
std::optional<platform::PrinterInfo> preselectPrinter(const std::vector<platform::PrinterInfo> &printers,
                                                      const std::optional<QString> &saved) {
    if (saved) {
        if (auto match = findPrinter(printers, *saved)) return match;
    }
    for (const auto &p : printers) {
        if (p.isDefault) return p;
    }
    if (!printers.empty()) return printers.front();
    return std::nullopt;
}

// A roll has no fixed page length, so its height is passed as 0.0. The values fill the struct by
// position, so their order must match its fields.
platform::PrintPageFormat printFormatOf(const pdf::PageFormat &f) {
    return {f.width, f.isRoll() ? 0.0 : f.height, f.marginLeft, f.marginTop, f.marginRight, f.marginBottom};
}

platform::PrintPageFormat printFormatForPaper(const QString &paperKey) {
    return printFormatOf(pos_receipt_detail::getPdfPageFormat(paperKey));
}

QColor successColor() { return QColor::fromRgba(0xFF2E7D32); }
QColor errorColor() { return AppTheme::light().colors().error; }

namespace {

// Holds the one sink shared by showNotice and setNoticeSinkForTests. It starts empty, which means
// notices are shown as real bars.
std::function<void(const Notice &)> &noticeSink() {
    static std::function<void(const Notice &)> sink;
    return sink;
}

// The bar: a rounded card at the bottom centre of a window, kept there while the
// window resizes, gone after its time.
class NoticeBar : public QLabel {
public:
    NoticeBar(QWidget *window, const Notice &notice) : QLabel(notice.text, window) {
        setObjectName(QStringLiteral("printNotice"));
        setWordWrap(true);
        setAlignment(Qt::AlignCenter);
        // Clicks pass through to whatever lies beneath, so the bar never blocks the controls it
        // covers.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setStyleSheet(QStringLiteral("QLabel { background: %1; color: #ffffff; font-weight: 700; font-size: 14px;"
                                     " border-radius: 10px; padding: 14px 20px; }")
                          .arg(AppTheme::hex(notice.color)));
        // Resizes of the parent window reach the bar only through this filter; without it the bar
        // would stay at its first position.
        window->installEventFilter(this);
        place();
        show();
        raise();
        // The bar is the timer's context object, so nothing fires if the window destroys the bar
        // first.
        QTimer::singleShot(notice.durationMs, this, &QObject::deleteLater);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (watched == parentWidget() && event->type() == QEvent::Resize) place();
        // Returning false lets the window go on to handle the event itself.
        return false;
    }

private:
    // The width is the window's less 40, held between 120 and 560: a window 1000 wide gives 560
    // and x = 220, one 500 wide gives 460 and x = 20. The width is fixed before adjustSize so that
    // the height follows the wrapped text, and move needs that final height.
    void place() {
        QWidget *window = parentWidget();
        const int width = std::min(560, window->width() - 40);
        setFixedWidth(std::max(120, width));
        adjustSize();
        move((window->width() - this->width()) / 2, window->height() - height() - 24);
    }
};

} // namespace

void showNotice(const QPointer<QWidget> &context, const QString &text, const QColor &color, int durationMs) {
    // Printing is asynchronous, so the widget may have been destroyed by now; the notice is then
    // dropped.
    if (!context) return;
    const Notice notice{text, color, durationMs};
    if (noticeSink()) {
        noticeSink()(notice);
        return;
    }
    // One bar at a time for the whole application: a new notice removes the previous one, even in
    // another window. The QPointer clears itself when the timer or the parent window has already
    // deleted the bar.
    static QPointer<NoticeBar> current;
    if (current) current->deleteLater();
    current = new NoticeBar(context->window(), notice);
}

void setNoticeSinkForTests(std::function<void(const Notice &)> sink) { noticeSink() = std::move(sink); }

} // namespace receipt_print

using namespace receipt_print;

namespace {

// Returns null when no preference store is registered, so every caller checks before use.
platform::PreferenceStore *prefs() {
    return platform::Registry::hasPreferences() ? &platform::Registry::preferences() : nullptr;
}

// A missing store, a missing key and a throwing read all come back as nullopt, so callers need
// only one fallback.
std::optional<std::string> readString(const char *key) {
    try {
        if (auto *p = prefs()) return p->getString(key);
    } catch (...) {
    }
    return std::nullopt;
}

// Each choice is written by itself, so one failing key leaves the others written.
template <typename F> void tryWrite(F &&write) {
    try {
        if (auto *p = prefs()) write(*p);
    } catch (...) {
    }
}

std::optional<std::string> toStd(const std::optional<QString> &v) {
    if (!v) return std::nullopt;
    return v->toStdString();
}

} // namespace

QCoro::Task<std::optional<QString>> PosReceiptHelper::getSavedDefaultPrinter() {
    const auto v = readString(kPrinterNameKey);
    if (!v) co_return std::nullopt;
    co_return QString::fromStdString(*v);
}

QCoro::Task<QString> PosReceiptHelper::getSavedPaperSize() {
    // The fallback applies only when nothing could be read; a stored value is returned without
    // being checked.
    co_return QString::fromStdString(readString(kPaperSizeKey).value_or("80mm"));
}

QCoro::Task<bool> PosReceiptHelper::getSavedDirectPrint() {
    try {
        if (auto *p = prefs()) co_return p->getBool(kDirectPrintKey).value_or(true);
    } catch (...) {
    }
    co_return true;
}

QCoro::Task<ReceiptSections> PosReceiptHelper::getSavedSections() {
    // Saved values are laid over the defaults, so a section absent from the saved text keeps its
    // default state.
    ReceiptSections sections = defaultSections(false);
    const auto text = readString(kSectionsKey);
    if (!text || text->empty()) co_return sections;
    // The false argument turns parse exceptions off: malformed text yields a discarded value,
    // which fails the is_object test and leaves the defaults.
    const Json saved = Json::parse(*text, nullptr, false);
    if (!saved.is_object()) co_return sections;
    for (const auto &[key, value] : saved.items()) {
        if (value.is_boolean()) sections.set(key, value.get<bool>());
    }
    co_return sections;
}

QCoro::Task<double> PosReceiptHelper::getSavedInvoiceScale() {
    try {
        if (auto *p = prefs()) {
            // The range is enforced on reading as well as on saving, so an out-of-range stored
            // value still gives a usable scale.
            if (const auto v = p->getDouble(kScaleKey); v && std::isfinite(*v)) co_return clampScale(*v);
        }
    } catch (...) {
    }
    co_return 1.0;
}

QCoro::Task<void> PosReceiptHelper::saveInvoiceScale(double scale) {
    tryWrite([&](platform::PreferenceStore &p) { p.setDouble(kScaleKey, clampScale(scale)); });
    co_return;
}

QCoro::Task<void> PosReceiptHelper::savePrinterSettings(int64_t storeId, PrinterSettingsUpdate update) {
    // A new printer name takes precedence over clearPrinter. With neither set, the saved printer
    // stays as it is, as does every other field the update leaves empty.
    if (update.printerName) tryWrite([&](auto &p) { p.setString(kPrinterNameKey, update.printerName->toStdString()); });
    else if (update.clearPrinter) tryWrite([&](auto &p) { p.remove(kPrinterNameKey); });
    if (update.paperSize) tryWrite([&](auto &p) { p.setString(kPaperSizeKey, update.paperSize->toStdString()); });
    if (update.directPrint) tryWrite([&](auto &p) { p.setBool(kDirectPrintKey, *update.directPrint); });
    if (update.sections) tryWrite([&](auto &p) { p.setString(kSectionsKey, update.sections->toJson().dump()); });
    // The local preferences are already written here; only an update with a positive store id goes
    // on to the settings service.
    if (storeId <= 0) co_return;
    try {
        // The last argument repeats the precedence used above, so a name and a clear request are
        // never sent together. A failure here is swallowed and the local choices stay saved.
        co_await PosSettingsService::instance().updatePrinterFields(storeId, toStd(update.printerName),
                                                                    toStd(update.paperSize), update.directPrint,
                                                                    !update.printerName && update.clearPrinter);
    } catch (...) {
    }
}

namespace {

// The silent path: true when the invoice went to the saved printer. Every failure on
// the way counts as not printed; the preview takes over without a message.
QCoro::Task<bool> printSilently(ReceiptDocumentArgs args, QString savedPrinter, QString savedPaper) {
    try {
        const std::shared_ptr<platform::PrintService> service = platform::Registry::printService();
        const std::vector<platform::PrinterInfo> printers = co_await service->listPrinters();
        // Only the saved printer will do. Unlike preselectPrinter there is no fallback, so a
        // silent job cannot end up on a different device.
        const std::optional<platform::PrinterInfo> printer = findPrinter(printers, savedPrinter);
        if (!printer) co_return false;
        // The saved paper and sections replace whatever the caller put in the arguments.
        args.paperSize = savedPaper;
        args.sections = co_await PosReceiptHelper::getSavedSections();
        // Silent prints ignore the preview's scale: the counter's layout stays fixed.
        const QByteArray pdf = co_await PosReceiptHelper::buildPdfReceiptBytes(std::move(args), 1.0);
        co_return co_await service->directPrintPdf(*printer, pdf, platform::kDefaultJobName, std::nullopt);
    } catch (...) {
        qWarning().noquote() << "Direct print failed:" << QString::fromStdString(crash_log::describe(std::current_exception()));
        co_return false;
    }
}

} // namespace

QCoro::Task<void> PosReceiptHelper::printReceipt(QPointer<QWidget> context, ReceiptDocumentArgs args, int64_t storeId,
                                                 bool forceDialog) {
    try {
        // The saved choices are read even when the dialog is forced, because the preview opens
        // with them.
        const std::optional<QString> savedPrinter = co_await getSavedDefaultPrinter();
        const QString savedPaper = co_await getSavedPaperSize();
        const bool savedDirect = co_await getSavedDirectPrint();
        // The screen may have closed during the awaits above, so the context is checked after them
        // and again before the preview is built.
        if (!context) co_return;

        // Silent printing needs all of these: no forced dialog, not an estimate, direct print on,
        // and a non-empty saved printer. Anything else goes to the preview.
        if (!forceDialog && !args.isEstimate && savedDirect && savedPrinter && !savedPrinter->isEmpty()) {
            // The arguments are copied, not moved, because the preview below still needs them when
            // this returns false.
            const bool printed = co_await printSilently(args, *savedPrinter, savedPaper);
            if (printed) {
                showNotice(context, QStringLiteral("Receipt printed directly to ") + *savedPrinter, successColor(), 2000);
                co_return;
            }
        }
        if (!context) co_return;

        receipt_preview::ReceiptPreviewArgs preview;
        preview.document = std::move(args);
        preview.storeId = storeId;
        preview.savedPrinterName = savedPrinter;
        preview.savedPaperSize = savedPaper;
        preview.savedDirectPrint = savedDirect;
        // The dialog is a child of the window, which may be destroyed while the dialog is awaited.
        // The QPointer then turns null and the deleteLater below is skipped.
        QPointer<receipt_preview::ReceiptPreviewModal> dialog =
            new receipt_preview::ReceiptPreviewModal(std::move(preview), context->window());
        co_await showAppDialog(dialog.data(), RouteOptions{{}, false});
        if (dialog) dialog->deleteLater();
    } catch (...) {
        // Errors end here in the crash log and are not rethrown, so a caller awaiting this sees a
        // normal return.
        crash_log::logUncaught(crash_log::describe(std::current_exception()));
    }
}
