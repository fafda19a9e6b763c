/*
 * Runs the repository's uniqueness check and turns its field exception into one error entry,
 * handing both state changes to the dialog's callback.
 */
#include "features/store/catalog/named_item_dialog.h"

#include "data/local/catalog_repository.h"

#include <optional>

namespace named_item_dialog {

QCoro::Task<bool> tryAssertNamedItemUnique(Json row, FieldErrors &fieldErrors, SetDialogState setDialogState,
                                           int64_t storeId, std::string table) {
    // Only the address is kept across the wait, so the caller's map must live until the last
    // change has run.
    FieldErrors *errors = &fieldErrors;
    setDialogState([errors] { errors->clear(); });
    // A field error is kept outside the catch: no co_await may run inside a handler.
    std::optional<NamedItemFieldException> failed;
    try {
        co_await CatalogRepository::assertNamedItemUnique(std::move(row), storeId, std::move(table));
    } catch (const NamedItemFieldException &e) {
        failed = e;
    }
    if (!failed) co_return true;
    const QString field = QString::fromStdString(failed->field);
    const QString message = QString::fromStdString(failed->message);
    // Field and message are captured by value, so the change does not depend on this coroutine's
    // frame.
    setDialogState([errors, field, message] {
        errors->clear();
        errors->insert(field, message);
    });
    co_return false;
}

} // namespace named_item_dialog
