/*
 * Paints a store's QR card on screen, turns the painted card into PNG bytes and hands these to a
 * save dialog or, wrapped in a PDF, to the print service. The page's state reaches the screen
 * through rebuild(), which packs it into CardInputs for the card, sets the link text and switches
 * the buttons; code that changes a flag or the cover calls it afterwards. Loading, saving and
 * printing are coroutines that hold a guarded pointer to the page, because it can be destroyed
 * while they wait. The cover comes in two steps, first its address and then its picture, and is
 * shown only while the two belong together. Saving and printing share one busy flag, so they
 * exclude each other.
 */
#include "features/store/settings/store_qr_page.h"
#include "core/utils/plain_text.h"

#include "core/network/connectivity_service.h"
#include "core/pdf/pdf_writer.h"
#include "core/theme/app_theme.h"
#include "core/utils/async.h"
#include "core/utils/json.h"
#include "core/widgets/app_snack_bar.h"
#include "core/widgets/busy_indicator.h"
#include "core/widgets/focus_keys.h"
#include "core/widgets/line_icons.h"
#include "data/api/desktop_store_api.h"
#include "features/session/auth_controller.h"
#include "features/session/store_session_controller.h"
#include "features/session/website_address.h"
#include "features/sync/app_controllers.h"
#include "platform/atomic_file.h"
#include "platform/clipboard.h"
#include "platform/file_dialogs.h"
#include "platform/platform_services.h"
#include "platform/print_service.h"

#include <QBuffer>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QShowEvent>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <memory>
#include <stdexcept>

namespace store_qr_detail {

// Keeps ASCII letters and digits and turns each run of other characters into one "_", then strips
// "_" from both ends. "Café  No. 5" becomes "Caf_No_5_shop_qr.png": the é and both spaces form one
// run. A name with no ASCII letter or digit shrinks to nothing, so store 7 gets
// "store_7_shop_qr.png".
QString downloadName(const QString &storeName, int64_t storeId) {
    QString cleaned;
    bool inRun = false;
    for (const QChar ch : storeName) {
        const char16_t u = ch.unicode();
        const bool keep = (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9');
        if (keep) {
            cleaned += ch;
            inRun = false;
        } else if (!inRun) {
            cleaned += QLatin1Char('_');
            inRun = true;
        }
    }
    while (cleaned.startsWith(QLatin1Char('_'))) cleaned.remove(0, 1);
    while (cleaned.endsWith(QLatin1Char('_'))) cleaned.chop(1);
    const QString stem = cleaned.isEmpty() ? QStringLiteral("store_%1").arg(storeId) : cleaned.left(40);
    return stem + QStringLiteral("_shop_qr.png");
}

QString jobName(const QString &storeName, int64_t storeId) {
    QString name = downloadName(storeName, storeId);
    // Four characters are cut blindly, which holds because downloadName() ends every result with
    // ".png".
    name.chop(4);  // ".png"
    return name;
}

pdf::QrMatrix qrMatrix(const QString &text) {
    // Level H is the strongest of the four QR error correction levels; it costs more modules for
    // the same text. The "0" means the encoder is not handed empty input.
    return pdf::encodeQr(text.isEmpty() ? QByteArrayLiteral("0") : text.toUtf8(), pdf::QrLevel::H);
}

std::vector<QRectF> moduleRects(const pdf::QrMatrix &matrix, double side) {
    std::vector<QRectF> rects;
    const int n = matrix.modules;
    // Also keeps the division below from running with zero modules.
    if (n <= 0) return rects;
    // With a side of 176 and 25 modules the step is 7.04, so the module in column 2, row 0 starts
    // at x 14.08 and is 7.54 wide.
    const double s = side / n;
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c)
            if (matrix.at(c, r)) rects.emplace_back(c * s, r * s, s + 0.5, s + 0.5);
    return rects;
}

QRectF qrPdfPlacement(double w, double h) {
    // Written as !(w > 0) so that NaN is refused along with zero and negative sizes.
    if (!(w > 0) || !(h > 0)) return {};
    const double areaW = kA4Width - 2 * kPdfMargin;
    const double areaH = kA4Height - 2 * kPdfMargin;
    // The smaller factor lets both sides fit; it may exceed 1, so a small picture is enlarged. For
    // 1260 by 1500 the area is about 539.28 by 785.89, the factors are 0.428 and 0.524, and 0.428
    // wins.
    const double scale = std::min(areaW / w, areaH / h);
    double width = w * scale;
    double height = h * scale;
    if (width > kPdfMaxWidth) {
        // The height must be scaled before the width is overwritten, since the factor uses the old
        // width. In the 1260 by 1500 case the width drops from 539.28 to 360 and the height from
        // about 642 to 428.57, which puts the box at about x 117.64, y 206.66.
        height *= kPdfMaxWidth / width;
        width = kPdfMaxWidth;
    }
    return {kPdfMargin + (areaW - width) / 2, kPdfMargin + (areaH - height) / 2, width, height};
}

QByteArray buildQrPdf(const QByteArray &png) {
    // Decoded just to check the bytes and learn the size; the PDF receives the original PNG bytes.
    // A failure here is thrown to print(), which shows it as a message.
    const QImage image = QImage::fromData(png, "PNG");
    if (image.isNull() || image.width() <= 0 || image.height() <= 0)
        throw std::runtime_error("the card picture could not be read");
    const QRectF box = qrPdfPlacement(image.width(), image.height());
    pdf::Document doc;
    doc.title = QStringLiteral("Store QR");
    pdf::Page page;
    page.width = kA4Width;
    page.height = kA4Height;
    page.elements.push_back(pdf::Picture{png, {box.x(), box.y(), box.width(), box.height()}});
    doc.pages.push_back(std::move(page));
    return pdf::writePdf(doc);
}

std::optional<QString> coverUrlOf(const ApiResponse &reply) {
    // Each level is checked before the next is read, so a reply of an unexpected shape counts as
    // having no cover instead of raising an error.
    if (!reply.data || !reply.data->is_object()) return std::nullopt;
    const Json &account = json_util::get(*reply.data, "account");
    if (!account.is_object()) return std::nullopt;
    const std::optional<std::string> text = json_util::asText(json_util::get(account, "cover_image_url"));
    if (!text) return std::nullopt;
    const QString trimmed = QString::fromStdString(*text).trimmed();
    if (trimmed.isEmpty()) return std::nullopt;
    return trimmed;
}

bool isFetchableCover(const QString &url) {
    // Strict parsing refuses malformed text instead of repairing it. A relative path such as
    // "images/a.png" parses but has no scheme, so it fails the test below.
    const QUrl address(url, QUrl::StrictMode);
    const QString scheme = address.scheme().toLower();
    return address.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")) &&
           !address.host().isEmpty();
}

// Renders the widget into an image of its own instead of grabbing the screen, so parts scrolled
// out of view are included. At ratio 3 a card 420 wide gives a picture 1260 pixels wide.
std::optional<QByteArray> captureCardPng(QWidget *card, double ratio) {
    if (!card || card->width() <= 0 || card->height() <= 0 || !(ratio > 0)) return std::nullopt;
    const QSize pixels(int(std::lround(card->width() * ratio)), int(std::lround(card->height() * ratio)));
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    // QImage is null when a side has rounded to zero or the memory could not be had.
    if (image.isNull()) return std::nullopt;
    // Must come before render(): with the ratio set, the painter works in logical pixels and the
    // card fills the image. Without it the card would cover just the top-left part at one pixel
    // per unit.
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    // DrawChildren brings in the QrView, which is a child widget, and leaving out the window
    // background keeps the corners outside the rounded shape transparent.
    card->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG") || bytes.isEmpty()) return std::nullopt;
    return bytes;
}

// The module matrix of one code, painted on a square canvas.
class QrPainter {
public:
    explicit QrPainter(std::shared_ptr<const pdf::QrMatrix> qrImage) : qrImage_(std::move(qrImage)) {}

    void paint(QPainter &p, const QSizeF &size) const {
        // The whole square has to be filled here, since QrView declares itself opaque and Qt
        // therefore does not clear it first. With no matrix it stays plain white.
        p.fillRect(QRectF(QPointF(0, 0), size), Qt::white);
        if (!qrImage_) return;
        for (const QRectF &r : moduleRects(*qrImage_, size.width())) p.fillRect(r, Qt::black);
    }
    // Another matrix object is another picture, even with the same modules.
    bool shouldRepaint(const QrPainter &old) const { return old.qrImage_ != qrImage_; }

private:
    std::shared_ptr<const pdf::QrMatrix> qrImage_;
};

// The code as a child widget of fixed size. It keeps the text together with the matrix made from
// it, so that painting does not encode again.
class QrView : public QWidget {
public:
    QrView(int size, QWidget *parent) : QWidget(parent), painter_(nullptr) {
        setObjectName(QStringLiteral("storeQrCode"));
        setFixedSize(size, size);
        setAttribute(Qt::WA_OpaquePaintEvent);
    }
    void setData(const QString &data) {
        data_ = data;
        QrPainter next(std::make_shared<const pdf::QrMatrix>(qrMatrix(data)));
        // Compared before the new painter replaces the old one. Each call encodes into a fresh
        // matrix object, so a repaint is scheduled even when the text is the same.
        const bool repaint = next.shouldRepaint(painter_);
        painter_ = std::move(next);
        if (repaint) update();
    }
    const QString &data() const { return data_; }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        painter_.paint(p, QSizeF(size()));
    }

private:
    QString data_;
    QrPainter painter_;
};

// The card: every measure comes from the width, so its height follows the texts.
class StoreQrCard : public QWidget {
public:
    // Public because QrColumn rounds its shadow by the same radius.
    static constexpr int kRadius = 14;
    static constexpr int kBodyInset = 16;

    explicit StoreQrCard(QWidget *parent) : QWidget(parent) {
        setObjectName(QStringLiteral("storeQrCard"));
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        // Needed together with hasHeightForWidth(): layouts then ask for the height at the width
        // they grant, and the Fixed vertical policy keeps them from stretching the card beyond it.
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
        setAttribute(Qt::WA_TranslucentBackground);
        code_ = new QrView(kCode, this);
        spin_.setInterval(60);
        connect(&spin_, &QTimer::timeout, this, [this] {
            // Twelve steps of 30 degrees at 60 ms each make one turn in 720 ms. The angle stays in
            // 0 to 330.
            angle_ = (angle_ + 30) % 360;
            update(bandRect().toRect());
        });
        icon_ = QPixmap(QStringLiteral(":/assets/app_icon.png"));
    }

    void setInputs(const CardInputs &in, const QPixmap &cover) {
        // Compared before in_ is replaced. Of the inputs, measure() reads just these three texts,
        // so the others cannot change the height; an input added to measure() has to be added here
        // too, or the layout keeps the old height.
        const bool resize = in.storeName != in_.storeName || in.tagline != in_.tagline ||
                            in.websiteUrl != in_.websiteUrl;
        in_ = in;
        cover_ = cover;
        code_->setData(in.qrData);
        // The check matters because start() on a running timer restarts its interval, and
        // rebuild() may call this often during a load.
        if (in.coverLoading && !spin_.isActive()) spin_.start();
        if (!in.coverLoading) spin_.stop();
        if (resize) updateGeometry();
        placeCode();
        update();
    }
    const CardInputs &inputs() const { return in_; }
    const QPixmap &cover() const { return cover_; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override { return int(std::ceil(measure(w).height)); }
    QSize sizeHint() const override { return {kColumnWidth, heightForWidth(kColumnWidth)}; }
    // The narrowest width leaves room for the tile and both insets: 196 + 32 = 228.
    QSize minimumSizeHint() const override { return {kTile + 2 * kBodyInset, heightForWidth(kTile + 2 * kBodyInset)}; }

protected:
    // The code is a separate widget and not part of paintEvent(), so it has to be moved whenever
    // the width changes.
    void resizeEvent(QResizeEvent *) override { placeCode(); }
    // No ticks are spent on a hidden card; showEvent() starts the timer again if the cover is
    // still loading.
    void hideEvent(QHideEvent *) override { spin_.stop(); }
    void showEvent(QShowEvent *) override {
        if (in_.coverLoading) spin_.start();
    }

    // Paints from back to front: band, badge, lifted tile, pill, texts, footer and border. It
    // takes its positions from the same measure() that heightForWidth() uses, so drawing and
    // height agree. Qt paints the QrView child afterwards, on top of the tile.
    void paintEvent(QPaintEvent *) override {
        const auto c = AppTheme::light().colors();
        const Measure m = measure(width());
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        const QRectF card(0, 0, width(), height());
        QPainterPath shape;
        // The half pixel inset centres the one pixel border on the edge pixels, so the stroke is
        // not cut off by the widget's bounds.
        shape.addRoundedRect(card.adjusted(0.5, 0.5, -0.5, -0.5), kRadius, kRadius);
        p.fillPath(shape, Qt::white);
        p.save();
        // Gives the square corners of the band and of the footer the card's rounding.
        p.setClipPath(shape);

        // The band: the fill, the cover, the spinner, the overlay, the badge.
        const QRectF band = bandRect();
        p.fillRect(band, QColor(0x0F, 0x2C, 0x4C));
        if (!cover_.isNull()) {
            // Fills the band, cut at its centre.
            const QSizeF fitted = QSizeF(cover_.size()).scaled(band.size(), Qt::KeepAspectRatioByExpanding);
            const QRectF target(band.center().x() - fitted.width() / 2, band.center().y() - fitted.height() / 2,
                                fitted.width(), fitted.height());
            p.drawPixmap(target, cover_, QRectF(cover_.rect()));
        }
        if (in_.coverLoading) {
            const QRectF ring(band.center().x() - 11, band.center().y() - 11, 22, 22);
            p.setPen(QPen(Qt::white, 2.4, Qt::SolidLine, Qt::RoundCap));
            p.setBrush(Qt::NoBrush);
            // Qt counts arcs in sixteenths of a degree, counter-clockwise when positive. The
            // negated start makes the three-quarter ring turn clockwise, and the inset of 1.2,
            // half the pen width, keeps the stroke inside the 22 pixel box.
            p.drawArc(ring.adjusted(1.2, 1.2, -1.2, -1.2), -angle_ * 16, 270 * 16);
        }
        // An alpha of 71 out of 255 darkens what lies in the band so far, the spinner included.
        // The badge is painted afterwards and keeps its full brightness.
        p.fillRect(band, QColor(0, 0, 0, int(std::lround(0.28 * 255))));
        paintBadge(p, c);

        // The body, lifted into the band.
        const double w = width();
        const QRectF tile((w - kTile) / 2.0, m.tileTop, kTile, kTile);
        // Six faint layers, largest first, add up to a shadow that darkens toward the tile. The
        // outermost reaches 4.2 to each side, 1.8 up and 6.6 down, so the light seems to come from
        // above. The loop also leaves the pen off, on which the tile and the pill below rely.
        for (int i = 6; i >= 1; --i) {
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(0, 0, 0, 7));
            p.drawRoundedRect(tile.adjusted(-i * 0.7, -i * 0.3, i * 0.7, i * 1.1), 18 + i * 0.6, 18 + i * 0.6);
        }
        p.setBrush(Qt::white);
        p.drawRoundedRect(tile, 18, 18);

        p.setFont(pillFont());
        const QFontMetricsF pillMetrics(pillFont());
        // Twelve pixels of padding on each side of the text.
        const double pillW = pillMetrics.horizontalAdvance(kOnlineStore) + 24;
        const QRectF pill((w - pillW) / 2.0, m.pillTop, pillW, m.pillHeight);
        p.setBrush(c.secondary);
        p.drawRoundedRect(pill, pill.height() / 2, pill.height() / 2);
        p.setPen(Qt::white);
        p.drawText(pill, Qt::AlignCenter, kOnlineStore);

        // Only x and width are used. The width has to match the inner width in measure(),
        // otherwise a text could wrap into more lines than its measured height allows.
        const QRectF textBox(kBodyInset, 0, w - 2 * kBodyInset, 0);
        p.setPen(c.onSurface);
        p.setFont(nameFont());
        p.drawText(QRectF(textBox.x(), m.nameTop, textBox.width(), m.nameHeight),
                   Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, in_.storeName);
        p.setPen(c.onSurface.lighter(115));
        p.setFont(taglineFont());
        p.drawText(QRectF(textBox.x(), m.taglineTop, textBox.width(), m.taglineHeight),
                   Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, in_.tagline);
        p.setPen(c.onSurfaceMuted);
        p.setFont(noteFont());
        p.drawText(QRectF(textBox.x(), m.noteTop, textBox.width(), m.noteHeight),
                   Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, kNotPayment);

        // The footer.
        const QRectF footer(0, m.footerTop, w, m.height - m.footerTop);
        p.fillRect(footer, c.background);
        p.setPen(QPen(c.divider, 1));
        p.drawLine(QPointF(0, m.footerTop + 0.5), QPointF(w, m.footerTop + 0.5));
        p.setPen(c.onSurfaceMuted);
        p.setFont(footerFont());
        p.drawText(footer.adjusted(kBodyInset, kFooterPad, -kBodyInset, -kFooterPad),
                   Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextWordWrap, kCopyright + QLatin1Char('\n') + in_.websiteUrl);
        // The clip is dropped before the border is drawn, because it would cut away the outer half
        // of the stroke.
        p.restore();

        p.setPen(QPen(c.divider, 1));
        p.setBrush(Qt::NoBrush);
        p.drawPath(shape);
    }

private:
    static constexpr int kFooterPad = 10;

    // Vertical positions and heights in logical pixels, counted from the top of the card; each
    // position builds on the part above it.
    struct Measure {
        double tileTop, pillTop, pillHeight, nameTop, nameHeight, taglineTop, taglineHeight, noteTop, noteHeight,
            footerTop, height;
    };

    static QFont font(int px, QFont::Weight weight) {
        QFont f = AppTheme::light().font(AppTheme::TextRole::body);
        // Sized in pixels and not points, so the text keeps its proportion to the card's other
        // pixel measures whatever the screen's DPI.
        f.setPixelSize(px);
        f.setWeight(weight);
        return f;
    }
    static QFont pillFont() { return font(11, QFont::Bold); }
    static QFont nameFont() { return font(22, QFont::ExtraBold); }
    static QFont taglineFont() { return font(13, QFont::Bold); }
    static QFont noteFont() { return font(11, QFont::Normal); }
    static QFont footerFont() { return font(11, QFont::Normal); }
    static QFont badgeFont() { return font(13, QFont::Bold); }

    static double textHeight(const QFont &f, const QString &text, double width) {
        const QFontMetricsF fm(f);
        // An empty text still takes one line, so the parts below it do not move up.
        if (text.isEmpty()) return fm.height();
        // The huge height leaves the width as the only limit, so the result is the full wrapped
        // height. The wrap flag must match the one used when the text is drawn.
        return fm.boundingRect(QRectF(0, 0, width, 1e6), Qt::AlignHCenter | Qt::TextWordWrap, text).height();
    }

    // Stacks the parts from top to bottom for a given width. The tile starts at 150 - 48 = 102 and
    // the pill at 102 + 196 + 10 = 308; from there on the positions depend on font and wrapping.
    // The width is a parameter, so layouts can ask about widths the card does not have yet.
    Measure measure(int width) const {
        Measure m{};
        // At least 1, so that a very narrow width does not give the wrapping a zero or negative
        // box.
        const double inner = std::max(1, width - 2 * kBodyInset);
        m.tileTop = kBandHeight - kBodyLift;
        m.pillTop = m.tileTop + kTile + 10;
        m.pillHeight = std::ceil(QFontMetricsF(pillFont()).height()) + 8;
        m.nameTop = m.pillTop + m.pillHeight + 8;
        m.nameHeight = textHeight(nameFont(), in_.storeName, inner);
        m.taglineTop = m.nameTop + m.nameHeight + 8;
        m.taglineHeight = textHeight(taglineFont(), in_.tagline, inner);
        m.noteTop = m.taglineTop + m.taglineHeight + 6;
        m.noteHeight = textHeight(noteFont(), kNotPayment, inner);
        // The empty space that makes up for the lift, then the body's own bottom inset.
        m.footerTop = std::ceil(m.noteTop + m.noteHeight + kBodyLift + kBodyInset);
        const double footerText = textHeight(footerFont(), kCopyright + QLatin1Char('\n') + in_.websiteUrl,
                                             std::max(1, width - 2 * kBodyInset));
        m.height = std::ceil(m.footerTop + 2 * kFooterPad + footerText);
        return m;
    }

    QRectF bandRect() const { return {0, 0, double(width()), double(kBandHeight)}; }

    // Centres the code on the tile that paintEvent() draws, so both must use the same constants.
    // At width 420 the left edge is 112 + 10 = 122 and the top 102 + 10 = 112. Widgets sit on
    // whole pixels, hence the integer division; at an odd width the code is half a pixel left of
    // the tile's centre.
    void placeCode() {
        const int left = (width() - kTile) / 2 + (kTile - kCode) / 2;
        const int top = kBandHeight - kBodyLift + (kTile - kCode) / 2;
        code_->move(left, top);
    }

    void paintBadge(QPainter &p, const AppTheme::Colors &c) {
        const QFontMetricsF fm(badgeFont());
        const double h = 30;
        // Left inset, icon, gap, text and right inset, in this order.
        const double w = 4 + 22 + 7 + fm.horizontalAdvance(in_.brandName) + 12;
        const QRectF pill(12, 12, w, h);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawRoundedRect(pill, h / 2, h / 2);
        const QRectF icon(pill.x() + 4, pill.y() + 4, 22, 22);
        if (!icon_.isNull()) {
            p.save();
            QPainterPath circle;
            circle.addEllipse(icon);
            // Intersecting keeps the card's own clip in force while the icon is cut to a circle;
            // the restore below brings that clip back for the text.
            p.setClipPath(circle, Qt::IntersectClip);
            p.drawPixmap(icon, icon_, QRectF(icon_.rect()));
            p.restore();
        } else {
            // The 18 pixel glyph sits in the 22 pixel icon box with 2 pixels on each side.
            const QPixmap glyph = line_icons::pixmap(QStringLiteral("storefront"), c.primary, 18, p.device()->devicePixelRatioF());
            p.drawPixmap(QPointF(icon.x() + 2, icon.y() + 2), glyph);
        }
        p.setPen(c.onSurface);
        p.setFont(badgeFont());
        p.drawText(QRectF(icon.right() + 7, pill.y(), w, h), Qt::AlignLeft | Qt::AlignVCenter, in_.brandName);
    }

    CardInputs in_;
    QPixmap cover_;
    QPixmap icon_;
    QrView *code_ = nullptr;
    QTimer spin_;
    int angle_ = 0;
};

} // namespace store_qr_detail

using namespace store_qr_detail;

namespace {

// The scrolled column; it paints the card's soft shadow around it, so the card itself,
// and the picture made of it, stays exactly the card.
class QrColumn : public QWidget {
public:
    explicit QrColumn(QWidget *parent) : QWidget(parent) {}
    // Guarded, so that it turns null and no shadow is drawn once the card is destroyed.
    QPointer<QWidget> card;

protected:
    void paintEvent(QPaintEvent *) override {
        if (!card) return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        // The card's geometry is relative to its parent, the inner column widget, and has to be
        // mapped into this widget before it can be painted around.
        const QRectF r = QRectF(card->geometry().translated(card->parentWidget()->mapTo(this, QPoint(0, 0))));
        for (int i = 8; i >= 1; --i) {
            p.setBrush(QColor(16, 32, 48, 5));
            // The shift of 3 makes the shadow fall downward: the outermost layer reaches 8 to each
            // side, 5 up and 11 down.
            p.drawRoundedRect(r.adjusted(-i, -i + 3, i, i + 3), StoreQrCard::kRadius + i, StoreQrCard::kRadius + i);
        }
    }
};

QToolButton *iconButton(const QString &name, const QString &icon, const QString &tip, const QColor &colour,
                        QWidget *parent) {
    auto *b = new QToolButton(parent);
    b->setObjectName(name);
    b->setIcon(line_icons::icon(icon, colour, 20));
    b->setIconSize(QSize(20, 20));
    b->setToolTip(tip);
    // The button shows just an icon, so screen readers need the tip as its name.
    b->setAccessibleName(tip);
    b->setFixedSize(36, 36);
    b->setAutoRaise(true);
    b->setFocusPolicy(Qt::StrongFocus);
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

} // namespace

// Builds the widgets first, since rebuild() uses the card, link, buttons and progress line without
// checking for null. The cover load starts last, for it calls rebuild() itself before its first
// wait.
StoreQrPage::StoreQrPage(int64_t storeId, QWidget *parent) : QWidget(parent), storeId_(storeId) {
    setObjectName(QString::fromLatin1(kPageKey));
    // A lambda, because a plain pointer to the function would lose the default ratio.
    capture_ = [](QWidget *card) { return store_qr_detail::captureCardPng(card); };
    const auto c = AppTheme::light().colors();

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    // The title row.
    auto *bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("storeQrTitleBar"));
    bar->setAttribute(Qt::WA_StyledBackground);
    bar->setStyleSheet(QStringLiteral("#storeQrTitleBar { background: %1; border-bottom: 1px solid %2; }")
                           .arg(AppTheme::hex(c.surface), AppTheme::hex(c.divider)));
    bar->setFixedHeight(AppTheme::Size::appBar);
    auto *barLine = new QHBoxLayout(bar);
    barLine->setContentsMargins(AppTheme::Spacing::xl, 0, AppTheme::Spacing::lg, 0);
    barLine->setSpacing(AppTheme::Spacing::sm);
    auto *qrIcon = new QLabel(bar);
    qrIcon->setPixmap(line_icons::pixmap(QStringLiteral("qr"), c.primary, 22, devicePixelRatioF()));
    auto *title = new QLabel(kTitle, bar);
    title->setObjectName(QStringLiteral("storeQrTitle"));
    AppTheme::setTextRole(title, AppTheme::TextRole::title);
    barLine->addWidget(qrIcon);
    barLine->addWidget(title);
    barLine->addStretch(1);
    refresh_ = iconButton(QStringLiteral("storeQrRefresh"), QStringLiteral("refresh"), kRefreshTip, c.primary, bar);
    barLine->addWidget(refresh_);
    outer->addWidget(bar);

    // The centred column, at most 420 wide, scrolling.
    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("storeQrScroll"));
    // Lets the column follow the width of the viewport; with the horizontal scroll bar off, wider
    // content could not be reached.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *host = new QrColumn(scroll);
    host->setObjectName(QStringLiteral("storeQrBody"));
    auto *centre = new QHBoxLayout(host);
    centre->setContentsMargins(AppTheme::Spacing::xl, AppTheme::Spacing::xl, AppTheme::Spacing::xl,
                               AppTheme::Spacing::xl);
    auto *columnWidget = new QWidget(host);
    columnWidget->setMaximumWidth(kColumnWidth);
    columnWidget->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    centre->addStretch(1);
    // The large factor gives the column nearly all the width until it reaches its maximum; the two
    // stretches then share the rest equally and keep it centred.
    centre->addWidget(columnWidget, 1000);
    centre->addStretch(1);
    auto *column = new QVBoxLayout(columnWidget);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(AppTheme::Spacing::md);

    card_ = new StoreQrCard(columnWidget);
    host->card = card_;
    column->addWidget(card_);

    auto *linkBox = new QFrame(columnWidget);
    linkBox->setObjectName(QStringLiteral("storeQrLinkBox"));
    linkBox->setStyleSheet(QStringLiteral("#storeQrLinkBox { background: %1; border: 1px solid %2; border-radius: 10px; }")
                               .arg(AppTheme::hex(c.surfaceVariant), AppTheme::hex(c.divider)));
    auto *linkLine = new QHBoxLayout(linkBox);
    linkLine->setContentsMargins(AppTheme::Spacing::md, 4, 4, 4);
    linkLine->setSpacing(AppTheme::Spacing::sm);
    link_ = new QLabel(linkBox);
    // Keeps the label from reading the address as rich text.
    link_->setTextFormat(Qt::PlainText);
    link_->setObjectName(QStringLiteral("storeQrLink"));
    link_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    link_->setFocusPolicy(Qt::NoFocus);
    // The width of the address is ignored by the layout, so a long one cannot widen the column.
    link_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    AppTheme::setTextRole(link_, AppTheme::TextRole::caption);
    copy_ = iconButton(QStringLiteral("storeQrCopy"), QStringLiteral("copy"), kCopyTip, c.primary, linkBox);
    linkLine->addWidget(link_, 1);
    linkLine->addWidget(copy_);
    column->addWidget(linkBox);

    auto *actions = new QHBoxLayout;
    actions->setSpacing(10);
    download_ = new QPushButton(line_icons::icon(QStringLiteral("download"), c.primary, 18), kDownload, columnWidget);
    download_->setObjectName(QStringLiteral("storeQrDownload"));
    AppTheme::setButtonKind(download_, AppTheme::ButtonKind::outlined);
    print_ = new QPushButton(line_icons::icon(QStringLiteral("print"), c.onPrimary, 18), kPrint, columnWidget);
    print_->setObjectName(QStringLiteral("storeQrPrint"));
    AppTheme::setButtonKind(print_, AppTheme::ButtonKind::filled);
    for (QPushButton *b : {download_, print_}) {
        b->setAutoDefault(false);
        b->setFocusPolicy(Qt::StrongFocus);
        b->setCursor(Qt::PointingHandCursor);
        b->setMinimumHeight(AppTheme::Size::control);
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        actions->addWidget(b, 1);
    }
    column->addLayout(actions);
    progress_ = new ProgressLine(columnWidget);
    progress_->setObjectName(QStringLiteral("storeQrProgress"));
    progress_->setFixedHeight(2);
    progress_->hide();
    column->addWidget(progress_);
    column->addStretch(1);
    scroll->setWidget(host);
    outer->addWidget(scroll, 1);

    // Reading order: refresh, copy, download, print; Enter presses the focused one as Space does.
    focus_keys::install();
    setTabOrder(refresh_, copy_);
    setTabOrder(copy_, download_);
    setTabOrder(download_, print_);

    QPointer<StoreQrPage> self(this);
    connect(refresh_, &QToolButton::clicked, this, [self] {
        // loadCover() does not check for a running load itself, so it is done here. download() and
        // print() test busy_ on their own.
        if (self && !self->coverLoading_) async::detached(self->loadCover());
    });
    connect(copy_, &QToolButton::clicked, this, [self] {
        if (self) self->copyLink();
    });
    connect(download_, &QPushButton::clicked, this, [self] {
        if (self) async::detached(self->download());
    });
    connect(print_, &QPushButton::clicked, this, [self] {
        if (self) async::detached(self->print());
    });

    rebuild();
    async::detached(loadCover());
}

StoreQrPage::~StoreQrPage() = default;

void StoreQrPage::setStoreId(int64_t storeId) {
    if (storeId == storeId_) return;
    // Set before both calls, as rebuild() derives the address from it and loadCover() copies it
    // for its request. The new address is shown without waiting for the network.
    storeId_ = storeId;
    rebuild();
    async::detached(loadCover());
}

// The session picks the store out of the account's list. Without the controllers or a match, the
// id is used, as in "Store #12".
QString StoreQrPage::storeName() const {
    const AppControllers c = AppControllers::of(this);
    if (c.auth && c.session)
        if (const std::optional<SellerStore> store = c.session->storeOf(c.auth->stores()))
            return QString::fromStdString(store->displayName());
    return QStringLiteral("Store #%1").arg(storeId_);
}

// The one source of the address for the code, the link text and the clipboard, so the three agree.
QString StoreQrPage::storeUrl() const {
    return QString::fromStdString(
        website_address::join(website_address::baseOriginFor(this), website_address::storePagePath(storeId_)));
}

QString StoreQrPage::downloadName() const { return store_qr_detail::downloadName(storeName(), storeId_); }

QWidget *StoreQrPage::card() const { return card_; }

QPixmap StoreQrPage::coverPicture() const { return card_ ? card_->cover() : QPixmap(); }

void StoreQrPage::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // The store's name may have changed in the account's list meanwhile.
    rebuild();
}

// Pushes the whole state of the page to its widgets. It changes no state itself, so it can be
// called again at will, and has to be called after each change of coverLoading_, busy_, coverUrl_
// or the picture.
void StoreQrPage::rebuild() {
    CardInputs in;
    in.storeName = storeName();
    in.qrData = storeUrl();
    in.coverUrl = coverUrl_;
    in.coverLoading = coverLoading_;
    in.websiteUrl = QString::fromStdString(website_address::join(website_address::baseOriginFor(this), ""));
    if (in.websiteUrl.endsWith(QLatin1Char('/'))) in.websiteUrl.chop(1);
    // A picture is shown only if it was fetched for the present address. After the address
    // changes, the old picture disappears at once and the plain band stays until the new one
    // arrives.
    const bool pictureShown = coverUrl_ && *coverUrl_ == pictureUrl_;
    card_->setInputs(in, pictureShown ? picture_ : QPixmap());
    link_->setText(in.qrData);
    link_->setToolTip(plain_text::toolTip(in.qrData));
    refresh_->setEnabled(!coverLoading_);
    download_->setEnabled(!busy_);
    print_->setEnabled(!busy_);
    progress_->setVisible(busy_);
}

void StoreQrPage::toast(const QString &text) {
    // A hidden page shows no message, such as when a save ends after the user has moved elsewhere.
    if (!isVisible()) return;
    showAppSnackBar(this, text.toStdString());
}

// Asks the dashboard for the cover's address and starts a separate task for the picture. The
// loading flag is cleared on each path that still has a page, otherwise the spinner would go on
// and the refresh button would stay disabled.
QCoro::Task<void> StoreQrPage::loadCover() {
    QPointer<StoreQrPage> self(this);
    const int64_t storeId = storeId_;
    coverLoading_ = true;
    rebuild();
    const AppControllers controllers = AppControllers::of(this);
    // Without a connectivity service the request is tried as if online. When offline or without an
    // account, the earlier cover is kept.
    const bool online = controllers.connectivity ? controllers.connectivity->isOnline() : true;
    if (!online || !controllers.auth) {
        coverLoading_ = false;
        rebuild();
        co_return;
    }
    std::optional<QString> url;
    try {
        // A named local lives in the coroutine's frame and so outlasts the wait below.
        DesktopStoreApi api(controllers.auth->api());
        const ApiResponse reply = co_await api.dashboard(storeId);
        url = coverUrlOf(reply);
    } catch (...) {
        // The cover stays as it was.
        if (!self) co_return;
        self->coverLoading_ = false;
        self->rebuild();
        co_return;
    }
    // The page may have been destroyed during the wait, so from here on members are reached
    // through self and only after this check.
    if (!self) co_return;
    // An answer without a cover address clears the cover, whereas an exception above leaves it as
    // it was.
    self->coverUrl_ = url;
    self->coverLoading_ = false;
    self->rebuild();
    // The picture is fetched only when the address differs from the one the held picture belongs
    // to.
    if (url && *url != self->pictureUrl_) async::detached(self->loadCoverPicture(*url));
}

// The address is taken by value: nobody waits for this task, and a reference would dangle once the
// caller's local is gone.
QCoro::Task<void> StoreQrPage::loadCoverPicture(QString url) {
    QPointer<StoreQrPage> self(this);
    QPointer<AuthController> auth = AppControllers::of(this).auth;
    QPixmap picture;
    // Only a web address is fetched: Qt's loaders would also read local files and
    // resources, which a server's text must never put on the card.
    if (auth && isFetchableCover(url)) {
        try {
            const ApiClient::RawReply reply = co_await auth->api().fetchBytes(url.toStdString());
            // Other statuses leave the picture null, as do bytes that cannot be decoded, so an
            // error page is not taken for a cover.
            if (reply.status >= 200 && reply.status < 300) picture.loadFromData(reply.body);
        } catch (...) {
            picture = QPixmap();
        }
    }
    if (!self) co_return;
    // Address and picture are stored together, with no wait between them, because rebuild()
    // compares this address to decide whether the picture may be shown.
    self->pictureUrl_ = url;
    self->picture_ = picture;
    self->rebuild();
}

std::optional<QByteArray> StoreQrPage::captureCardPng() {
    if (!capture_) return std::nullopt;
    return capture_(card_);
}

// Captures the card, places it in a PDF and waits for the print dialog. Failures are collected and
// reported at the end, where the flag is also cleared, so that both happen after the check that
// the page still exists.
QCoro::Task<void> StoreQrPage::print() {
    if (busy_) co_return;
    QPointer<StoreQrPage> self(this);
    // Set before the first wait, so a second click on either button finds it and returns. The
    // progress line it shows lies outside the card and does not get into the picture.
    busy_ = true;
    rebuild();
    const QString job = jobName(storeName(), storeId_);
    std::optional<QString> failure;
    try {
        const std::optional<QByteArray> png = captureCardPng();
        if (!png) {
            // Still before any wait, so the page can be used directly. The flow goes on to the end
            // and clears the busy flag.
            toast(kNoPrintImage);
        } else {
            const QByteArray pdf = buildQrPdf(*png);
            // The document carries its own margins: the paper is the bare A4 sheet.
            const platform::PrintPageFormat a4{kA4Width, kA4Height, 0, 0, 0, 0};
            const std::shared_ptr<platform::PrintService> service = platform::Registry::printService();
            QCoro::Task<bool> printing = service->printWithDialog(pdf, job, a4, QPointer<QWidget>(this));
            // The result is not read: just an exception leads to a message.
            co_await std::move(printing);
        }
    } catch (const std::exception &e) {
        // Only recorded here, since the page may already be gone when an exception arrives from
        // the wait.
        failure = QString::fromUtf8(e.what());
    } catch (...) {
        failure = QStringLiteral("unknown error");
    }
    if (!self) co_return;
    if (failure) self->toast(kPrintFailed + *failure);
    self->busy_ = false;
    self->rebuild();
}

QCoro::Task<void> StoreQrPage::download() {
    if (busy_) co_return;
    QPointer<StoreQrPage> self(this);
    busy_ = true;
    rebuild();
    const QString suggested = downloadName();
    std::optional<QString> failure;
    bool saved = false;
    try {
        // Captured before the dialog opens, so the file shows the card as it was at the click,
        // whatever changes while the user picks a path.
        const std::optional<QByteArray> png = captureCardPng();
        if (!png) {
            toast(kNoSaveImage);
        } else {
            const std::shared_ptr<platform::FileDialogs> dialogs = platform::fileDialogs();
            // A named request: a braced temporary inside a co_await expression is destroyed
            // twice by GCC 12.
            platform::SaveFileRequest request{kSaveTitle, suggested, kPngFilter, kPngExtension};
            QCoro::Task<std::optional<QString>> asking = dialogs->saveFile(this, std::move(request));
            const std::optional<QString> path = co_await std::move(asking);
            // Without a path nothing is written, and with neither failure nor saved set no message
            // appears.
            if (path) {
                QString why;
                // A failed write is turned into an exception, so it takes the same route to the
                // user as other errors. The reason is replaced by a general text when none was
                // given.
                if (!platform::replaceFileAtomically(*path, *png, {}, &why))
                    throw std::runtime_error((why.isEmpty() ? QStringLiteral("the file could not be written") : why)
                                                 .toStdString());
                saved = true;
            }
        }
    } catch (const std::exception &e) {
        failure = QString::fromUtf8(e.what());
    } catch (...) {
        failure = QStringLiteral("unknown error");
    }
    if (!self) co_return;
    if (failure) self->toast(kDownloadFailed + *failure);
    else if (saved) self->toast(kSaved);
    // Cleared for success, failure and a dismissed dialog alike; an early return added above would
    // leave both buttons disabled.
    self->busy_ = false;
    self->rebuild();
}

void StoreQrPage::copyLink() {
    // The address is computed anew instead of being read from the label.
    platform::clipboard()->setText(storeUrl());
    toast(kCopied);
}
