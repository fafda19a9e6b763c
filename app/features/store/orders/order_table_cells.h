#pragma once
// The body cells of the orders table that are more than a painted text: the Order Id
// cell with its "Print Invoice" button, the order detail box, the shipping box and the
// row's "Action" button. Buttons take Tab focus and press on Enter as on Space.
#include "features/store/orders/order_row_values.h"

#include <QPushButton>
#include <functional>

class QWidget;

namespace order_table_cells {

inline const QString kPrintInvoice = QStringLiteral("Print Invoice");
inline const QString kAction = QStringLiteral("Action");

// A push button that Enter presses too.
class EnterPushButton : public QPushButton {
public:
    using QPushButton::QPushButton;

protected:
    void keyPressEvent(QKeyEvent *event) override;
};

QWidget *orderIdCell(const order_table::OrderRowValues &row, std::function<void()> print, QWidget *parent);
QWidget *detailCell(const order_table::OrderRowValues &row, QWidget *parent);
QWidget *shippingCell(const order_table::OrderRowValues &row, QWidget *parent);
// A POS order's creator upright; "Buyer" in italics for an online one.
QWidget *creatorCell(const order_table::OrderRowValues &row, QWidget *parent);
// Disabled for a created order.
QWidget *actionCell(const order_table::OrderRowValues &row, std::function<void()> action, QWidget *parent);

} // namespace order_table_cells
