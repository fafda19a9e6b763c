/*
 * Renders the bars' pictures and fits the label's text. An SVG is drawn into a transparent pixmap
 * and then flooded with one colour through its own coverage; the icon builder repeats that at two
 * pixel ratios for the normal and the disabled state. The label keeps the full text apart from the
 * shown one, so a resize or a new text cuts afresh from the full text.
 */
#include "features/shell/shell_parts.h"
#include "core/utils/plain_text.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QSvgRenderer>

namespace shell_icons {

QPixmap pixmap(const QString &name, const QColor &colour, int size, qreal devicePixelRatio) {
    // The buffer counts device pixels while the painter works in logical ones: size 20 at ratio 2
    // gives 40 x 40 pixels, still drawn as 0 to 20.
    QPixmap pm(QSize(size, size) * devicePixelRatio);
    pm.setDevicePixelRatio(devicePixelRatio);
    pm.fill(Qt::transparent);
    QSvgRenderer svg(QStringLiteral(":/assets/icons/") + name + QStringLiteral(".svg"));
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    svg.render(&p, QRectF(0, 0, size, size));
    // The drawings are black on transparent; the colour keeps their coverage.
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    p.fillRect(QRectF(0, 0, size, size), colour);
    p.end();
    return pm;
}

QIcon icon(const QString &name, const QColor &colour, int size) {
    QIcon out;
    for (qreal dpr : {1.0, 2.0}) out.addPixmap(pixmap(name, colour, size, dpr));
    // Disabled: the same drawing, fainter.
    QColor faint = colour;
    // Scales the colour's own alpha: an opaque colour ends at 0.55, a half transparent one at
    // about 0.275.
    faint.setAlphaF(colour.alphaF() * 0.55);
    for (qreal dpr : {1.0, 2.0}) out.addPixmap(pixmap(name, faint, size, dpr), QIcon::Disabled);
    return out;
}

QPixmap appIcon(int size, qreal devicePixelRatio) {
    QPixmap pm(QSize(size, size) * devicePixelRatio);
    pm.setDevicePixelRatio(devicePixelRatio);
    pm.fill(Qt::transparent);
    const QPixmap source(QStringLiteral(":/assets/app_icon.png"));
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(0, 0, size, size), size * 0.22, size * 0.22);
    p.setClipPath(clip);
    p.drawPixmap(QRectF(0, 0, size, size), source, QRectF(source.rect()));
    p.end();
    return pm;
}

} // namespace shell_icons

ElidedLabel::ElidedLabel(QWidget *parent) : QLabel(parent) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    setTextFormat(Qt::PlainText);
}

void ElidedLabel::setFullText(const QString &text) {
    if (text == fullText_ && !text.isEmpty()) return;
    fullText_ = text;
    updateGeometry();
    refit();
}

QSize ElidedLabel::minimumSizeHint() const {
    const QFontMetrics fm(font());
    // A text narrower than one letter and the ellipsis asks only for its own width.
    return {std::min(fm.horizontalAdvance(fullText_), fm.horizontalAdvance(QStringLiteral("M…"))), fm.height()};
}

QSize ElidedLabel::sizeHint() const {
    const QFontMetrics fm(font());
    // Measured from the full text, so a label that is cut now still asks for the room to show
    // everything.
    return {fm.horizontalAdvance(fullText_) + 2, fm.height()};
}

void ElidedLabel::resizeEvent(QResizeEvent *event) {
    QLabel::resizeEvent(event);
    refit();
}

void ElidedLabel::refit() {
    const QString shown = QFontMetrics(font()).elidedText(fullText_, Qt::ElideRight, std::max(0, width()));
    QLabel::setText(shown);
    setToolTip(shown == fullText_ ? QString() : plain_text::toolTip(fullText_));
}
