#include "features/store/pos/pos_floor_dialog.h"

bool PosFloorDialog::isOpen = false;
