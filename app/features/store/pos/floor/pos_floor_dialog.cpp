#include "features/store/pos/floor/pos_floor_dialog.h"

bool PosFloorDialog::isOpen = false;
