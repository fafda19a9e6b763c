#pragma once
// Keeps each store's PosSettings in pos_settings, with a JSON copy of the same row in
// the preference store so that the settings survive a database that cannot be written.
#include "core/utils/json.h"
#include "features/store/pos/settings/pos_settings.h"

#include <QCoroTask>
#include <cstdint>
#include <optional>
#include <string>

class PosSettingsService {
public:
    // The one shared instance, created on first use; it keeps no state of its own.
    static PosSettingsService &instance();

    // The store's settings: the row, else the backup, else the defaults; a backup
    // written after the row wins over it. Never fails and writes nothing.
    QCoro::Task<PosSettings> load(int64_t storeId);
    // Writes the full row and the backup from one row map; true when the database holds
    // the row, false when only the backup could be written. Never fails.
    QCoro::Task<bool> save(int64_t storeId, PosSettings settings);
    // Updates only the printer columns that are given (and updated_at); a store without a
    // row gets a row of just these. `clearPrinter` without a printer name sets the printer
    // to NULL. The backup is left alone. Never fails.
    QCoro::Task<void> updatePrinterFields(int64_t storeId, std::optional<std::string> printerName = std::nullopt,
                                          std::optional<std::string> paperSize = std::nullopt,
                                          std::optional<bool> directPrint = std::nullopt, bool clearPrinter = false);

    PosSettingsService(const PosSettingsService &) = delete;
    PosSettingsService &operator=(const PosSettingsService &) = delete;

private:
    PosSettingsService() = default;

    static std::string prefsKey(int64_t storeId);
    static void writePrefsBackup(int64_t storeId, const Json &rowMap);
    // The decoded backup object (the row map), or none when missing, empty or not an object.
    static std::optional<Json> readPrefsBackup(int64_t storeId);
};
