// The two entries of label printing and the saved print preferences of
// ProductLabelPrintHelper (its renderer lives in product_label_print_helper.cpp).
#include "core/utils/async.h"
#include "core/widgets/app_navigator.h"
#include "core/widgets/app_snack_bar.h"
#include "data/local/catalog_repository.h"
#include "features/store/labels/label_preview_modal.h"
#include "features/store/labels/label_print_dialogs.h"
#include "features/store/labels/label_template_designer.h"
#include "features/store/labels/product_label_print_helper.h"
#include "platform/platform_services.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <utility>

namespace {

// Keys of the stored preferences. Changing one makes the value saved under the old key read as
// absent, so its default applies again.
constexpr const char *kPrinterKey = "label_print_default_printer";
constexpr const char *kPaperKey = "label_print_paper_size";
constexpr const char *kScaleKey = "label_print_scale";
constexpr const char *kDirectKey = "label_print_direct";

// Null when no preference store is registered; tryRead() and tryWrite() then act as if nothing
// were saved.
platform::PreferenceStore *prefs() {
    return platform::Registry::hasPreferences() ? &platform::Registry::preferences() : nullptr;
}

// A preference that cannot be read counts as absent.
template <typename F> auto tryRead(F &&read) -> decltype(read(std::declval<platform::PreferenceStore &>())) {
    // The result type is that of `read`, so `read` must return an optional for the empty result at
    // the end to fit. A missing store and a throwing read both end there.
    try {
        if (auto *p = prefs()) return read(*p);
    } catch (...) {
    }
    return std::nullopt;
}

// Each value is written by itself, so one failing key leaves the others written.
template <typename F> void tryWrite(F &&write) {
    try {
        if (auto *p = prefs()) write(*p);
    } catch (...) {
    }
}

std::optional<QString> readText(const char *key) {
    const auto v = tryRead([key](platform::PreferenceStore &p) { return p.getString(key); });
    if (!v) return std::nullopt;
    return QString::fromStdString(*v);
}

// Opens `dialog` over the caller, not closed by a click outside, and waits until it closes.
QCoro::Task<std::optional<int>> showModal(QDialog *dialog) {
    // The result is not used by the callers here: they read the choice from the dialog itself.
    co_return co_await showAppDialog(dialog, RouteOptions{{}, false});
}

} // namespace

// Chooses in three steps: the saved printer, then a name that looks like a label printer, then the
// first in the list. None is returned for an empty list alone.
std::optional<platform::PrinterInfo>
ProductLabelPrintHelper::pickPreferredPrinter(const std::vector<platform::PrinterInfo> &printers,
                                              const std::optional<QString> &savedName) {
    if (printers.empty()) return std::nullopt;
    if (savedName && !savedName->trimmed().isEmpty()) {
        // The saved name must match exactly, including case. A saved printer that is no longer
        // listed falls through to the keywords.
        for (const auto &p : printers)
            if (p.displayName() == *savedName) return p;
    }
    static const std::array<QString, 10> keywords = {
        QStringLiteral("pos-l"), QStringLiteral("label"),   QStringLiteral("barcode"),    QStringLiteral("xprinter"),
        QStringLiteral("godex"), QStringLiteral("zebra"),   QStringLiteral("tsc"),        QStringLiteral("brother ql"),
        QStringLiteral("argox"), QStringLiteral("citizen")};
    // The keyword order outranks the printer order. With "Barcode One" listed before "My Label",
    // the keyword "label" is tried before "barcode", so "My Label" wins. The keywords are in lower
    // case because the printer name is lowered before the search.
    for (const QString &keyword : keywords) {
        for (const auto &p : printers)
            if (p.displayName().toLower().contains(keyword)) return p;
    }
    return printers.front();
}

// Writes the fields that are set and leaves the stored value of the others alone. A blank printer
// or paper name counts as not set, so it cannot wipe an earlier choice.
void ProductLabelPrintHelper::saveLabelPrintSettings(const PrintSettings &s) {
    if (s.printerName && !s.printerName->trimmed().isEmpty())
        tryWrite([&](platform::PreferenceStore &p) { p.setString(kPrinterKey, s.printerName->toStdString()); });
    if (s.paperKey && !s.paperKey->trimmed().isEmpty())
        tryWrite([&](platform::PreferenceStore &p) { p.setString(kPaperKey, s.paperKey->toStdString()); });
    if (s.scale)
        tryWrite([&](platform::PreferenceStore &p) { p.setDouble(kScaleKey, std::clamp(*s.scale, kMinScale, kMaxScale)); });
    if (s.direct) tryWrite([&](platform::PreferenceStore &p) { p.setBool(kDirectKey, *s.direct); });
}

std::optional<QString> ProductLabelPrintHelper::savedLabelPrinterName() { return readText(kPrinterKey); }

std::optional<QString> ProductLabelPrintHelper::savedLabelPaper() { return readText(kPaperKey); }

double ProductLabelPrintHelper::savedLabelScale() {
    const auto v = tryRead([](platform::PreferenceStore &p) { return p.getDouble(kScaleKey); });
    // The finite test must come before the clamp: std::clamp hands a NaN back unchanged, and it
    // would then spread through every size on the label.
    if (!v || !std::isfinite(*v)) return 1.0;
    return std::clamp(*v, kMinScale, kMaxScale);
}

// Direct printing is on until the user has saved a choice.
bool ProductLabelPrintHelper::savedLabelDirect() {
    return tryRead([](platform::PreferenceStore &p) { return p.getBool(kDirectKey); }).value_or(true);
}

// Reads the templates, lets the user choose one and opens the print dialog for it. Each wait can
// outlive the calling widget, so the context is tested again before it is used as a parent or for
// a message.
QCoro::Task<void> ProductLabelPrintHelper::printForProduct(QPointer<QWidget> context, LocalProduct product,
                                                           int64_t storeId, QString storeName) {
    // Usually ready by the time the preview needs the faces.
    async::detached(LabelPdfFonts::ensureLoaded());
    std::vector<Json> rows = co_await CatalogRepository::tableRows("label_templates", storeId);
    if (!context) co_return;
    if (rows.empty()) {
        showAppSnackBar(context, label_print::text::kNoTemplates.toStdString(), QColor::fromRgb(app_snack_bar::kWarning),
                        std::chrono::milliseconds(4000));
        co_return;
    }
    // The dialog's parent is the window, which can be destroyed while the dialog is open and takes
    // the dialog with it. The guarded pointer then turns null and the choice counts as none.
    QPointer<label_print::ChooseLabelTemplateDialog> choose =
        new label_print::ChooseLabelTemplateDialog(std::move(rows), context->window());
    co_await showModal(choose);
    // The choice is copied out before the dialog is scheduled for deletion.
    const std::optional<Json> chosen = choose ? choose->chosen() : std::nullopt;
    if (choose) choose->deleteLater();
    if (!chosen || !context) co_return;
    // Stops here with a message, because rendering such a template would throw later on.
    if (label_template_designer::unreadableTemplate(*chosen)) {
        showAppSnackBar(context, label_template_designer::kUnreadableTemplate, QColor::fromRgb(app_snack_bar::kError),
                        std::chrono::milliseconds(4000));
        co_return;
    }

    QPointer<label_print::PrintLabelDialog> print =
        new label_print::PrintLabelDialog(std::move(product), *chosen, std::move(storeName), context->window());
    co_await showModal(print);
    if (print) print->deleteLater();
}

// Goes straight to the preview with the row it was given and the sample product. It reads no
// templates from the store, which is why an unsaved template can be printed.
QCoro::Task<void> ProductLabelPrintHelper::printTestLabel(QPointer<QWidget> context, Json templateRow) {
    async::detached(LabelPdfFonts::ensureLoaded());
    if (!context) co_return;
    label_print::LabelPreviewArgs args{sampleProduct(), std::move(templateRow), QStringLiteral("Test Store"), 1, false,
                                       true};
    QPointer<label_print::LabelPreviewModal> preview =
        new label_print::LabelPreviewModal(std::move(args), context->window());
    co_await showModal(preview);
    if (preview) preview->deleteLater();
}
