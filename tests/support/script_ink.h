#pragma once
// Checks that shaped text prints as Qt draws it: every shaped piece of a laid-out page is
// found on the page rendered by poppler's pdftoppm and compared with the same text drawn
// by Qt (QPainter::drawText) into an image in the same face and size.
//
// Two numbers compare the ink of a piece, with darkness 0 (white) to 1 (black) per pixel:
// - amount: the printed ink over the reference ink;
// - placement: the share of each image's ink that lies on ink of the other, where "on"
//   allows one pixel of offset either way (a 3 x 3 neighbourhood).
// The tolerance (kInkTolerance, kPlacementTolerance) is justified where it is defined.
#include "core/pdf/pdf_display_list.h"
#include "core/pdf/pdf_shaping.h"

#include <QFile>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QRectF>
#include <QString>
#include <QTextLayout>
#include <algorithm>
#include <cmath>
#include <vector>

namespace script_ink {

// At 300 dpi a 9 pt line is 37 pixels to the em. Poppler (splash) and Qt's raster engine
// fill the same outlines with antialiasing of their own, and Qt puts glyphs on whole
// pixels where the PDF keeps fractions. Measured on ten names in ten scripts in the
// invoice, ticket, report and label (7 to 12 pt, regular and bold): the printed ink is
// 0.97 to 1.09 of Qt's (splash draws thin strokes a little darker), and at least 97.5 %
// of either image's ink lies within a pixel of the other's. Drawn without shaping (each
// character on its own: vowel signs apart with their dotted circles, conjuncts as
// consonant + virama + consonant, Urdu in isolated forms left to right), at most 88 % of
// the ink lies where the shaped text has it, and "?" shares nothing. So: the amount within
// 15 % (the darker antialiasing and a different poppler's), the placement at least 93 %
// (midway between 97.5 and 88).
inline constexpr double kInkTolerance = 0.15;
inline constexpr double kPlacementTolerance = 0.93;

struct ShapedPiece {
    QString runText;   // the whole run the piece belongs to
    QString text;      // the piece itself
    pdf::ScriptFace face = pdf::ScriptFace::Symbols;
    bool bold = false;
    double size = 0;       // points
    double x = 0;          // the piece's left end on the page, points
    double baseline = 0;   // points from the top
    QRectF ink;            // where the shaped outlines reach on the page, points
    // What else is printed near it (other runs' line boxes, rules), points: left out of
    // the comparison, so the next line's capitals do not count as the piece's ink.
    std::vector<QRectF> others;
};

// Every shaped piece of the page's text runs, in placing order.
inline std::vector<ShapedPiece> shapedPieces(const pdf::Page &page) {
    std::vector<ShapedPiece> out;
    const std::vector<const pdf::TextRun *> runs = page.textRuns();
    for (const pdf::TextRun *r : runs) {
        if (!pdf::needsShaping(r->font, r->face, r->text)) continue;
        const pdf::PiecedText pieced = pdf::pieceText(r->font, r->face, r->text, r->size, r->charSpacing);
        for (const pdf::TextPiece &p : pieced.pieces) {
            if (!p.shaped) continue;
            ShapedPiece s;
            s.runText = r->text;
            s.text = p.text;
            s.face = p.shaped->face;
            s.bold = p.shaped->bold;
            s.size = r->size;
            s.x = r->box.x + p.x;
            s.baseline = r->baseline;
            const double k = r->size / 1000.0;
            double x0 = 1e9, x1 = -1e9, y0 = 1e9, y1 = -1e9;
            for (const auto &g : p.shaped->glyphs) {
                for (const pdf::PathOp &op : g.outline->ops) {
                    const int n = op.kind == pdf::PathOp::CurveTo ? 3 : op.kind == pdf::PathOp::Close ? 0 : 1;
                    const double xs[3] = {op.x1, op.x2, op.x3}, ys[3] = {op.y1, op.y2, op.y3};
                    for (int i = 0; i < n; ++i) {
                        x0 = std::min(x0, xs[i] + g.x), x1 = std::max(x1, xs[i] + g.x);
                        y0 = std::min(y0, ys[i] + g.y), y1 = std::max(y1, ys[i] + g.y);
                    }
                }
            }
            if (x0 > x1) continue;  // spaces only
            s.ink = QRectF(s.x + x0 * k, s.baseline + y0 * k, (x1 - x0) * k, (y1 - y0) * k);
            for (const pdf::TextRun *other : runs)
                if (other != r) s.others.emplace_back(other->box.x, other->box.y, other->box.w, other->box.h);
            for (const pdf::Line *l : page.all<pdf::Line>()) {
                const double half = l->width / 2;
                s.others.push_back(QRectF(QPointF(std::min(l->x1, l->x2) - half, std::min(l->y1, l->y2) - half),
                                          QPointF(std::max(l->x1, l->x2) + half, std::max(l->y1, l->y2) + half)));
            }
            out.push_back(s);
        }
    }
    return out;
}

// The area a piece is compared in, in pixels of an image at `dpi`: its ink and 3 pixels.
inline QRect pixelArea(const ShapedPiece &p, double dpi) {
    const double k = dpi / 72.0;
    return QRect(QPoint(int(std::floor(p.ink.left() * k)) - 3, int(std::floor(p.ink.top() * k)) - 3),
                 QPoint(int(std::ceil(p.ink.right() * k)) + 3, int(std::ceil(p.ink.bottom() * k)) + 3));
}

// The piece as Qt draws it in the shipped face, in an image of `area` (page pixels at `dpi`).
// Unshaped: each character on its own, one after the other from the left, as a printer
// without shaping would set it.
inline QImage reference(const ShapedPiece &p, const QRect &area, double dpi, bool shaped = true) {
    QImage img(area.size(), QImage::Format_Grayscale8);
    img.fill(Qt::white);
    img.setDotsPerMeterX(int(std::lround(dpi / 0.0254)));
    img.setDotsPerMeterY(int(std::lround(dpi / 0.0254)));
    QPainter painter(&img);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    QFont font = pdf::script_faces::font(p.face, p.bold);
    font.setPointSizeF(p.size);  // the image's 300 dpi make points pixels as on the page
    painter.setFont(font);
    painter.setPen(Qt::black);
    const double k = dpi / 72.0;
    QPointF at(p.x * k - area.left(), p.baseline * k - area.top());
    if (shaped) {
        painter.drawText(at, p.text);
    } else {
        const QFontMetricsF metrics(font, &img);
        for (const uint c : p.text.toUcs4()) {
            const QString one = QString::fromUcs4(reinterpret_cast<const char32_t *>(&c), 1);
            painter.drawText(at, one);
            at.rx() += metrics.horizontalAdvance(one);
        }
    }
    return img;
}

struct Comparison {
    double amount = 0;         // printed ink / reference ink
    double printedOnRef = 0;   // share of the printed ink within a pixel of reference ink
    double refOnPrinted = 0;   // and the other way round
    bool ok() const {
        return std::abs(amount - 1) <= kInkTolerance && printedOnRef >= kPlacementTolerance &&
               refOnPrinted >= kPlacementTolerance;
    }
};

inline std::vector<double> darkness(const QImage &img) {
    const QImage g = img.convertToFormat(QImage::Format_Grayscale8);
    std::vector<double> out(size_t(g.width()) * size_t(g.height()));
    for (int y = 0; y < g.height(); ++y) {
        const uchar *line = g.constScanLine(y);
        for (int x = 0; x < g.width(); ++x) out[size_t(y) * g.width() + x] = 1.0 - line[x] / 255.0;
    }
    return out;
}

inline Comparison compare(const QImage &printed, const QImage &ref) {
    const int w = printed.width(), h = printed.height();
    const std::vector<double> a = darkness(printed), b = darkness(ref);
    auto dilated = [&](const std::vector<double> &v) {
        std::vector<double> out(v.size(), 0);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                double m = 0;
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        const int xx = x + dx, yy = y + dy;
                        if (xx >= 0 && yy >= 0 && xx < w && yy < h) m = std::max(m, v[size_t(yy) * w + xx]);
                    }
                out[size_t(y) * w + x] = m;
            }
        return out;
    };
    const std::vector<double> da = dilated(a), db = dilated(b);
    double sa = 0, sb = 0, aOnB = 0, bOnA = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        sa += a[i];
        sb += b[i];
        aOnB += std::min(a[i], db[i]);
        bOnA += std::min(b[i], da[i]);
    }
    Comparison c;
    c.amount = sb > 0 ? sa / sb : (sa > 0 ? 1e9 : 1);
    c.printedOnRef = sa > 0 ? aOnB / sa : 0;
    c.refOnPrinted = sb > 0 ? bOnA / sb : 0;
    return c;
}

inline QString describe(const Comparison &c) {
    return QStringLiteral("ink %1 of the reference, %2 of it on the reference's, %3 of the reference's on it")
        .arg(c.amount, 0, 'f', 3)
        .arg(c.printedOnRef, 0, 'f', 3)
        .arg(c.refOnPrinted, 0, 'f', 3);
}

// The piece on the rendered page (an image of the whole page at `dpi`) against Qt's drawing.
inline Comparison comparePiece(const QImage &page, const ShapedPiece &p, double dpi, bool shapedReference = true) {
    const QRect area = pixelArea(p, dpi);
    QImage printed(area.size(), QImage::Format_Grayscale8);
    printed.fill(Qt::white);
    {
        QPainter painter(&printed);
        painter.drawImage(QPoint(0, 0), page, area);
    }
    QImage ref = reference(p, area, dpi, shapedReference);
    {
        QPainter a(&printed), b(&ref);
        const double k = dpi / 72.0;
        for (const QRectF &o : p.others) {
            const QRectF px(o.left() * k - area.left(), o.top() * k - area.top(), o.width() * k, o.height() * k);
            const QRect cover = px.toAlignedRect();
            a.fillRect(cover, Qt::white);
            b.fillRect(cover, Qt::white);
        }
    }
    // SCRIPT_INK_DUMP names a folder for both images of every comparison, for a look.
    if (const QString dump = qEnvironmentVariable("SCRIPT_INK_DUMP"); !dump.isEmpty()) {
        static int n = 0;
        const QString stem = dump + QStringLiteral("/%1-%2").arg(++n, 3, 10, QLatin1Char('0')).arg(shapedReference ? "shaped" : "unshaped");
        printed.save(stem + "-printed.png");
        ref.save(stem + "-qt.png");
        QFile stats(dump + QStringLiteral("/comparisons.txt"));
        if (stats.open(QIODevice::Append))
            stats.write((stem + ' ' + p.text + ' ' + describe(compare(printed, ref)) + '\n').toUtf8());
    }
    return compare(printed, ref);
}


} // namespace script_ink
