/*
 * Keeps each store's settings in two places: a row of the local database and a JSON copy in the
 * preferences. save writes both from one map, and load decides between them by updated_at, so
 * settings survive a database that cannot be written. updatePrinterFields changes the row alone.
 * Database errors are caught here: load falls back to the copy or to defaults, save reports them
 * as false, and updatePrinterFields drops them.
 */
#include "features/store/pos/settings/pos_settings_service.h"

#include "core/utils/time_text.h"
#include "data/local/app_database.h"
#include "platform/platform_services.h"

namespace {

constexpr const char *kTable = "pos_settings";

std::string updatedAtOf(const Json &map) {
    return json_util::asText(json_util::get(map, "updated_at")).value_or("");
}

// True when both maps carry a readable updated_at and the first one's is later.
bool writtenLater(const Json &a, const Json &b) {
    const std::string textA = updatedAtOf(a);
    const std::string textB = updatedAtOf(b);
    // A missing or unreadable time makes the answer false, and so do equal texts, the normal case
    // after a save that reached both places; load then prefers the row.
    const QDateTime ta = time_text::parseLocal(textA);
    const QDateTime tb = time_text::parseLocal(textB);
    if (!ta.isValid() || !tb.isValid()) return false;
    // Within one millisecond only the microsecond digits of our own texts tell them apart.
    return ta != tb ? ta > tb : textA > textB;
}

} // namespace

PosSettingsService &PosSettingsService::instance() {
    // Created on first use and never deleted, so it stays valid for code that still runs while
    // other statics are being destroyed.
    static PosSettingsService *service = new PosSettingsService();
    return *service;
}

std::string PosSettingsService::prefsKey(int64_t storeId) { return "pos_settings_backup_" + std::to_string(storeId); }

void PosSettingsService::writePrefsBackup(int64_t storeId, const Json &rowMap) {
    try {
        platform::Registry::preferences().setString(prefsKey(storeId), rowMap.dump());
    } catch (...) {
        // The row is what counts; a preference store that cannot be written is no reason to fail.
    }
}

// Missing, empty, unparsable and non-object texts all come back as none, so load has to tell apart
// only a usable copy and no copy.
std::optional<Json> PosSettingsService::readPrefsBackup(int64_t storeId) {
    try {
        const std::optional<std::string> text = platform::Registry::preferences().getString(prefsKey(storeId));
        if (!text || text->empty()) return std::nullopt;
        Json map = json_util::parseLenient(*text);
        if (!map.is_object()) return std::nullopt;
        return map;
    } catch (...) {
        return std::nullopt;
    }
}

QCoro::Task<PosSettings> PosSettingsService::load(int64_t storeId) {
    std::optional<Json> row;
    try {
        // Inside the try, so a schema that cannot be prepared counts as having no row and leads to
        // the backup.
        co_await AppDatabase::ensurePosSettingsSchema();
        auto &db = AppDatabase::instance();
        Json first = co_await db.queryFirst("SELECT * FROM pos_settings WHERE store_id = ? LIMIT 1",
                                            sqldb::args(storeId));
        if (first.is_object()) row = std::move(first);
    } catch (...) {
        row.reset();
    }
    const std::optional<Json> backup = readPrefsBackup(storeId);
    if (!row) co_return backup ? PosSettings::fromMap(*backup) : PosSettings{};
    if (!backup) co_return PosSettings::fromMap(*row);
    // A save that reached only the backup is newer than the row it could not write.
    if (writtenLater(*backup, *row)) co_return PosSettings::fromMap(*backup);
    PosSettings settings = PosSettings::fromMap(*row);
    const PosSettings saved = PosSettings::fromMap(*backup);
    // The row wins, but a discount or packaging cost of 0 or less is filled from the backup: row 0
    // and backup 5 give 5. A 0 saved through save stays 0, because the backup then holds 0 as
    // well.
    if (settings.defaultDiscount <= 0 && saved.defaultDiscount > 0) settings.defaultDiscount = saved.defaultDiscount;
    if (settings.defaultPackagingCost <= 0 && saved.defaultPackagingCost > 0)
        settings.defaultPackagingCost = saved.defaultPackagingCost;
    co_return settings;
}

QCoro::Task<bool> PosSettingsService::save(int64_t storeId, PosSettings settings) {
    // Row and backup come from one map, so they carry the same updated_at.
    const Json row = settings.toMap(storeId);
    // The flag carries the failure out of the handler, since co_await is not allowed inside a
    // catch block and the second attempt has to await.
    bool stored = false;
    try {
        co_await AppDatabase::ensurePosSettingsSchema();
        co_await AppDatabase::instance().insert(kTable, row, sqldb::Conflict::Replace);
        stored = true;
    } catch (...) {
    }
    // Second attempt without Replace: update the store's row, and insert it only when no row was
    // changed. store_id is taken out of the values because it selects the row.
    if (!stored) {
        try {
            Json values = row;
            values.erase("store_id");
            auto &db = AppDatabase::instance();
            const int64_t changed = co_await db.update(kTable, values, "store_id = ?", sqldb::args(storeId));
            if (changed == 0) co_await db.insert(kTable, row);
            stored = true;
        } catch (...) {
        }
    }
    // Written even when both attempts failed. Its newer updated_at is then what makes load choose
    // it over the older row.
    writePrefsBackup(storeId, row);
    co_return stored;
}

// Writes only what is given, so an absent paper size or flag leaves its column alone. An absent
// printer name also leaves its column alone unless clearPrinter is set, which stores null; a given
// name takes precedence over clearPrinter.
QCoro::Task<void> PosSettingsService::updatePrinterFields(int64_t storeId, std::optional<std::string> printerName,
                                                          std::optional<std::string> paperSize,
                                                          std::optional<bool> directPrint, bool clearPrinter) {
    if (storeId <= 0) co_return;
    try {
        co_await AppDatabase::ensurePosSettingsSchema();
        Json values = Json::object();
        values["updated_at"] = time_text::nowLocalIso();
        if (printerName) values["default_printer"] = *printerName;
        else if (clearPrinter) values["default_printer"] = nullptr;
        if (paperSize) values["receipt_paper_size"] = *paperSize;
        if (directPrint) values["direct_print"] = *directPrint ? 1 : 0;
        auto &db = AppDatabase::instance();
        const int64_t changed = co_await db.update(kTable, values, "store_id = ?", sqldb::args(storeId));
        // No row for this store yet, so one is made from the key and the given fields alone.
        // Ignore keeps a row that a save may have inserted while the update was awaited, instead
        // of replacing it with this partial one.
        if (changed == 0) {
            Json row = Json::object();
            row["store_id"] = storeId;
            row.update(values);
            co_await db.insert(kTable, row, sqldb::Conflict::Ignore);
        }
    } catch (...) {
        // Printer preferences are kept elsewhere too; a failed mirror into the row is not an error.
    }
}
