#pragma once
// The product editor over the product list: a modal box the size of the caller's window
// less a margin, whose message bars show inside it. Esc or its close button asks before
// dropping what was not saved; Finish closes it after the save.
#include "data/local/local_product.h"

#include <QCoroTask>
#include <QDialog>
#include <cstdint>

class ProductEditPage;

class ProductEditDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int kMargin = 24;
    static constexpr QSize kMinimum{640, 480};

    ProductEditDialog(int64_t storeId, LocalProduct product, QWidget *parent);

    ProductEditPage *page() const { return page_; }

    // The window less the margin on every side, at least the minimum.
    static QSize sizeFor(QSize window);

    // Shows the editor for `product` over the caller's window and resumes once it closed.
    static QCoro::Task<void> edit(QWidget *caller, int64_t storeId, LocalProduct product);

private:
    ProductEditPage *page_;
};
