#pragma once
// The check a unit, brand or category dialog runs when its save button is pressed: a
// missing or taken name becomes the error text under the offending field, so the dialog
// stays open and the user can correct it.
#include "core/utils/json.h"

#include <QCoroTask>
#include <QMap>
#include <QString>
#include <cstdint>
#include <functional>
#include <string>

namespace named_item_dialog {

// Field name ("name", "full_name", "name_local", "parent_id") -> the text under that input.
using FieldErrors = QMap<QString, QString>;
// The dialog's own: runs `change` on its state and redraws. A dialog that is gone drops it.
using SetDialogState = std::function<void(const std::function<void()> &change)>;

// True when `row` may be saved into `table` ("catalog_units", "catalog_brands",
// "catalog_categories") of the store. Old errors are cleared first; a failed check leaves
// only its own message in `fieldErrors` and gives false. `fieldErrors` is touched only
// inside the changes handed to `setDialogState`. Failures other than a field error (a
// database error) reach the caller unchanged.
QCoro::Task<bool> tryAssertNamedItemUnique(Json row, FieldErrors &fieldErrors, SetDialogState setDialogState,
                                           int64_t storeId, std::string table);

} // namespace named_item_dialog
