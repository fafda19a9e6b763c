#pragma once
// A window with the app navigator, the fake print service, the shipped label faces and a
// sink for the message bars: what the label print dialog tests stand on.
#include "core/widgets/app_navigator.h"
#include "features/store/labels/label_preview_modal.h"
#include "features/store/labels/label_print_dialogs.h"
#include "features/store/pos/print/pos_print_preview_pane.h"
#include "label_pdf_fixtures.h"
#include "support/await.h"
#include "support/fake_print_service.h"
#include "support/snack_sink.h"
#include "support/test_env.h"
#include "support/shown_dialogs.h"

#include <QApplication>
#include <QMainWindow>
#include <QImage>
#include <QPdfDocument>
#include <QPdfView>
#include <QPointer>
#include <memory>
#include <vector>

namespace label_print_fixture {

using testing_support::FakePrintService;
using testing_support::pollUntil;
using testing_support::shownDialog;
using testing_support::waitForDialog;

// True once the view shows dark ink: the page images have arrived.
inline bool pagesPainted(QPdfView *view) {
    const QImage img = view->viewport()->grab().toImage();
    int dark = 0;
    for (int y = 0; y < img.height(); y += 2)
        for (int x = 0; x < img.width(); x += 2)
            if (qGray(img.pixel(x, y)) < 90) ++dark;
    return dark > 150;
}

inline int pageCount(const QByteArray &pdf) { return platform::print_detail::loadPdf(pdf)->pageCount(); }

// Pages of every part of a job.
inline int jobPages(const FakePrintService::Job &job) {
    int n = 0;
    for (const QByteArray &part : job.parts) n += pageCount(part);
    return n;
}

class LabelPrintFixture {
public:
    testing_support::TestEnv env;
    std::shared_ptr<FakePrintService> service = std::make_shared<FakePrintService>();
    testing_support::SnackSink snacks;
    QMainWindow window;
    NavigatorState navigator{&AppNavigator::key};

    LabelPrintFixture() {
        LabelPdfFonts::setFolder(label_fixtures::shippedFontFolder());
        platform::Registry::setPrintService(service);
        window.setCentralWidget(new QWidget);
        window.resize(1280, 800);
        window.show();
    }
    ~LabelPrintFixture() {
        // A dialog takes its child dialogs with it: hold them by QPointer.
        std::vector<QPointer<QWidget>> dialogs;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w != &window && qobject_cast<QDialog *>(w)) dialogs.emplace_back(w);
        for (const QPointer<QWidget> &w : dialogs) delete w.data();
        platform::Registry::setPrintService(nullptr);
    }

    static std::vector<platform::PrinterInfo> printers(std::initializer_list<const char *> names) {
        std::vector<platform::PrinterInfo> out;
        for (const char *n : names) out.push_back({QString::fromLatin1(n), QString::fromLatin1(n).toLower(), false});
        return out;
    }

    // A template row as the designer saves it, with an id and its sizes.
    static Json row(int64_t id, const std::string &name, int perRow = 1, double w = 50, double h = 25) {
        LabelTemplateTexts t;
        t.name = name;
        t.perRow = std::to_string(perRow);
        t.width = QString::number(w).toStdString();
        t.height = QString::number(h).toStdString();
        Json r = label_fixtures::templateRow(std::nullopt, t);
        r["id"] = id;
        return r;
    }

    static LocalProduct product42() {
        LocalProduct p = ProductLabelPrintHelper::sampleProduct();
        p.id = 42;
        p.name = "Basmati Rice 1kg";
        return p;
    }

    // Opens the preview over the window and waits for its printers and first pages.
    label_print::LabelPreviewModal *openPreview(label_print::LabelPreviewArgs args) {
        pending = showAppDialog(new label_print::LabelPreviewModal(std::move(args), &window), RouteOptions{{}, false});
        auto *d = waitForDialog<label_print::LabelPreviewModal>();
        if (!d) return nullptr;
        waitReady(d);
        return d;
    }
    static bool waitReady(label_print::LabelPreviewModal *d) {
        return pollUntil([d] { return !d->printersLoading() && !d->preview()->isBuilding(); }, std::chrono::seconds(20));
    }
    static label_print::LabelPreviewArgs args(int quantity = 1, Json templateRow = row(7, "Shelf 50x25"),
                                              bool fill = true, bool test = false) {
        return {product42(), std::move(templateRow), QStringLiteral("Sharma Kirana"), quantity, fill, test};
    }

    std::optional<QCoro::Task<std::optional<int>>> pending;
};

} // namespace label_print_fixture
