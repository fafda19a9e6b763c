#pragma once
// The floor's tiles: a table's card in the grid (status colours, occupancy, the table
// drawing, the amount and the "Bill" link) and a seat's tile in the table detail. They
// only draw and report clicks; the overlay decides what a click does.
#include "features/store/pos/floor/pos_floor_model.h"

#include <QFrame>

class FloorTableVisual;
class QLabel;
class QPainter;
class QPushButton;
class QToolButton;

class FloorTableCard : public QFrame {
    Q_OBJECT
public:
    static constexpr int kMaxWidth = 200;
    static constexpr int kHeight = 168;
    static constexpr int kGap = 10;

    explicit FloorTableCard(const FloorTableGroup &table, QWidget *parent = nullptr);
    int64_t tableId() const { return tableId_; }
    void setFocused(bool on);
    bool focused() const { return focused_; }

    QLabel *nameLabel() const { return name_; }
    QLabel *countLabel() const { return count_; }
    QLabel *amountLabel() const { return amount_; }
    QLabel *badge() const { return badge_; }
    QPushButton *billLink() const { return bill_; }
    QToolButton *manageButton() const { return manage_; }
    FloorTableVisual *visual() const { return visual_; }
    QColor statusColour() const { return colour_; }

signals:
    void selected();
    void secondaryClicked();
    void manageRequested();
    void billRequested();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    int64_t tableId_;
    QColor colour_, tint_;
    bool focused_ = false;
    QLabel *name_ = nullptr;
    QLabel *count_ = nullptr;
    QLabel *amount_ = nullptr;
    QLabel *badge_ = nullptr;
    QPushButton *bill_ = nullptr;
    QToolButton *manage_ = nullptr;
    FloorTableVisual *visual_ = nullptr;
};

class FloorSeatChip : public QFrame {
    Q_OBJECT
public:
    static constexpr int kMaxWidth = 160;
    static constexpr double kAspect = 1.05;  // width over height
    static constexpr int kGap = 8;

    // `offersActions`: the settings button of an occupied seat is shown.
    FloorSeatChip(const FloorSeatTile &seat, bool offersActions, QWidget *parent = nullptr);
    int64_t seatId() const { return seatId_; }
    void setFocused(bool on);
    bool focused() const { return focused_; }

    QLabel *labelText() const { return label_; }
    QLabel *statusText() const { return status_; }
    QLabel *customerText() const { return customer_; }
    QLabel *amountText() const { return amount_; }
    QToolButton *actionsButton() const { return actions_; }

signals:
    void clicked();
    void secondaryClicked();
    void actionsRequested();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    int64_t seatId_;
    QColor colour_, tint_;
    bool focused_ = false;
    QLabel *label_ = nullptr;
    QLabel *status_ = nullptr;
    QLabel *customer_ = nullptr;
    QLabel *amount_ = nullptr;
    QToolButton *actions_ = nullptr;
};

namespace pos_floor_cards {
// A rounded tile: soft shadow (higher when focused), tinted fill, a border in `border`
// of `width`, or the dark-blue focus border.
// `restShadow`: a lower shadow also when not focused.
void paintTile(QPainter &p, const QRectF &box, const QColor &tint, const QColor &border, double width, bool focused,
               double focusWidth, bool restShadow);
} // namespace pos_floor_cards
