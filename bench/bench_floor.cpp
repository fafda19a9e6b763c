// The restaurant floor's frame: 40 tables of 6 seats, half of them occupied, painted
// offscreen as the grid shows them on every tick of the pulse. The floor is the 40 cards
// drawn once each into a picture of their size, then one blit each per frame. Against it:
// the cards' drawings as they paint a frame (the still table and the figures from pictures
// made once, the glow from the cached blurred sprite), one step of the pulse as the window
// repaints it, and the 40 whole cards (labels, borders, drawing). Beside them, the drawing
// made shape by shape with its blur against the same shapes without shadow and glow.
#include "features/store/pos/floor/floor_table_visual.h"
#include "features/store/pos/floor/pos_floor_cards.h"
#include "features/store/pos/floor/pos_floor_model.h"

#include <QApplication>
#include <QImage>
#include <QPixmap>
#include <QVariantAnimation>
#include <QPainter>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <random>
#include <vector>

namespace {

constexpr int kTables = 40;
constexpr int kSeats = 6;
constexpr int kRounds = 30;
constexpr int kColumns = 8;
const QSize kCard(200, 168);
const QSize kDrawing(180, 96);  // the drawing's box inside a card
const QSize kFrame(kColumns * (kCard.width() + 10), (kTables / kColumns) * (kCard.height() + 10));

using Clock = std::chrono::steady_clock;

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

template <typename F> double timeMs(F &&f) {
    const auto t0 = Clock::now();
    f();
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

// Half the seats of the floor taken, spread by a fixed seed.
std::vector<FloorTableGroup> restaurant() {
    std::mt19937 rng(20260415);
    std::vector<int> taken(kTables * kSeats, 0);
    std::fill(taken.begin(), taken.begin() + kTables * kSeats / 2, 1);
    std::shuffle(taken.begin(), taken.end(), rng);
    std::vector<FloorTableGroup> out;
    for (int t = 0; t < kTables; ++t) {
        FloorTableGroup g;
        g.id = t + 1;
        g.name = QStringLiteral("T%1").arg(t + 1);
        for (int s = 0; s < kSeats; ++s) {
            FloorSeatTile seat;
            seat.id = 1000 + t * kSeats + s;
            seat.floorTableId = g.id;
            seat.name = QString::number(s + 1);
            seat.label = g.name + QLatin1Char('-') + seat.name;
            if (taken[size_t(t * kSeats + s)]) {
                seat.status = QStringLiteral("occupied");
                seat.heldNetPayable = 100.0 * (s + 1);
            }
            g.seats.push_back(seat);
        }
        out.push_back(std::move(g));
    }
    return out;
}

std::vector<floor_table_visual::Painter> painters(const std::vector<FloorTableGroup> &tables, bool effects) {
    std::vector<floor_table_visual::Painter> out;
    for (const FloorTableGroup &t : tables) {
        auto occupied = std::make_shared<std::vector<bool>>();
        auto labels = std::make_shared<QStringList>();
        for (const FloorSeatTile &s : t.seats) {
            occupied->push_back(s.isOccupied());
            labels->push_back(s.name);
        }
        floor_table_visual::Painter p;
        p.occupied = occupied;
        p.labels = labels;
        p.occupiedColor = pos_floor_model::statusColour(t);
        p.pulse = 0.5;
        p.effects = effects;
        out.push_back(p);
    }
    return out;
}

// One frame of every card's drawing as the widget paints it.
void paintVisuals(QImage &frame, const std::vector<std::unique_ptr<FloorTableVisual>> &all, double pulse) {
    frame.fill(Qt::white);
    QPainter p(&frame);
    for (size_t i = 0; i < all.size(); ++i) {
        const int col = int(i) % kColumns, row = int(i) / kColumns;
        p.save();
        p.translate(col * (kCard.width() + 10) + 10, row * (kCard.height() + 10) + 40);
        all[i]->paintFrame(p, kDrawing, pulse);
        p.restore();
    }
}

// One frame of every drawing at its place in the grid, painted shape by shape.
void paintDrawings(QImage &frame, std::vector<floor_table_visual::Painter> &all, double pulse) {
    frame.fill(Qt::white);
    QPainter p(&frame);
    for (size_t i = 0; i < all.size(); ++i) {
        const int col = int(i) % kColumns, row = int(i) / kColumns;
        p.save();
        p.translate(col * (kCard.width() + 10) + 10, row * (kCard.height() + 10) + 40);
        all[i].pulse = pulse;
        all[i].paint(p, QSizeF(kDrawing));
        p.restore();
    }
}

} // namespace

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const std::vector<FloorTableGroup> tables = restaurant();
    std::vector<floor_table_visual::Painter> direct = painters(tables, true);
    std::vector<floor_table_visual::Painter> bare = painters(tables, false);
    std::vector<std::unique_ptr<FloorTableVisual>> visuals;
    for (const floor_table_visual::Painter &p : direct)
        visuals.push_back(std::make_unique<FloorTableVisual>(*p.occupied, *p.labels, p.occupiedColor));
    QImage frame(kFrame, QImage::Format_ARGB32_Premultiplied);

    // The pictures and sprites are made on the first frame and reused after: warm up once.
    paintVisuals(frame, visuals, 0.5);
    paintDrawings(frame, direct, 0.5);
    paintDrawings(frame, bare, 0.5);
    std::vector<double> oursMs, directMs, floorMs;
    for (int round = 0; round < kRounds; ++round) {
        const double pulse = double(round % 10) / 10.0;
        oursMs.push_back(timeMs([&] { paintVisuals(frame, visuals, pulse); }));
        directMs.push_back(timeMs([&] { paintDrawings(frame, direct, pulse); }));
        floorMs.push_back(timeMs([&] { paintDrawings(frame, bare, pulse); }));
    }
    const double o = median(oursMs), d = median(directMs), f = median(floorMs);

    // The whole cards, as the grid shows them.
    QWidget grid;
    grid.resize(kFrame);
    std::vector<FloorTableCard *> cards;
    for (size_t i = 0; i < tables.size(); ++i) {
        auto *card = new FloorTableCard(tables[i], &grid);
        card->setGeometry(int(i) % kColumns * (kCard.width() + 10), int(i) / kColumns * (kCard.height() + 10),
                          kCard.width(), kCard.height());
        cards.push_back(card);
    }
    grid.show();
    QApplication::processEvents();

    // The blit floor: each card drawn once into a picture of its size, then one blit each.
    std::vector<QPixmap> pictures;
    for (FloorTableCard *card : cards) pictures.push_back(card->grab());
    std::vector<double> blitMs;
    for (int round = 0; round < kRounds; ++round) {
        blitMs.push_back(timeMs([&] {
            frame.fill(Qt::white);
            QPainter p(&frame);
            for (size_t i = 0; i < cards.size(); ++i) p.drawPixmap(cards[i]->pos(), pictures[i]);
        }));
    }
    const double b = median(blitMs);

    std::printf("floor frame %d tables x %d seats, the drawings: ours %.2f ms, floor %.2f ms, ratio %.2f\n", kTables,
                kSeats, o, b, o / b);
    std::printf("floor frame drawn shape by shape with blur: ours %.2f ms, floor %.2f ms, ratio %.2f\n", d, f, d / f);

    // What one step of the pulse repaints on screen: every card's animation moves on, and
    // the window paints what they marked.
    for (FloorTableCard *card : cards) card->visual()->pulseAnimation()->pause();  // the bench moves them
    std::vector<double> pulseMs;
    for (int round = 0; round < kRounds; ++round) {
        const int at = (round * 97) % (2 * floor_table_visual::kPulseMs);
        pulseMs.push_back(timeMs([&] {
            for (FloorTableCard *card : cards) card->visual()->pulseAnimation()->setCurrentTime(at);
            QApplication::processEvents();
        }));
    }
    const double pulse = median(pulseMs);
    std::printf("floor pulse frame %d cards, as the window repaints it: ours %.2f ms, floor %.2f ms, ratio %.2f\n",
                kTables, pulse, b, pulse / b);

    std::vector<double> cardMs;
    grid.render(&frame);
    for (int round = 0; round < kRounds; ++round) {
        cardMs.push_back(timeMs([&] { grid.render(&frame); }));
    }
    const double c = median(cardMs);
    std::printf("floor frame %d whole cards (labels, borders, drawing): ours %.2f ms, floor %.2f ms, ratio %.2f\n",
                kTables, c, b, c / b);
    return 0;
}
