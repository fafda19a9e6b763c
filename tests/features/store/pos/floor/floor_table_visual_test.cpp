// The table drawing: where chairs and figures stand, the label rule, the pulse, and the
// picture itself drawn into an image.
#include "features/store/pos/floor/floor_table_visual.h"

#include <QPainter>
#include <QVariantAnimation>
#include <gtest/gtest.h>

namespace floor_table_visual_test {

using namespace floor_table_visual;

namespace {

QImage draw(const Painter &painter, QSize size) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter p(&image);
    painter.paint(p, QSizeF(size));
    return image;
}

Painter painterOf(std::vector<bool> occupied, QStringList labels = {}, QColor colour = QColor(0xEF, 0x6C, 0x00),
                  double pulse = 0) {
    Painter p;
    p.occupied = std::make_shared<const std::vector<bool>>(std::move(occupied));
    p.labels = std::make_shared<const QStringList>(std::move(labels));
    p.occupiedColor = colour;
    p.pulse = pulse;
    return p;
}

// Green clearly above the other channels, as the free chairs draw.
bool greenish(QRgb c) { return qGreen(c) > qRed(c) + 20 && qGreen(c) > qBlue(c) + 20; }

void expectNear(QPointF got, QPointF want, const char *what) {
    EXPECT_NEAR(got.x(), want.x(), 1e-9) << what;
    EXPECT_NEAR(got.y(), want.y(), 1e-9) << what;
}

} // namespace

TEST(FloorTableVisual, SeatsStandAroundTheTableFromTheTopClockwise) {
    const QSizeF box(200, 100);
    expectNear(seatPoint(box, 0, 1), QPointF(100, 10), "one seat above the centre");
    expectNear(seatPoint(box, 0, 4), QPointF(100, 10), "top");
    expectNear(seatPoint(box, 1, 4), QPointF(176, 50), "right");
    expectNear(seatPoint(box, 2, 4), QPointF(100, 90), "bottom");
    expectNear(seatPoint(box, 3, 4), QPointF(24, 50), "left");

    // A wide box stretches the table and the ring of seats; chairs keep their size.
    EXPECT_DOUBLE_EQ(chairUnit(QSizeF(100, 100)), 13.0);
    EXPECT_DOUBLE_EQ(chairUnit(box), 13.0);
    EXPECT_EQ(tableRect(box), QRectF(58, 31, 84, 38));
    EXPECT_EQ(tableRect(QSizeF(100, 100)), QRectF(29, 31, 42, 38));
}

TEST(FloorTableVisual, LabelsAreCutToTwoCharactersOrNumbered) {
    EXPECT_EQ(seatLabel({"Window"}, 0), "Wi");
    EXPECT_EQ(seatLabel({"A", "B"}, 2), "3");  // the list is shorter than the seats
    EXPECT_EQ(seatLabel({}, 11), "12");
    EXPECT_EQ(seatLabel({"7"}, 0), "7");
    EXPECT_DOUBLE_EQ(labelPixelSize(3), 7);
    EXPECT_DOUBLE_EQ(labelPixelSize(20), 12);
}

TEST(FloorTableVisual, ThePulseBobsAndGlows) {
    expectNear(figurePoint(QPointF(50, 20), 0), QPointF(50, 18.9), "pulse 0");
    expectNear(figurePoint(QPointF(50, 20), 1), QPointF(50, 21.1), "pulse 1");
    EXPECT_DOUBLE_EQ(glowAlpha(0), 0.18);
    EXPECT_DOUBLE_EQ(glowAlpha(1), 0.30);

    FloorTableVisual visual({true}, {"A"}, QColor(0xF9, 0xA8, 0x25));
    QVariantAnimation *pulse = visual.pulseAnimation();
    EXPECT_EQ(pulse->state(), QAbstractAnimation::Running);
    EXPECT_EQ(pulse->loopCount(), -1);
    EXPECT_EQ(pulse->duration(), 2 * kPulseMs);  // forward and back
    EXPECT_EQ(pulse->easingCurve().type(), QEasingCurve::Linear);
    pulse->setCurrentTime(kPulseMs / 2);
    EXPECT_NEAR(visual.pulse(), 0.5, 1e-6);
    pulse->setCurrentTime(kPulseMs);
    EXPECT_NEAR(visual.pulse(), 1.0, 1e-6);
    pulse->setCurrentTime(kPulseMs * 3 / 2);
    EXPECT_NEAR(visual.pulse(), 0.5, 1e-6);
}

TEST(FloorTableVisual, DrawsFreeChairsInGreenAndFiguresInTheirColour) {
    const QSize size(200, 120);
    const QImage free = draw(painterOf({false, false, false, false}), size);
    for (int i = 0; i < 4; ++i) {
        const QPointF at = seatPoint(QSizeF(size), i, 4);
        // The ring of the chair, half a unit from its centre, is green.
        const QPointF ring = at + QPointF(0.85 * chairUnit(QSizeF(size)), 0);
        EXPECT_TRUE(greenish(free.pixel(ring.toPoint()))) << "chair " << i;
    }
    // The wood sits in the middle.
    const QRgb wood = free.pixel(100, 60);
    EXPECT_GT(qRed(wood), qBlue(wood) + 30);

    const QColor orange(0xEF, 0x6C, 0x00);
    const QImage busy = draw(painterOf({true, false}, {"Window", "B"}, orange), size);
    const QPointF top = seatPoint(QSizeF(size), 0, 2);
    const double u = chairUnit(QSizeF(size));
    // The body, below the head, is the occupied colour.
    const QRgb body = busy.pixel(QPointF(top.x(), top.y() - 1.1 + 0.5 * u).toPoint());
    EXPECT_NEAR(qRed(body), orange.red(), 12);
    EXPECT_NEAR(qGreen(body), orange.green(), 12);
    EXPECT_NEAR(qBlue(body), orange.blue(), 12);
    // The free seat at the bottom stays a green chair.
    const QPointF bottom = seatPoint(QSizeF(size), 1, 2) + QPointF(0.85 * u, 0);
    EXPECT_TRUE(greenish(busy.pixel(bottom.toPoint())));

    // The figure moves with the pulse; free chairs do not.
    const QImage later = draw(painterOf({true, false}, {"Window", "B"}, orange, 1.0), size);
    EXPECT_NE(busy, later);
    const QImage still = draw(painterOf({false, false}, {}, orange, 1.0), size);
    EXPECT_EQ(draw(painterOf({false, false}, {}, orange, 0.0), size), still);
}

TEST(FloorTableVisual, ShadowAndGlowComeFromCachedSprites) {
    const QImage a = blurredEllipse(QSizeF(30, 30), QColor(0xEF, 0x6C, 0x00), kGlowSigma, 1.0);
    const QImage b = blurredEllipse(QSizeF(30, 30), QColor(0xEF, 0x6C, 0x00), kGlowSigma, 1.0);
    EXPECT_EQ(a.cacheKey(), b.cacheKey());  // made once
    EXPECT_NE(blurredEllipse(QSizeF(30, 30), QColor(0xF9, 0xA8, 0x25), kGlowSigma, 1.0).cacheKey(), a.cacheKey());
    // Blurred: solid in the middle, fading across the edge, nothing far out.
    const int c = a.width() / 2;
    const int edge = c + 15;
    EXPECT_GT(qAlpha(a.pixel(c, c)), 240);
    EXPECT_GT(qAlpha(a.pixel(edge, c)), 60);
    EXPECT_LT(qAlpha(a.pixel(edge, c)), 200);
    EXPECT_GT(qAlpha(a.pixel(edge + 4, c)), 0);
    EXPECT_EQ(qAlpha(a.pixel(a.width() - 1, c)), 0);

    // Without the effects the shapes are the same, only the blur is gone.
    Painter plain = painterOf({true, false}, {}, QColor(0xEF, 0x6C, 0x00));
    plain.effects = false;
    EXPECT_NE(draw(plain, QSize(200, 120)), draw(painterOf({true, false}, {}, QColor(0xEF, 0x6C, 0x00)), QSize(200, 120)));
}

TEST(FloorTableVisual, RepaintsOnANewPulseOrNewListsOnly) {
    const Painter a = painterOf({true});
    Painter same = a;
    EXPECT_FALSE(same.shouldRepaint(a));
    same.pulse = 0.5;
    EXPECT_TRUE(same.shouldRepaint(a));
    Painter nan = a;
    nan.pulse = std::nan("");
    EXPECT_TRUE(nan.shouldRepaint(nan));
    Painter copiedList = a;
    copiedList.occupied = std::make_shared<const std::vector<bool>>(*a.occupied);  // equal, not the same
    EXPECT_TRUE(copiedList.shouldRepaint(a));
    Painter recoloured = a;
    recoloured.occupiedColor = QColor(0xF9, 0xA8, 0x25);
    EXPECT_TRUE(recoloured.shouldRepaint(a));
}

TEST(FloorTableVisual, ATableWithoutSeatsShowsAGreyIcon) {
    FloorTableVisual visual({}, {}, QColor(0xF9, 0xA8, 0x25));
    visual.resize(180, 90);
    const QImage image = visual.grab().toImage();
    bool grey = false, wood = false;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            if (qAlpha(p) < 200) continue;
            if (std::abs(qRed(p) - qGreen(p)) < 8 && std::abs(qGreen(p) - qBlue(p)) < 8 && qRed(p) < 200) grey = true;
            if (qRed(p) > qBlue(p) + 40 && qGreen(p) > qBlue(p) + 10) wood = true;
        }
    EXPECT_TRUE(grey);
    EXPECT_FALSE(wood);
    // The pulse runs all the same, for the card's life.
    EXPECT_EQ(visual.pulseAnimation()->state(), QAbstractAnimation::Running);
}

TEST(FloorTableVisual, FramesComeFromPicturesMadeOncePerSize) {
    const QColor orange(0xEF, 0x6C, 0x00);
    FloorTableVisual visual({true, false}, {"A", "B"}, orange);
    visual.setBackground(QColor(0xFF, 0xF6, 0xEC));
    const QSize size(200, 100);
    const auto frame = [&](double pulse) {
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::black);
        QPainter p(&image);
        visual.paintFrame(p, size, pulse);
        return image;
    };
    const QImage first = frame(0), last = frame(1);
    frame(0.5);
    EXPECT_EQ(visual.layerBuilds(), 1);
    EXPECT_NE(first, last);  // the figure moved
    EXPECT_EQ(first.pixel(2, 2), QColor(0xFF, 0xF6, 0xEC).rgba());  // the card's tint, every pixel painted
    // The figure stands where the painter puts it: its body in the occupied colour.
    const QRectF box = drawingBox(QSizeF(size));
    const QPointF top = box.topLeft() + seatPoint(box.size(), 0, 2);
    const QRgb body = first.pixel(QPointF(top.x(), top.y() - 1.1 + 0.5 * chairUnit(box.size())).toPoint());
    EXPECT_NEAR(qRed(body), orange.red(), 16);
    EXPECT_NEAR(qGreen(body), orange.green(), 16);
    EXPECT_NEAR(qBlue(body), orange.blue(), 16);
    // The free chair at the bottom is part of the still picture.
    const QPointF bottom = box.topLeft() + seatPoint(box.size(), 1, 2) + QPointF(0.85 * chairUnit(box.size()), 0);
    EXPECT_TRUE(greenish(first.pixel(bottom.toPoint())));

    QImage bigger(QSize(300, 150), QImage::Format_ARGB32_Premultiplied);
    QPainter p(&bigger);
    visual.paintFrame(p, bigger.size(), 0);
    EXPECT_EQ(visual.layerBuilds(), 2);  // a new size, new pictures
}

} // namespace floor_table_visual_test
