/*
 * Lets the user turn and crop a photo and hands the result back as JPEG bytes. The screen loads
 * the picture upright, shows a reduced copy on a canvas, and the canvas records only quarter turns
 * and a crop frame in fractions of the turned picture. Because fractions do not depend on size,
 * Done can apply the same edit to the full picture. Done and Cancel only invoke callbacks; the
 * screen never closes itself. The editor that creates these screens sits in a replaceable slot,
 * filled with the Qt one on first use.
 */
#include "platform/image_editor.h"

#include "platform/platform_services.h"

#include <QBuffer>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QImageReader>
#include <QImageWriter>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>
#include <algorithm>
#include <cmath>

namespace platform {

// ---- The edits ------------------------------------------------------------------------

namespace image_edit {

// Auto-transform applies the orientation stored in the file, so later turns and crops start from
// the picture as it should be seen. On failure the result is null, and `error` is written only
// then.
QImage loadUpright(const QString &path, QString *error) {
    QImageReader reader(path);
    reader.setAutoTransform(true);
    QImage image = reader.read();
    if (image.isNull() && error) *error = reader.errorString();
    return image;
}

// Turns first and crops second, because the crop is in fractions of the turned picture. A 400x300
// picture with one turn becomes 300x400; the crop (0.25, 0.1, 0.5, 0.5) then spans x 75 to 225 and
// y 40 to 240, giving 150x200 pixels.
QImage apply(const QImage &upright, const Edit &edit) {
    if (upright.isNull()) return {};
    // Brings any count into 0 to 3, negative ones included: -1 % 4 is -1 in C++, and adding 4
    // makes it 3, one turn to the left.
    const int turns = ((edit.quarterTurns % 4) + 4) % 4;
    const QImage turned = turns == 0 ? upright : upright.transformed(QTransform().rotate(90.0 * turns));
    const QRectF c = edit.crop.normalized().intersected(QRectF(0, 0, 1, 1));
    const int w = turned.width(), h = turned.height();
    // The near edge stops at the last pixel and the far edge lies at least one past it, so the
    // copy is never empty. A crop wholly outside the picture intersects to a null rectangle and
    // yields the single top-left pixel.
    const int x0 = std::clamp(int(std::lround(c.left() * w)), 0, w - 1);
    const int y0 = std::clamp(int(std::lround(c.top() * h)), 0, h - 1);
    const int x1 = std::clamp(int(std::lround(c.right() * w)), x0 + 1, w);
    const int y1 = std::clamp(int(std::lround(c.bottom() * h)), y0 + 1, h);
    if (x0 == 0 && y0 == 0 && x1 == w && y1 == h) return turned;
    return turned.copy(x0, y0, x1 - x0, y1 - y0);
}

// JPEG has no transparency, so the picture is painted over white first and see-through areas come
// out white. A null picture or a failed write gives empty bytes.
QByteArray encodeJpeg(const QImage &image, int quality) {
    if (image.isNull()) return {};
    QImage flat(image.size(), QImage::Format_RGB32);
    flat.fill(Qt::white);
    {
        // The inner scope ends the painter before the image is read by the writer.
        QPainter p(&flat);
        p.drawImage(0, 0, image);
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(quality);
    if (!writer.write(flat)) return {};
    return bytes;
}

// Carries the crop along with a quarter turn of the picture, so it still frames the same content.
// Clockwise, a point (x, y) moves to (1 - y, x): the crop (0.1, 0.2, 0.3, 0.4) becomes (0.4, 0.1,
// 0.4, 0.3), and the opposite turn restores it. Only the sign of `direction` counts, and zero is
// taken as counterclockwise.
QRectF turnCrop(const QRectF &crop, int direction) {
    const QRectF c = crop.normalized();
    if (direction > 0) return QRectF(1.0 - c.bottom(), c.left(), c.height(), c.width());
    return QRectF(c.top(), 1.0 - c.right(), c.height(), c.width());
}

} // namespace image_edit

namespace {

using image_edit::Edit;

constexpr int kPreviewMax = 1600;  // the screen draws a copy no larger than this
constexpr int kMargin = 28;        // around the picture inside the canvas
constexpr int kGrip = 14;          // how close to an edge a press takes that edge
// Larger than two grips of 14, so a frame of this size keeps a 4-pixel band in the middle where a
// press moves it.
constexpr int kMinCropPx = 32;     // the smallest frame on screen

// Draws the icon at 18 and 36 pixels, so that it stays sharp on double-density screens.
QIcon turnIcon(const QColor &color, bool clockwise) {
    QIcon icon;
    for (qreal dpr : {1.0, 2.0}) {
        const int size = 18;
        QPixmap pm(QSize(size, size) * dpr);
        pm.setDevicePixelRatio(dpr);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        const qreal s = size;
        if (!clockwise) {
            // Mirrors the drawing left to right, x becoming 18 - x, so that one clockwise shape
            // serves both directions.
            p.translate(s, 0);
            p.scale(-1, 1);
        }
        // An open circle run clockwise from the upper right, the head at its end pointing
        // back into the gap at the top.
        const QPointF c(s * 0.5, s * 0.55);
        const qreal r = s * 0.31;
        p.setPen(QPen(color, s * 0.1, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        // Qt counts arc angles in sixteenths of a degree and counterclockwise, so the negative
        // span runs clockwise from 60 degrees to -210, which is the 150 degrees used for the head
        // below.
        p.drawArc(QRectF(c.x() - r, c.y() - r, 2 * r, 2 * r), 60 * 16, -270 * 16);
        const qreal end = qDegreesToRadians(150.0);
        const QPointF tip0(c.x() + r * std::cos(end), c.y() - r * std::sin(end));
        const QPointF t(std::sin(end), std::cos(end));  // the clockwise direction on screen
        // At right angles to the direction of travel; the head's two base corners lie along it,
        // 3.6 units to either side.
        const QPointF n(-t.y(), t.x());
        const QPointF tip = tip0 + t * (s * 0.22);
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawPolygon(QPolygonF({tip, tip0 - t * (s * 0.04) + n * (s * 0.2), tip0 - t * (s * 0.04) - n * (s * 0.2)}));
        // Painting has to end before the pixmap is handed to the icon.
        p.end();
        icon.addPixmap(pm);
    }
    return icon;
}

// Buttons take the application style sheet's kinds.
QPushButton *button(const QString &text, const char *kind, const QString &name, QWidget *parent) {
    auto *b = new QPushButton(text, parent);
    b->setObjectName(name);
    b->setProperty("kind", QString::fromLatin1(kind));
    b->setCursor(Qt::PointingHandCursor);
    // Inside a dialog, an auto-default button could be pressed by Enter without being the one the
    // user meant.
    b->setAutoDefault(false);
    return b;
}

// The picture with the crop frame over it.
class CropCanvas : public QWidget {
public:
    // The widget keeps `turned_`, `turns_` and `crop_` in step: whatever changes one of them
    // updates the others as needed and then calls changed().
    CropCanvas(QImage preview, QWidget *parent) : QWidget(parent), preview_(std::move(preview)) {
        setObjectName(QStringLiteral("imageEditorCanvas"));
        setFocusPolicy(Qt::StrongFocus);
        // Without tracking, moves arrive only while a button is held, and the cursor could not
        // show the grip under it.
        setMouseTracking(true);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        setMinimumSize(240, 200);
        setAccessibleName(QStringLiteral("Crop frame"));
        turned_ = preview_;
    }

    Edit edit() const { return {turns_, crop_}; }

    // Turns by one step and takes the crop along. The picture is rebuilt from the unturned preview
    // with the total count, so `turned_` always matches `turns_`; a left turn from 0 gives 3,
    // drawn as 270 degrees clockwise.
    void turn(int direction) {
        turns_ = (((turns_ + direction) % 4) + 4) % 4;
        crop_ = image_edit::turnCrop(crop_, direction);
        turned_ = turns_ == 0 ? preview_ : preview_.transformed(QTransform().rotate(90.0 * turns_));
        changed();
    }

    void reset() {
        turns_ = 0;
        crop_ = QRectF(0, 0, 1, 1);
        turned_ = preview_;
        changed();
    }

    // Where the picture is drawn, and the frame on screen.
    QRectF imageRect() const {
        if (turned_.isNull()) return {};
        // At least one pixel each way, so a canvas smaller than its margins still gives a usable
        // size. In an 856x656 canvas the room is 800x600; a 1600x800 picture fits as 800x400 at
        // (28, 128). Smaller pictures are enlarged to fit.
        const QSizeF room(std::max(1, width() - 2 * kMargin), std::max(1, height() - 2 * kMargin));
        const QSizeF fit = QSizeF(turned_.size()).scaled(room, Qt::KeepAspectRatio);
        return QRectF(QPointF((width() - fit.width()) / 2.0, (height() - fit.height()) / 2.0), fit);
    }
    // Maps the fractions onto the drawn picture: with that 800x400 picture at (28, 128), the crop
    // (0.25, 0.25, 0.5, 0.5) becomes a 400x200 frame at (228, 228).
    QRectF frameRect() const {
        const QRectF r = imageRect();
        return QRectF(r.left() + crop_.left() * r.width(), r.top() + crop_.top() * r.height(),
                      crop_.width() * r.width(), crop_.height() * r.height());
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.fillRect(rect(), palette().color(QPalette::WindowText));
        const QRectF image = imageRect();
        p.drawImage(image, turned_);
        const QRectF frame = frameRect();
        // Dim what the crop leaves out.
        QPainterPath outside;
        outside.addRect(image);
        QPainterPath inside;
        inside.addRect(frame);
        // Subtracting the frame from the picture leaves only the surrounding part, so the dimming
        // never covers what is kept.
        p.fillPath(outside.subtracted(inside), QColor(0, 0, 0, 150));
        // Thirds, the frame, its corner and edge grips.
        p.setPen(QPen(QColor(255, 255, 255, 90), 1));
        for (int i = 1; i < 3; ++i) {
            const qreal x = frame.left() + frame.width() * i / 3.0;
            const qreal y = frame.top() + frame.height() * i / 3.0;
            p.drawLine(QPointF(x, frame.top()), QPointF(x, frame.bottom()));
            p.drawLine(QPointF(frame.left(), y), QPointF(frame.right(), y));
        }
        p.setPen(QPen(Qt::white, 1.5));
        p.setBrush(Qt::NoBrush);
        p.drawRect(frame);
        p.setPen(QPen(Qt::white, 4, Qt::SolidLine, Qt::SquareCap));
        // The grip marks shrink with the frame: a third of its shorter side, at most 18. A frame
        // 30 pixels high gets marks of 10, so they do not run into each other.
        const qreal l = std::min<qreal>(18, std::min(frame.width(), frame.height()) / 3.0);
        const QPointF corners[] = {frame.topLeft(), frame.topRight(), frame.bottomRight(), frame.bottomLeft()};
        // Unit steps pointing inward, in the same order as the corners above.
        const QPointF dirs[] = {{1, 1}, {-1, 1}, {-1, -1}, {1, -1}};
        for (int i = 0; i < 4; ++i) {
            p.drawLine(corners[i], corners[i] + QPointF(dirs[i].x() * l, 0));
            p.drawLine(corners[i], corners[i] + QPointF(0, dirs[i].y() * l));
        }
        const QPointF mids[] = {{frame.center().x(), frame.top()}, {frame.center().x(), frame.bottom()}};
        for (const QPointF &m : mids) p.drawLine(m - QPointF(l / 2, 0), m + QPointF(l / 2, 0));
        const QPointF sides[] = {{frame.left(), frame.center().y()}, {frame.right(), frame.center().y()}};
        for (const QPointF &m : sides) p.drawLine(m - QPointF(0, l / 2), m + QPointF(0, l / 2));
        if (hasFocus()) {
            p.setPen(QPen(palette().color(QPalette::Highlight), 2));
            // Inset by one pixel so that the two-pixel pen stays inside the widget.
            p.drawRect(QRectF(rect()).adjusted(1, 1, -1, -1));
        }
    }

    // Remembers where the press happened and the crop at that moment. A drag is measured from
    // these two, not from the previous move, so a frame that was stopped at a border follows again
    // once the pointer comes back.
    void mousePressEvent(QMouseEvent *e) override {
        if (e->button() != Qt::LeftButton) return;
        grip_ = gripAt(e->position());
        pressPos_ = e->position();
        pressCrop_ = crop_;
        setFocus(Qt::MouseFocusReason);
    }

    void mouseMoveEvent(QMouseEvent *e) override {
        // With no drag under way, a move only updates the cursor.
        if (grip_ == Grip::none) {
            setCursor(cursorFor(gripAt(e->position())));
            return;
        }
        const QRectF r = imageRect();
        // An empty rectangle would mean dividing by zero below.
        if (r.isEmpty()) return;
        // Turns pixels into fractions of the picture: 80 pixels across one drawn 800 wide is 0.1.
        const QPointF d((e->position().x() - pressPos_.x()) / r.width(), (e->position().y() - pressPos_.y()) / r.height());
        drag(d);
    }

    void mouseReleaseEvent(QMouseEvent *) override { grip_ = Grip::none; }

    void keyPressEvent(QKeyEvent *e) override {
        // The arrows move the frame by a hundredth; with Shift they resize it.
        const qreal step = 0.01;
        QPointF d;
        switch (e->key()) {
        case Qt::Key_Left: d = {-step, 0}; break;
        case Qt::Key_Right: d = {step, 0}; break;
        case Qt::Key_Up: d = {0, -step}; break;
        case Qt::Key_Down: d = {0, step}; break;
        // Other keys go to the base class, so that they can still reach the parent widgets.
        default: QWidget::keyPressEvent(e); return;
        }
        // A key press is played as a complete small drag from the current crop, so it obeys the
        // same limits as the mouse. With Shift the bottom-right corner moves and the top-left one
        // stays.
        pressCrop_ = crop_;
        grip_ = (e->modifiers() & Qt::ShiftModifier) ? Grip::bottomRight : Grip::move;
        drag(d);
        grip_ = Grip::none;
    }

    // The crop itself is unaffected by a new size, being in fractions; only the positions on
    // screen have to be worked out again.
    void resizeEvent(QResizeEvent *) override { changed(); }

private:
    enum class Grip { none, move, left, right, top, bottom, topLeft, topRight, bottomLeft, bottomRight };

    // Finds the part of the frame under a point, reaching 14 pixels to both sides of an edge.
    // Corners are tested before edges, since a point near a corner is near two edges as well. In a
    // frame so narrow that both sides match, the left one wins.
    Grip gripAt(const QPointF &pos) const {
        const QRectF f = frameRect();
        if (!f.adjusted(-kGrip, -kGrip, kGrip, kGrip).contains(pos)) return Grip::none;
        const bool left = std::abs(pos.x() - f.left()) <= kGrip, right = std::abs(pos.x() - f.right()) <= kGrip;
        const bool top = std::abs(pos.y() - f.top()) <= kGrip, bottom = std::abs(pos.y() - f.bottom()) <= kGrip;
        if (top && left) return Grip::topLeft;
        if (top && right) return Grip::topRight;
        if (bottom && left) return Grip::bottomLeft;
        if (bottom && right) return Grip::bottomRight;
        if (left) return Grip::left;
        if (right) return Grip::right;
        if (top) return Grip::top;
        if (bottom) return Grip::bottom;
        return f.contains(pos) ? Grip::move : Grip::none;
    }

    static Qt::CursorShape cursorFor(Grip g) {
        switch (g) {
        case Grip::move: return Qt::SizeAllCursor;
        case Grip::left:
        case Grip::right: return Qt::SizeHorCursor;
        case Grip::top:
        case Grip::bottom: return Qt::SizeVerCursor;
        case Grip::topLeft:
        case Grip::bottomRight: return Qt::SizeFDiagCursor;
        case Grip::topRight:
        case Grip::bottomLeft: return Qt::SizeBDiagCursor;
        default: return Qt::ArrowCursor;
        }
    }

    // Applies a move of `d` (fractions of the picture) to the frame as it was pressed.
    void drag(const QPointF &d) {
        const QRectF r = imageRect();
        // The smallest width as a fraction: 32 pixels, but no less than 0.02 and no more than the
        // whole picture. At 800 pixels wide it is 0.04; at 2000 the 0.016 is raised to 0.02; at 20
        // the 1.6 is cut to 1.
        const qreal minW = std::min(1.0, std::max(0.02, kMinCropPx / std::max<qreal>(1, r.width())));
        const qreal minH = std::min(1.0, std::max(0.02, kMinCropPx / std::max<qreal>(1, r.height())));
        qreal l = pressCrop_.left(), t = pressCrop_.top(), rt = pressCrop_.right(), b = pressCrop_.bottom();
        if (grip_ == Grip::move) {
            // The shift is limited rather than the edges, so the frame keeps its size at a border.
            // A frame from 0.2 to 0.7 pushed by 0.5 moves only 0.3 and ends at 0.5 to 1.0.
            const qreal dx = std::clamp(d.x(), -l, 1.0 - rt), dy = std::clamp(d.y(), -t, 1.0 - b);
            crop_ = QRectF(l + dx, t + dy, rt - l, b - t);
            changed();
            return;
        }
        // A corner sets one horizontal and one vertical flag, so it moves two edges at once.
        const bool moveLeft = grip_ == Grip::left || grip_ == Grip::topLeft || grip_ == Grip::bottomLeft;
        const bool moveRight = grip_ == Grip::right || grip_ == Grip::topRight || grip_ == Grip::bottomRight;
        const bool moveTop = grip_ == Grip::top || grip_ == Grip::topLeft || grip_ == Grip::topRight;
        const bool moveBottom = grip_ == Grip::bottom || grip_ == Grip::bottomLeft || grip_ == Grip::bottomRight;
        // The opposite edge stays put and bounds the moved one. With the right edge at 0.7 and a
        // smallest width of 0.04, dragging the left edge from 0.2 by 0.6 stops at 0.66.
        if (moveLeft) l = std::clamp(l + d.x(), 0.0, rt - minW);
        if (moveRight) rt = std::clamp(rt + d.x(), l + minW, 1.0);
        if (moveTop) t = std::clamp(t + d.y(), 0.0, b - minH);
        if (moveBottom) b = std::clamp(b + d.y(), t + minH, 1.0);
        crop_ = QRectF(QPointF(l, t), QPointF(rt, b));
        changed();
    }

    // Call this last, after the picture and the crop are set, because both rectangles are computed
    // from them. The constructor leaves it to the first resize event.
    void changed() {
        // Where the picture and the frame are, for whoever drives the screen by pointer.
        setProperty("imageRect", imageRect().toRect());
        setProperty("frameRect", frameRect().toRect());
        update();
    }

    // `preview_` stays unturned; `turned_` is what is drawn and measured.
    QImage preview_, turned_;
    // Clockwise quarter turns, kept within 0 to 3.
    int turns_ = 0;
    // In fractions of the turned picture, from 0 to 1; the initial value keeps everything.
    QRectF crop_ = QRectF(0, 0, 1, 1);
    // Anything but none means that a drag is under way.
    Grip grip_ = Grip::none;
    QPointF pressPos_;
    QRectF pressCrop_;
};

class QtImageEditorScreen : public QWidget {
public:
    QtImageEditorScreen(const QString &path, ImageEditor::Callbacks callbacks, QWidget *parent)
        : QWidget(parent), callbacks_(std::move(callbacks)) {
        setObjectName(QStringLiteral("imageEditor"));
        // A QWidget subclass does not paint its style sheet background without this.
        setAttribute(Qt::WA_StyledBackground, true);
        const QPalette pal = palette();
        setStyleSheet(QStringLiteral("#imageEditor { background: %1; }"
                                     "#imageEditorBar { background: %2; border-bottom: 1px solid %3; }"
                                     "#imageEditorTools { background: %2; border-top: 1px solid %3; }")
                          .arg(pal.color(QPalette::Window).name(), pal.color(QPalette::Base).name(),
                               pal.color(QPalette::Midlight).name()));
        upright_ = image_edit::loadUpright(path);
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        // An unreadable picture gets only a message and a way out. The canvas stays null, which
        // holds up because the buttons that use it are not built in this case.
        if (upright_.isNull()) {
            buildMessage(layout);
            return;
        }
        layout->addWidget(buildBar(QFileInfo(path).fileName()));
        QImage preview = upright_;
        // Keeps repainting and turning quick for large photos: 4000x3000 is shown as 1600x1200,
        // while `upright_` keeps the full size for the final result.
        if (preview.width() > kPreviewMax || preview.height() > kPreviewMax) {
            preview = preview.scaled(kPreviewMax, kPreviewMax, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        }
        canvas_ = new CropCanvas(std::move(preview), this);
        layout->addWidget(canvas_, 1);
        layout->addWidget(buildTools());
        // Giving the screen focus reaches the canvas, so the arrow keys work at once.
        setFocusProxy(canvas_);
    }

private:
    QWidget *buildBar(const QString &fileName) {
        auto *bar = new QWidget(this);
        bar->setObjectName(QStringLiteral("imageEditorBar"));
        bar->setAttribute(Qt::WA_StyledBackground, true);
        auto *row = new QHBoxLayout(bar);
        row->setContentsMargins(24, 12, 24, 12);
        row->setSpacing(12);
        auto *title = new QLabel(QStringLiteral("Edit photo"), bar);
        title->setProperty("textRole", QStringLiteral("title"));
        row->addWidget(title);
        auto *name = new QLabel(fileName, bar);
        name->setProperty("textRole", QStringLiteral("caption"));
        row->addWidget(name);
        row->addStretch();
        auto *cancel = button(QStringLiteral("Cancel"), "text", QStringLiteral("imageEditorCancel"), bar);
        // With `this` as the context object, the connection ends together with the screen.
        connect(cancel, &QPushButton::clicked, this, [this] { leave(); });
        row->addWidget(cancel);
        auto *done = button(QStringLiteral("Done"), "filled", QStringLiteral("imageEditorDone"), bar);
        connect(done, &QPushButton::clicked, this, [this] { finish(); });
        row->addWidget(done);
        return bar;
    }

    QWidget *buildTools() {
        auto *tools = new QWidget(this);
        tools->setObjectName(QStringLiteral("imageEditorTools"));
        tools->setAttribute(Qt::WA_StyledBackground, true);
        auto *row = new QHBoxLayout(tools);
        row->setContentsMargins(24, 10, 24, 10);
        row->setSpacing(8);
        // The icons are painted once in this colour; a later palette change does not recolour
        // them.
        const QColor ink = palette().color(QPalette::ButtonText);
        auto *left = button(QStringLiteral("Rotate left"), "outlined", QStringLiteral("imageEditorRotateLeft"), tools);
        left->setIcon(turnIcon(ink, false));
        // Minus one turns left and plus one turns right, the directions turn() and turnCrop()
        // share.
        connect(left, &QPushButton::clicked, this, [this] { canvas_->turn(-1); });
        auto *right = button(QStringLiteral("Rotate right"), "outlined", QStringLiteral("imageEditorRotateRight"), tools);
        right->setIcon(turnIcon(ink, true));
        connect(right, &QPushButton::clicked, this, [this] { canvas_->turn(+1); });
        auto *reset = button(QStringLiteral("Reset"), "text", QStringLiteral("imageEditorReset"), tools);
        connect(reset, &QPushButton::clicked, this, [this] { canvas_->reset(); });
        auto *hint = new QLabel(QStringLiteral("Drag the frame or its edges to crop · arrow keys move it, Shift+arrows resize it"), tools);
        hint->setProperty("textRole", QStringLiteral("caption"));
        row->addWidget(left);
        row->addWidget(right);
        row->addWidget(reset);
        row->addSpacing(16);
        row->addWidget(hint);
        row->addStretch();
        return tools;
    }

    void buildMessage(QVBoxLayout *layout) {
        auto *box = new QWidget(this);
        auto *col = new QVBoxLayout(box);
        col->setSpacing(12);
        auto *title = new QLabel(QStringLiteral("This photo can't be edited"), box);
        title->setObjectName(QStringLiteral("imageEditorMessage"));
        title->setProperty("textRole", QStringLiteral("title"));
        auto *text = new QLabel(QStringLiteral("The file could not be read as a picture. Close this and pick another photo."), box);
        text->setProperty("textRole", QStringLiteral("body"));
        text->setWordWrap(true);
        auto *closeButton = button(QStringLiteral("Close"), "filled", QStringLiteral("imageEditorClose"), box);
        connect(closeButton, &QPushButton::clicked, this, [this] { leave(); });
        col->addWidget(title, 0, Qt::AlignHCenter);
        col->addWidget(text, 0, Qt::AlignHCenter);
        col->addSpacing(8);
        col->addWidget(closeButton, 0, Qt::AlignHCenter);
        layout->addStretch();
        layout->addWidget(box, 0, Qt::AlignCenter);
        layout->addStretch();
        // Lets the keyboard close the screen, as there is no canvas to take the focus.
        setFocusProxy(closeButton);
    }

    // The crop and the turns are applied once, to the full picture.
    void finish() {
        // Runs on the full-size picture, so the cost comes only once, on Done. If encoding fails,
        // the callback receives empty bytes.
        const QByteArray jpeg = image_edit::encodeJpeg(image_edit::apply(upright_, canvas_->edit()));
        if (callbacks_.onFinished) callbacks_.onFinished(jpeg);
    }

    // Shared by Cancel and Close: reports that the user left, without handing over a picture.
    void leave() {
        if (callbacks_.onClosed) callbacks_.onClosed();
    }

    ImageEditor::Callbacks callbacks_;
    QImage upright_;
    // Null when the photo could not be read; otherwise owned by this screen as its child.
    CropCanvas *canvas_ = nullptr;
};

class QtImageEditor final : public ImageEditor {
public:
    QWidget *createEditor(const QString &path, Callbacks callbacks, QWidget *parent) override {
        // The parent owns the new screen through Qt's object tree; without a parent, the caller
        // has to delete it.
        return new QtImageEditorScreen(path, std::move(callbacks), parent);
    }
};

// Created on first use and shared by the getter and the setter below.
std::shared_ptr<ImageEditor> &imageEditorSlot() {
    static std::shared_ptr<ImageEditor> slot;
    return slot;
}

} // namespace

std::shared_ptr<ImageEditor> makeQtImageEditor() { return std::make_shared<QtImageEditor>(); }

std::shared_ptr<ImageEditor> Registry::imageEditor() {
    if (!imageEditorSlot()) imageEditorSlot() = makeQtImageEditor();
    return imageEditorSlot();
}

// Passing null brings back the Qt editor at the next imageEditor() call. Screens that are already
// open are not affected.
void Registry::setImageEditor(std::shared_ptr<ImageEditor> e) { imageEditorSlot() = std::move(e); }

} // namespace platform
