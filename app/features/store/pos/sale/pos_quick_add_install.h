#pragma once
// Where appPosSalePorts finds the quick-add form: the form lives with the catalog
// screens, above this layer, and they install it at start. None until then.
#include "features/store/pos/sale/pos_sale_ports.h"

#include <functional>
#include <memory>

namespace pos_sale_ports {

using QuickAddFormFactory = std::function<std::shared_ptr<PosQuickAddForm>()>;
void setQuickAddFormFactory(QuickAddFormFactory factory);
// The form the installed factory makes; none without one.
std::shared_ptr<PosQuickAddForm> makeQuickAddForm();

} // namespace pos_sale_ports
