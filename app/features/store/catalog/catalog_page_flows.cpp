/*
 * Coroutine flows that catalog pages run around their dialogs and tables: fetching an image,
 * reading rows, deleting and saving. Each flow that touches a page holds it through a QPointer and
 * checks it again after a wait, since the page can be closed meanwhile. Deletes and saves both go
 * through MutationHelper::apply with a shared JSON payload. The callers supply the wording, the
 * operation name and the reload step, so the flows know nothing about a particular table.
 */
#include "features/store/catalog/catalog_page_flows.h"

#include "core/theme/app_theme.h"
#include "core/utils/crash_log.h"
#include "core/widgets/app_snack_bar.h"
#include "core/widgets/confirm_delete_dialog.h"
#include "data/api/api_client.h"
#include "data/local/catalog_repository.h"
#include "features/session/auth_controller.h"
#include "features/store/catalog/catalog_item_dialog.h"
#include "features/sync/app_controllers.h"
#include "features/sync/mutation_helper.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <memory>
#include <stdexcept>

namespace catalog_page_flows {

QCoro::Task<QByteArray> fetchImageBytes(QPointer<AuthController> auth, QString url) {
    // The controller may be gone by the time a fetch starts, so it is tested together with the
    // address.
    if (!auth || !catalog_item_image::isWebAddress(url)) throw std::runtime_error("no image address");
    const ApiClient::RawReply reply = co_await auth->api().fetchBytes(url.toStdString());
    // A success status with an empty body counts as a failure too, because there would be nothing
    // to draw.
    if (reply.status < 200 || reply.status >= 300 || reply.body.isEmpty()) throw std::runtime_error("no image");
    co_return reply.body;
}

ImageFetch imageFetch(const QWidget *context) {
    QPointer<AuthController> auth = AppControllers::of(context).auth;
    // The lambda holds the controller and not `context`, so a fetch can run after that widget is
    // destroyed.
    return [auth](QString url) { return fetchImageBytes(auth, std::move(url)); };
}

QCoro::Task<std::vector<Json>> readCounted(std::string table, int64_t storeId, Recount recount) {
    try {
        co_await recount(storeId);
    } catch (...) {
        // The counts stay as they were; the rows are read all the same.
    }
    try {
        co_return co_await CatalogRepository::tableRows(table, storeId);
    } catch (...) {
        // Logged here while the exception is still current, then rethrown so the caller can show
        // the failure.
        crash_log::logUncaught(crash_log::describe(std::current_exception()));
        throw;
    }
}

QWidget *rowActions(QWidget *parent, std::function<void()> onEdit, std::function<void()> onDelete) {
    const auto c = AppTheme::light().colors();
    auto *cell = new QWidget(parent);
    auto *line = new QHBoxLayout(cell);
    line->setContentsMargins(4, 0, 4, 0);
    line->setSpacing(4);
    const auto button = [&](const QString &label, int width, const QColor &fill) {
        auto *b = new QPushButton(label, cell);
        b->setObjectName(QStringLiteral("Row") + label);
        b->setToolTip(label);
        b->setFixedSize(width, 28);
        b->setFocusPolicy(Qt::StrongFocus);
        b->setAutoDefault(false);
        b->setCursor(Qt::PointingHandCursor);
        b->setStyleSheet(QStringLiteral("QPushButton { padding: 0; min-height: 0; border-radius: 6px; font-size: 11px; "
                                        "font-weight: 700; background: %1; color: white; border: none; }"
                                        "QPushButton:focus { border: 2px solid %2; }")
                             .arg(AppTheme::hex(fill), AppTheme::hex(c.onSurface)));
        line->addWidget(b);
        return b;
    };
    QPushButton *editButton = button(QStringLiteral("Edit"), 40, c.secondary);
    QPushButton *deleteButton = button(QStringLiteral("Delete"), 54, c.error);
    // `cell` is the connection's context, so the callbacks are dropped when the row's cell is
    // destroyed.
    QObject::connect(editButton, &QPushButton::clicked, cell, std::move(onEdit));
    QObject::connect(deleteButton, &QPushButton::clicked, cell, std::move(onDelete));
    line->addStretch(1);
    return cell;
}

QCoro::Task<void> guardedDelete(QPointer<QWidget> page, std::optional<QString> refusal, QString question,
                                std::string op, Json id, std::function<QCoro::Task<void>()> reload) {
    if (!page) co_return;
    if (refusal) {
        showAppSnackBar(page, refusal->toStdString(), QColor::fromRgba(app_snack_bar::kWarning));
        co_return;
    }
    const bool yes = co_await catalog_dialogs::confirmDelete(page, question);
    // The page can close while the question is open; a yes that arrives after that deletes
    // nothing.
    if (!page || !yes) co_return;
    // Shared ownership keeps the payload alive across the wait inside apply.
    auto payload = std::make_shared<Json>(Json::object());
    (*payload)["id"] = std::move(id);
    co_await MutationHelper::apply(page, op, payload);
    if (!page) co_return;
    // Whatever the delete gave: the page shows what the table holds now.
    co_await reload();
}

QCoro::Task<std::optional<Json>> saveItem(QPointer<QWidget> page, std::string op, Json payload,
                                          catalog_item_image::KeptImage kept, bool hadImage, QString withoutImage) {
    // A page already gone at the start means nothing is saved.
    if (!page) co_return std::nullopt;
    auto shared = std::make_shared<Json>(std::move(payload));
    const bool saved = co_await MutationHelper::apply(page, op, shared);
    if (!saved) co_return std::nullopt;
    // Only a finished save warns, so the message never speaks of an item that was not stored. The
    // page going away drops the bar, but the payload is still returned below.
    if (page && kept.copyFailed)
        showAppSnackBar(page, (hadImage ? kCopyFailedKept : withoutImage).toStdString(),
                        QColor::fromRgba(app_snack_bar::kWarning));
    // Read through the shared pointer after apply, so changes the save made to the object reach
    // the caller.
    co_return *shared;
}

} // namespace catalog_page_flows
