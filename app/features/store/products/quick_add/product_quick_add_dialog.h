#pragma once
// The sale screen's quick-add form: the one-page product form in its own modal dialog,
// 860 wide, over the screen. The dialog resumes its caller with the form's result, or
// with none on "Close" and Esc.
#include "features/store/pos/sale/pos_sale_ports.h"

#include <memory>

class ProductQuickAddPosForm final : public PosQuickAddForm {
public:
    static constexpr int kWidth = 860;
    static constexpr int kMaxHeight = 900;

    QCoro::Task<std::optional<ProductQuickAddResult>> open(QWidget *screen, PosQuickAddRequest request,
                                                           OnSaved onSaved) override;
};

namespace product_quick_add {
// Makes the sale screens of this run offer the form (appPosSalePorts hands it out).
void installPosForm();
} // namespace product_quick_add
