// Placing a sale is not built yet: the place-order button lands here and nothing
// happens. The placing flow replaces this file.
#include "features/store/pos/pos_sale_controller.h"

QCoro::Task<void> PosSaleController::placeOrder() { co_return; }
