// The floor's table management: the table menu, adding, editing (with the seats the
// server did not set itself) and deleting tables. Every change is a request to the
// server, after which the floor refreshes; nothing local is changed directly.
#include "features/store/pos/floor/pos_floor_dialog.h"

#include "core/theme/app_theme.h"
#include "core/utils/crash_log.h"
#include "features/store/pos/floor/pos_floor_prompts.h"

using namespace pos_floor_model;

namespace {

QColor red() { return AppTheme::light().colors().error; }

// Transport failures end the step with its fixed text; the crash log keeps the cause.
void logFailure(const char *step, const std::exception_ptr &error) {
    crash_log::append(std::string("Floor: ") + step + ": " + crash_log::describe(error));
}

} // namespace

// ---- table management -------------------------------------------------------------------

QCoro::Task<void> PosFloorDialog::tableManageMenu(FloorTableGroup table) {
    // The overlay may be destroyed while a coroutine of it is suspended. The guarded pointer then
    // turns null, so after a co_await it is tested before a member is touched. The table is taken
    // by value and lives on in the coroutine.
    QPointer<PosFloorDialog> self(this);
    std::vector<FloorChoiceDialog::Option> options;
    options.push_back({QStringLiteral("Edit table"), false});
    options.push_back({QStringLiteral("Delete table"), true});
    options.push_back({QStringLiteral("Cancel"), false});
    auto *menu = new FloorChoiceDialog(table.name, std::move(options), this);
    menu->setObjectName(QStringLiteral("floorTableMenu"));
    const std::optional<int> answer = co_await ask(menu);
    if (!self) co_return;
    // The answer is an index in the order the options were pushed: 0 edits, 1 deletes, 2 is
    // Cancel. The 3 has to follow the number of options. An empty result equals neither 0 nor 1,
    // so it ends here just as Cancel does.
    const std::optional<size_t> chosen = FloorChoiceDialog::chosen(answer, 3);
    if (chosen == 0u) co_await editTable(std::move(table));
    else if (chosen == 1u) co_await deleteTable(std::move(table));
}

QCoro::Task<void> PosFloorDialog::addTable() {
    QPointer<PosFloorDialog> self(this);
    FloorTableFormDialog::Values initial;
    initial.seats = QString::number(kDefaultSeats);
    // Guarded as well, since the form's values are read after the await, when the form may have
    // gone together with the overlay.
    QPointer<FloorTableFormDialog> form = new FloorTableFormDialog(
        QStringLiteral("Add table"), QStringLiteral("Table name (e.g. T5)"), QStringLiteral("Create"), initial, QString(), this);
    const std::optional<int> answer = co_await ask(form);
    if (!self || !form || answer != QDialog::Accepted) co_return;
    const FloorTableFormDialog::Values values = form->values();
    const QString name = values.name.trimmed();
    const QString zone = values.zone.trimmed();
    // A blank name ends the step without a message and before any request.
    if (name.isEmpty() || !inputs_.api) co_return;
    // Text that is no number gives the default count. A typed 0 stays 0, and seedCount later turns
    // it into no seat request at all.
    const int seats = addSeatCount(values.seats);
    Json body = Json::object();
    body["name"] = name.toStdString();
    // A blank zone is left out of the body here, while editTable sends it as an empty string.
    if (!zone.isEmpty()) body["zone"] = zone.toStdString();
    // The API object and the store id are copied into the coroutine, so the later requests don't
    // read them from the overlay's members.
    DesktopStoreApi api = *inputs_.api;
    const int64_t storeId = inputs_.storeId;
    // Stays empty when the request throws. That separates a transport failure, which gets the
    // fixed text, from a refusal by the server, which may bring its own message.
    std::optional<ApiResponse> reply;
    try {
        reply = co_await api.posFloorCreateTable(storeId, std::move(body));
    } catch (...) {
        logFailure("Add table", std::current_exception());
    }
    if (!self) co_return;
    if (!reply || !reply->ok || !reply->data) {
        snack(reply ? replyText(*reply, QStringLiteral("Could not create table")) : QStringLiteral("Could not create table"));
        co_return;
    }
    const std::optional<int64_t> tableId = createdTableId(*reply);
    const std::optional<int> seed = seedCount(seats);
    // Without an id in the reply there is no table to seed. The refresh below still runs and shows
    // the new table as the server has it.
    if (tableId && seed) {
        Json seedBody = Json::object();
        seedBody["floor_table_id"] = *tableId;
        seedBody["seat_count"] = *seed;
        try {
            co_await api.posFloorSeedSeats(storeId, std::move(seedBody));
        } catch (...) {
            // The table is made; the refresh shows what seats it has.
            logFailure("Seed seats", std::current_exception());
        }
        if (!self) co_return;
    }
    co_await refresh();
}

QCoro::Task<void> PosFloorDialog::editTable(FloorTableGroup table) {
    QPointer<PosFloorDialog> self(this);
    // The count is that of the floor as last read, and both the default in the form and the later
    // comparison rest on it.
    const int current = static_cast<int>(table.seats.size());
    FloorTableFormDialog::Values initial{table.name, table.zone.value_or(QString()), QString::number(current)};
    QPointer<FloorTableFormDialog> form =
        new FloorTableFormDialog(QStringLiteral("Edit table"), QStringLiteral("Table name"), QStringLiteral("Save"),
                                 initial, editSeatHelp(table), this);
    const std::optional<int> answer = co_await ask(form);
    if (!self || !form || answer != QDialog::Accepted) co_return;
    const FloorTableFormDialog::Values values = form->values();
    const QString name = values.name.trimmed();
    if (name.isEmpty() || !inputs_.api) co_return;
    // Unreadable text keeps the current count, and the result is held between 1 and kMaxSeats, so
    // an edit can't ask for zero seats.
    const int wanted = editSeatCount(values.seats, current);
    Json body = Json::object();
    body["name"] = name.toStdString();
    // Sent even when blank, so that emptying the field reaches the server as a change.
    body["zone"] = values.zone.trimmed().toStdString();
    body["seat_count"] = wanted;
    DesktopStoreApi api = *inputs_.api;
    std::optional<ApiResponse> reply;
    try {
        reply = co_await api.posFloorUpdateTable(inputs_.storeId, table.id, std::move(body));
    } catch (...) {
        logFailure("Edit table", std::current_exception());
    }
    if (!self) co_return;
    if (!reply || !reply->ok) {
        snack(reply ? replyText(*reply, QStringLiteral("Could not update table")) : QStringLiteral("Could not update table"),
              red());
        co_return;
    }
    // Seat statistics in the reply mean the server dealt with the seat count itself. Without them
    // the difference is made up by separate seat requests, which are needed just when the count
    // changed.
    if (!hasSeatStats(*reply) && wanted != current) {
        const bool adjusted = co_await adjustSeatsClientSide(table, wanted);
        if (!self || !adjusted) co_return;
    }
    co_await refresh();
}

QCoro::Task<bool> PosFloorDialog::adjustSeatsClientSide(FloorTableGroup table, int wanted) {
    // Gives true when the seats already match or the requests were accepted, and false when the
    // caller should stop. Growing takes one request, shrinking one request per seat.
    QPointer<PosFloorDialog> self(this);
    const int current = static_cast<int>(table.seats.size());
    if (wanted == current) co_return true;
    if (!inputs_.api) co_return false;
    DesktopStoreApi api = *inputs_.api;
    const int64_t storeId = inputs_.storeId;

    if (wanted > current) {
        Json body = Json::object();
        body["floor_table_id"] = table.id;
        // The total wanted, not the difference: going from 4 seats to 6 sends 6.
        body["seat_count"] = wanted;
        std::optional<ApiResponse> reply;
        try {
            reply = co_await api.posFloorSeedSeats(storeId, std::move(body));
        } catch (...) {
            logFailure("Add seats", std::current_exception());
        }
        // The reply is judged before the overlay is tested, because success touches no member. The
        // caller tests its own guarded pointer afterwards.
        if (reply && reply->ok) co_return true;
        if (self)
            snack(reply ? replyText(*reply, QStringLiteral("Could not add seats")) : QStringLiteral("Could not add seats"), red());
        co_return false;
    }

    const std::optional<std::vector<FloorSeatTile>> plan = seatsToRemove(table, wanted);
    // No plan means too few free seats. This is settled before the first request, so a reduction
    // that can't be completed removes nothing.
    if (!plan) {
        snack(QStringLiteral("Cannot reduce seats: clear or pay bills on occupied seats first."), red());
        co_return false;
    }
    // Seats go one at a time, and the first failure stops the loop; those removed before it stay
    // removed. The loop uses local copies, so it carries on if the overlay closes meanwhile, and
    // just the message depends on the overlay.
    for (const FloorSeatTile &seat : *plan) {
        const QString fallback = QStringLiteral("Could not remove seat ") + seat.label;
        std::optional<ApiResponse> reply;
        try {
            reply = co_await api.posFloorDeactivateSeat(storeId, seat.id);
        } catch (...) {
            logFailure("Remove seat", std::current_exception());
        }
        if (reply && reply->ok) continue;
        if (self) snack(reply ? replyText(*reply, fallback) : fallback, red());
        co_return false;
    }
    co_return true;
}

QCoro::Task<void> PosFloorDialog::deleteTable(FloorTableGroup table) {
    QPointer<PosFloorDialog> self(this);
    // Seats mirroring a whole-table bill count too when occupied, so such a bill blocks the
    // deletion before anything is asked.
    if (table.occupiedCount() > 0) {
        snack(QStringLiteral("Clear or pay all bills on this table before deleting."), red());
        co_return;
    }
    const QString text = QStringLiteral("Remove \"") + table.name + QStringLiteral("\" and its seats from the floor?\n") +
                         QStringLiteral("Active bills must be cleared first.");
    auto *confirm = new FloorConfirmDialog(QStringLiteral("Delete table?"), text, QStringLiteral("Delete"), true, this);
    const std::optional<int> yes = co_await ask(confirm);
    if (!self || yes != QDialog::Accepted || !inputs_.api) co_return;
    DesktopStoreApi api = *inputs_.api;
    std::optional<ApiResponse> reply;
    try {
        reply = co_await api.posFloorDeactivateTable(inputs_.storeId, table.id);
    } catch (...) {
        logFailure("Delete table", std::current_exception());
    }
    if (!self) co_return;
    if (!reply || !reply->ok) {
        snack(reply ? replyText(*reply, QStringLiteral("Could not delete table")) : QStringLiteral("Could not delete table"),
              red());
        co_return;
    }
    // The detail is left just when it shows the deleted table, and before the refresh, so the
    // selection doesn't outlive its table.
    if (selected_ && selected_->id == table.id) backToGrid();
    co_await refresh();
}
