#pragma once
// A window with the app navigator, the fake print service and a sink for the print
// messages: what the print flow and the preview dialog tests stand on.
#include "core/widgets/app_navigator.h"
#include "features/store/pos/print/pos_receipt_preview.h"
#include "features/store/pos/print/pos_receipt_print.h"
#include "receipt_fixtures.h"
#include "support/await.h"
#include "support/fake_print_service.h"
#include "support/test_env.h"

#include <QApplication>
#include <QImage>
#include <QPdfView>
#include <QMainWindow>
#include <QPointer>
#include <memory>
#include <vector>

namespace receipt_print_fixture {

// True once the view shows dark ink: the page images have arrived.
inline bool pagesPainted(QPdfView *view) {
    const QImage img = view->viewport()->grab().toImage();
    int dark = 0;
    for (int y = 0; y < img.height(); y += 2)
        for (int x = 0; x < img.width(); x += 2)
            if (qGray(img.pixel(x, y)) < 90) ++dark;
    return dark > 150;
}

using receipt_preview::ReceiptPreviewModal;
using testing_support::FakePrintService;

class PrintFixture {
public:
    testing_support::TestEnv env;
    std::shared_ptr<FakePrintService> service = std::make_shared<FakePrintService>();
    std::vector<receipt_print::Notice> notices;
    QMainWindow window;
    NavigatorState navigator{&AppNavigator::key};

    PrintFixture() {
        platform::Registry::setPrintService(service);
        receipt_print::setNoticeSinkForTests([this](const receipt_print::Notice &n) { notices.push_back(n); });
        window.setCentralWidget(new QWidget);
        window.resize(1280, 800);
        window.show();
    }
    ~PrintFixture() {
        // A dialog takes its child dialogs with it: hold them by QPointer.
        std::vector<QPointer<QWidget>> dialogs;
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (w != &window && qobject_cast<QDialog *>(w)) dialogs.emplace_back(w);
        }
        for (const QPointer<QWidget> &w : dialogs) delete w.data();
        receipt_print::setNoticeSinkForTests({});
        platform::Registry::setPrintService(nullptr);
    }

    static std::vector<platform::PrinterInfo> counterPrinters() {
        return {{"Counter Thermal", "counter_thermal", false},
                {"Office Laser", "office_laser", true},
                {"Back Office", "back_office", false}};
    }

    // The sample sale as bill 7-12.
    static ReceiptDocumentArgs invoice() {
        ReceiptDocumentArgs a = receipt_fixtures::sampleSale();
        a.billNo = "7-12";
        a.posBillId = std::nullopt;
        return a;
    }

    static ReceiptPreviewModal *shownPreview() {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (auto *d = qobject_cast<ReceiptPreviewModal *>(w); d && d->isVisible()) return d;
        }
        return nullptr;
    }

    platform::PreferenceStore &prefs() { return platform::Registry::preferences(); }
    void savePrinter(const QString &name, const QString &paper = "80mm", bool direct = true) {
        prefs().setString(receipt_print::kPrinterNameKey, name.toStdString());
        prefs().setString(receipt_print::kPaperSizeKey, paper.toStdString());
        prefs().setBool(receipt_print::kDirectPrintKey, direct);
    }
};

} // namespace receipt_print_fixture
