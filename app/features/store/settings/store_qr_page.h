#pragma once
// The store's QR card: a header band with the store's cover, a QR code of the store's
// public address, its name and a tagline. The card is saved as a PNG file or printed on
// an A4 page; the address can be copied. Only the cover needs the network.
#include "core/pdf/qr_code.h"

#include <QByteArray>
#include <QCoroTask>
#include <QPixmap>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

struct ApiResponse;
class QLabel;
class QPushButton;
class QToolButton;
class ProgressLine;

namespace store_qr_detail {

inline const QString kTitle = QStringLiteral("Store QR Code");
inline const QString kRefreshTip = QStringLiteral("Refresh cover");
inline const QString kCopyTip = QStringLiteral("Copy link");
inline const QString kDownload = QStringLiteral("Download");
inline const QString kPrint = QStringLiteral("Print");
inline const QString kOnlineStore = QStringLiteral("Online Store");
inline const QString kTagline = QStringLiteral("Scan to view & shop our store online with Zentora.");
inline const QString kBrandName = QStringLiteral("Zentora");
inline const QString kNotPayment = QStringLiteral("Not a payment QR");
inline const QString kCopyright = QStringLiteral("\u00A9 Zentora Marketplace. All rights reserved.");
inline const QString kCopied = QStringLiteral("Store URL copied");
inline const QString kSaved = QStringLiteral("Store QR saved");
inline const QString kNoPrintImage = QStringLiteral("Could not prepare QR for print");
inline const QString kNoSaveImage = QStringLiteral("Could not prepare QR image");
inline const QString kPrintFailed = QStringLiteral("Print failed: ");
inline const QString kDownloadFailed = QStringLiteral("Download failed: ");
inline const QString kSaveTitle = QStringLiteral("Save Store QR");
inline const QString kPngFilter = QStringLiteral("PNG files");
inline const QString kPngExtension = QStringLiteral("png");

// Measures of the card, in logical pixels.
inline constexpr int kColumnWidth = 420;
inline constexpr int kBandHeight = 150;
inline constexpr int kBodyLift = 48;
inline constexpr int kTile = 196;
inline constexpr int kCode = 176;
inline constexpr double kCapturePixelRatio = 3.0;

// The A4 page of the printed card, in points.
inline constexpr double kA4Width = 595.2756;
inline constexpr double kA4Height = 841.8898;
inline constexpr double kPdfMargin = 28;
inline constexpr double kPdfMaxWidth = 360;

// The file name a save suggests: the store's name cleaned to letters, digits and single
// "_" (at most 40 of them), else "store_" and the id, then "_shop_qr.png".
QString downloadName(const QString &storeName, int64_t storeId);
// The print job's name: the file name without ".png".
QString jobName(const QString &storeName, int64_t storeId);

// The modules of the code for `text` ("0" for an empty text): byte mode, level H.
pdf::QrMatrix qrMatrix(const QString &text);
// The dark modules as rectangles on a square canvas of side `side`: each reaches half a
// pixel into its right and lower neighbours, so adjacent modules leave no hairline gap.
std::vector<QRectF> moduleRects(const pdf::QrMatrix &matrix, double side);

// Where a picture of w by h pixels goes on the A4 page, in points from the top-left:
// contained in the area inside the margins, at most 360 wide, centred.
QRectF qrPdfPlacement(double w, double h);
// The one-page A4 document with the PNG placed so. Throws when the PNG cannot be read.
QByteArray buildQrPdf(const QByteArray &png);

// The cover address of a dashboard reply: data -> account -> cover_image_url as text,
// trimmed; none when any step is missing or the text is blank.
std::optional<QString> coverUrlOf(const ApiResponse &reply);
// Only web addresses are fetched; anything else (a local file, a resource, inline data)
// counts as a picture that cannot be loaded.
bool isFetchableCover(const QString &url);

// The card drawn at `ratio` image pixels per logical pixel, as PNG bytes; none when the
// card is gone, has no size or the encoding gives nothing.
std::optional<QByteArray> captureCardPng(QWidget *card, double ratio = kCapturePixelRatio);

// What the page hands the card.
struct CardInputs {
    QString storeName;
    QString qrData;
    std::optional<QString> coverUrl;
    bool coverLoading = false;
    QString tagline = kTagline;
    QString brandName = kBrandName;
    QString websiteUrl;
};

class StoreQrCard;
class QrView;

} // namespace store_qr_detail

class StoreQrPage : public QWidget {
    Q_OBJECT
public:
    static constexpr const char *kPageKey = "storeQr";

    explicit StoreQrPage(int64_t storeId, QWidget *parent = nullptr);
    ~StoreQrPage() override;

    int64_t storeId() const { return storeId_; }
    // Shown for another store: its cover is fetched; the rest stays.
    void setStoreId(int64_t storeId);

    bool coverLoading() const { return coverLoading_; }
    bool busy() const { return busy_; }
    const std::optional<QString> &coverUrl() const { return coverUrl_; }
    // The picture the band shows under the overlay; null when it shows none.
    QPixmap coverPicture() const;
    QString storeName() const;
    QString storeUrl() const;
    QString downloadName() const;
    QWidget *card() const;

    // The operations of the buttons; each checks after every wait that the page is still there.
    QCoro::Task<void> loadCover();
    QCoro::Task<void> print();
    QCoro::Task<void> download();
    void copyLink();
    std::optional<QByteArray> captureCardPng();

    // Replaces the capture (tests make it fail).
    using Capture = std::function<std::optional<QByteArray>(QWidget *card)>;
    void setCapture(Capture capture) { capture_ = std::move(capture); }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void rebuild();
    void toast(const QString &text);
    QCoro::Task<void> loadCoverPicture(QString url);

    int64_t storeId_;
    std::optional<QString> coverUrl_;
    bool coverLoading_ = true;
    bool busy_ = false;
    // The picture of the cover address, once fetched.
    QString pictureUrl_;
    QPixmap picture_;
    Capture capture_;

    store_qr_detail::StoreQrCard *card_ = nullptr;
    QToolButton *refresh_ = nullptr;
    QLabel *link_ = nullptr;
    QToolButton *copy_ = nullptr;
    QPushButton *download_ = nullptr;
    QPushButton *print_ = nullptr;
    ProgressLine *progress_ = nullptr;
};
