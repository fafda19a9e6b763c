#pragma once
// "Split lines to seat": the empty seat that takes the lines, and a tick per line of the
// open bill (the first ticked). Closes with kSplit from "Split"; "Cancel", Esc or a
// click outside close it without. Tab moves through it; Space, or a click anywhere on a
// line (its box included), ticks or unticks it.
#include "features/store/pos/bill/pos_cart_line.h"
#include "features/store/pos/floor/pos_floor_model.h"

#include <QDialog>
#include <cstdint>
#include <optional>
#include <vector>

class QComboBox;
class QListWidget;
class QListWidgetItem;
class QPushButton;

class PosSplitDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int kSplit = 10;
    static constexpr int kWidth = 420;
    static constexpr int kListHeight = 220;

    PosSplitDialog(std::vector<FloorSeatTile> seats, const std::vector<CartLine> &lines, QWidget *parent = nullptr);

    // The chosen seat, none without seats.
    std::optional<FloorSeatTile> targetSeat() const;
    // The ticked lines' 0-based positions, in bill order.
    std::vector<int64_t> tickedPositions() const;

    QComboBox *targetField() const { return target_; }
    QListWidget *lineList() const { return list_; }
    QPushButton *cancelButton() const { return cancel_; }
    QPushButton *splitButton() const { return split_; }

    // "Tea × 2.0"
    static QString lineText(const CartLine &line);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    std::vector<FloorSeatTile> seats_;
    QComboBox *target_ = nullptr;
    QListWidget *list_ = nullptr;
    QPushButton *cancel_ = nullptr;
    QPushButton *split_ = nullptr;
    QListWidgetItem *pressed_ = nullptr;  // the line under the last press
};
