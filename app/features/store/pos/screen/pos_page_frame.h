#pragma once
// The parts of the sale page's frame: the layout-mode bar over the page and the
// sales-type and delivery-type row at the top of its column. Both refresh in place on
// the controller's changed(); the companion entry points show only when their hook is set.
#include "features/store/pos/sale/pos_companion_hooks.h"

#include <QFrame>
#include <QPointer>
#include <QPushButton>
#include <functional>
#include <optional>

class PosSaleController;
class QLabel;
class QRadioButton;
class QToolButton;

namespace pos_page_frame {
// "Estimates", or "Estimates (2)" above 0.
QString estimatesLabel(int openEstimateCount);
// The held-orders control: "Floor" / "Floor (3)" in the floor workspace, "Held (3)" in
// the list workspace, none there at 0.
std::optional<QString> heldLabel(const std::string &holdWorkspace, int heldCount);
// The held-orders control needs its hook, and in the floor workspace the floor overlay
// it opens there.
bool offersHeldButton(const std::string &holdWorkspace, const PosCompanionHooks &hooks);
// The floor badge: "Table <name>" for a table bill, else "Seat <label>"; none off the floor.
std::optional<QString> floorBadge(const PosFloorChip &chip);
} // namespace pos_page_frame

// A small chip: light with dark text when selected, dark with light text otherwise.
class PosUiToggleChip : public QPushButton {
    Q_OBJECT
public:
    PosUiToggleChip(const QString &label, std::function<void()> onTap, QWidget *parent = nullptr);
    void setSelected(bool selected);
    bool selected() const { return selected_; }

private:
    bool selected_ = false;
};

class PosUiModeBar : public QFrame {
    Q_OBJECT
public:
    explicit PosUiModeBar(PosSaleController *controller, QWidget *parent = nullptr);

    PosUiToggleChip *standardChip() const { return standard_; }
    PosUiToggleChip *legacyChip() const { return legacy_; }
    QPushButton *estimatesButton() const { return estimates_; }
    QLabel *floorBadge() const { return badge_; }
    QPushButton *splitButton() const { return split_; }
    QPushButton *heldButton() const { return held_; }
    QToolButton *settingsButton() const { return settings_; }

private:
    void refresh();

    QPointer<PosSaleController> controller_;
    PosUiToggleChip *standard_;
    PosUiToggleChip *legacy_;
    QPushButton *estimates_;
    QLabel *badge_;
    QPushButton *split_;
    QPushButton *held_;
    QToolButton *settings_;
};

class PosSalesDeliveryRow : public QWidget {
    Q_OBJECT
public:
    explicit PosSalesDeliveryRow(PosSaleController *controller, QWidget *parent = nullptr);

    QRadioButton *saleTypeRadio(int type) const;      // 1, 2, 3
    QRadioButton *deliveryTypeRadio(int type) const;  // 1, 2
    QLabel *storeBadge() const { return storeBadge_; }
    QLabel *warningText() const { return warning_; }
    QWidget *warningRow() const { return warningRow_; }
    QPushButton *estimatesButton() const { return estimates_; }
    QPushButton *heldButton() const { return held_; }
    QToolButton *holdButton() const { return hold_; }
    QToolButton *splitButton() const { return split_; }
    QToolButton *settingsButton() const { return settings_; }

private:
    void refresh();

    QPointer<PosSaleController> controller_;
    QRadioButton *sale_[3];
    QRadioButton *delivery_[2];
    QLabel *storeBadge_;
    QWidget *warningRow_;
    QLabel *warning_;
    QPushButton *estimates_;
    QPushButton *held_;
    QToolButton *hold_;
    QToolButton *split_;
    QToolButton *settings_;
};
