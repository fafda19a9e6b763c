#pragma once
// The flows the brand, unit and category pages share: the read after a recount of the
// product counts, the Edit and Delete buttons of a row, the guarded delete and the save
// after an item's dialog said yes.
#include "core/utils/json.h"
#include "features/store/catalog/catalog_item_dialog.h"
#include "features/store/catalog/catalog_item_image.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class AuthController;

namespace catalog_page_flows {

// The bytes at an image address (http or https only) through the signed-in client;
// throws when there are none.
QCoro::Task<QByteArray> fetchImageBytes(QPointer<AuthController> auth, QString url);
// The same as a dialog's fetch, with the client of the context's controllers.
ImageFetch imageFetch(const QWidget *context);

using Recount = QCoro::Task<void> (*)(int64_t storeId);

// The store's rows of `table` after `recount`, whose failure is ignored; a failed read is
// logged as uncaught and reaches the caller.
QCoro::Task<std::vector<Json>> readCounted(std::string table, int64_t storeId, Recount recount);

// A row's action cell: "Edit", then a red "Delete"; Tab reaches both.
QWidget *rowActions(QWidget *parent, std::function<void()> onEdit, std::function<void()> onDelete);

// Refused with an orange bar while `refusal` is set; else "Are you sure?" with
// `question`, and after "Delete" `op` with {id}, then `reload` whatever it gave.
// `reload` runs only while `page` is there.
QCoro::Task<void> guardedDelete(QPointer<QWidget> page, std::optional<QString> refusal, QString question,
                                std::string op, Json id, std::function<QCoro::Task<void>()> reload);

// `op` with `payload` through the mutation helper; when it saved and the picked image
// could not be copied, an orange bar says what became of the image (`withoutImage` when
// the item has none left). The payload as the save left it (the row's id in `id`), or
// none when it did not save.
QCoro::Task<std::optional<Json>> saveItem(QPointer<QWidget> page, std::string op, Json payload, catalog_item_image::KeptImage kept,
                           bool hadImage, QString withoutImage);

inline const QString kCopyFailedKept = QStringLiteral("Could not copy the picked image; the previous image is kept.");

} // namespace catalog_page_flows
