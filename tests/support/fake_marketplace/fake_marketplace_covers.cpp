// Store covers: pictures served under /uploads/ that a store's dashboard names.
#include "support/fake_marketplace/fake_marketplace.h"

#include <QBuffer>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>

namespace {

// A shop-front banner without text (it draws without fonts): a warm sky, an awning of
// stripes and a row of shelves.
QByteArray demoCover() {
    QImage image(840, 300, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, 300);
    sky.setColorAt(0, QColor(0xF5, 0xB0, 0x41));
    sky.setColorAt(1, QColor(0xD3, 0x54, 0x00));
    p.fillRect(image.rect(), sky);
    // Fourteen stripes of 60 pixels fill the 840 pixel width. The lower edge runs from 110 up to
    // 96 in each stripe, which gives the awning its saw-tooth hem.
    for (int i = 0; i < 14; ++i) {
        p.setPen(Qt::NoPen);
        p.setBrush(i % 2 ? QColor(0xFF, 0xF8, 0xE7) : QColor(0x1E, 0x84, 0x49));
        QPolygonF stripe;
        stripe << QPointF(i * 60, 40) << QPointF(i * 60 + 60, 40) << QPointF(i * 60 + 60, 96) << QPointF(i * 60, 110);
        p.drawPolygon(stripe);
    }
    p.setBrush(QColor(0x6E, 0x2C, 0x00));
    for (int row = 0; row < 3; ++row) p.drawRect(QRectF(60, 150 + row * 45, 720, 8));
    static const QRgb goods[] = {0xFFC0392B, 0xFF2874A6, 0xFFF4D03F, 0xFF7D3C98, 0xFF27AE60};
    for (int row = 0; row < 3; ++row)
        for (int k = 0; k < 18; ++k) {
            // The factor 7 shifts the colours by two from row to row: the rows start at goods 0, 2
            // and 4.
            p.setBrush(QColor::fromRgba(goods[(row * 7 + k) % 5]));
            // Each box ends where its shelf begins: in the first row 122 + 28 = 150, the top of
            // the first plank.
            p.drawRoundedRect(QRectF(70 + k * 39, 122 + row * 45, 28, 28), 4, 4);
        }
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace

// Keeps the bytes under the name, replacing an earlier upload of that name, and returns the
// address to put in a record.
std::string FakeMarketplace::putUpload(const std::string &name, QByteArray bytes) {
    uploads_[name] = std::move(bytes);
    return origin() + "/uploads/" + name;
}

void FakeMarketplace::seedDemoCovers() {
    const std::vector<int64_t> ids = seller().storeIds;
    for (size_t i = 0; i < ids.size(); ++i) {
        Store &s = store(ids[i]);
        // Only the first store gets a picture. The others get an explicit null, so both cases can
        // be seen.
        if (i == 0) s.account["cover_image_url"] = putUpload("cover_" + std::to_string(ids[i]) + ".png", demoCover());
        else s.account["cover_image_url"] = nullptr;
    }
}
