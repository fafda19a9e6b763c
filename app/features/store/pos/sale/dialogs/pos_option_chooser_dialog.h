#pragma once
// Which option of a product with options goes on the bill: one row per option with its
// name, price and stock, the first row current. Up and Down move, Enter or a click
// chooses, Esc cancels. The controller awaits it through its dialog port.
#include "data/local/local_product.h"
#include "data/local/product_variant_service.h"

#include <QDialog>
#include <optional>
#include <vector>

class QLabel;
class QTableWidget;

class PosOptionChooserDialog : public QDialog {
public:
    static constexpr int kWidth = 480;
    static constexpr int kVisibleRows = 8;  // more scroll
    enum Column { name, price, stock };

    PosOptionChooserDialog(const LocalProduct &product, std::vector<LocalProductOption> options,
                           QWidget *parent = nullptr);

    QTableWidget *table() const { return table_; }
    // The option accepted; none before the dialog accepts.
    const std::optional<LocalProductOption> &chosen() const { return chosen_; }

    // The option's price on the bill: its own above 0, else the product's.
    static double priceOf(const LocalProductOption &option, const LocalProduct &product);

private:
    void choose(int row);

    std::vector<LocalProductOption> options_;
    std::optional<LocalProductOption> chosen_;
    QTableWidget *table_ = nullptr;
};
