#pragma once
// The working values of the POS settings dialog without its widgets: what it shows when
// it opens, the rules of its choices, the record that "Save Settings" writes, the print
// choice it hands on, what the bill on the screen takes from the saved defaults and the
// message that ends a save. The dialog only shows this model and feeds it the input.
#include "core/constants/geo_constants.h"
#include "core/utils/json.h"
#include "features/store/pos/settings/pos_settings.h"
#include "platform/print_service.h"

#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

// One entry of a drop-down of the dialog: its value and what it shows.
template <typename T> struct PosSettingsOption {
    T value;
    QString label;
    bool operator==(const PosSettingsOption &) const = default;
};

// The print choices of a save: the printer name to keep (none: no saved printer at
// all, which clears the one saved before), the paper key and the direct-print flag.
struct PosSettingsPrintChoice {
    std::optional<QString> printerName;
    QString paperSize;
    bool directPrint = false;
    bool operator==(const PosSettingsPrintChoice &) const = default;
};

// What the bill on the screen takes from the saved defaults.
struct PosSettingsBillChanges {
    int saleType = 1;
    int deliveryType = 1;
    QString packagingText;  // two decimals
    QString paymentMethod;  // the one split's method
    // Set on every line at 0 % or less; none when the default discount is 0.
    std::optional<double> lineDiscountPercent;
    bool operator==(const PosSettingsBillChanges &) const = default;
};

// The message after a save: shown for two seconds, green with a tick or orange with a
// warning sign.
struct PosSettingsSavedMessage {
    QString text;
    bool saved = true;  // the database holds the settings
    bool operator==(const PosSettingsSavedMessage &) const = default;
};

class PosSettingsDialogModel {
public:
    static constexpr double kMaxDiscount = 99;
    static constexpr const char *kSystemDefaultPrinter = "System Default / Prompt each time";
    static constexpr const char *kOsDefaultSuffix = " (OS Default)";
    static constexpr const char *kNoTaxLabel = "No Tax (0%)";

    // The dialog's values as `settings` holds them; `taxes` are the rows of the local tax
    // table (id, name, rate) and `printers` what the print service listed (empty when the
    // listing failed).
    PosSettingsDialogModel(const PosSettings &settings, std::vector<Json> taxes,
                           std::vector<platform::PrinterInfo> printers);

    // --- Texts and choices, as typed or chosen -----------------------------------------
    QString discountText;
    QString offerEntryText;
    QString attachedOfferName;
    int64_t saleType = 1;
    int64_t deliveryType = 1;
    int64_t roundOffType = 4;
    std::vector<QString> customMethodRows;  // never empty
    QString packagingText;
    QString footerText;
    QString defaultPayment;
    bool autoPrint = false;
    std::optional<int64_t> defaultTaxId;
    std::optional<QString> printer;  // none: system default
    QString paperSize;
    bool directPrint = false;
    QString holdWorkspace;  // "list" or "floor"
    bool helpShown = false;

    // --- Attached offer -----------------------------------------------------------------
    // The entry text, trimmed, becomes the attached offer and the entry empties; a blank
    // entry does nothing.
    void attachOffer();
    void removeAttachedOffer() { attachedOfferName.clear(); }

    // --- Country and state ----------------------------------------------------------------
    const CountryDataInfo &country() const { return country_; }
    const std::optional<StateDataInfo> &state() const { return state_; }
    const std::vector<StateDataInfo> &stateList() const { return states_; }
    // The new country's states; the state of the same code, else the first, else none.
    void chooseCountry(const CountryDataInfo &country);
    void chooseState(std::optional<StateDataInfo> state) { state_ = std::move(state); }

    // --- Custom payment rows --------------------------------------------------------------
    void addCustomRow() { customMethodRows.emplace_back(); }
    // Only while there are at least two rows.
    void removeCustomRow(int row);
    bool rowsRemovable() const { return customMethodRows.size() >= 2; }

    // --- Drop-down entries ------------------------------------------------------------------
    // "Cash", "QR / UPI", "Credit/Debit Card", then the trimmed, non-blank custom rows.
    std::vector<PosSettingsOption<QString>> paymentOptions() const;
    // "No Tax (0%)" (no slab), then each tax row as name + " (" + rate as stored + "%)".
    std::vector<PosSettingsOption<std::optional<int64_t>>> taxOptions() const;
    // The system default (empty value), then each listed printer, the system's default
    // marked " (OS Default)".
    std::vector<PosSettingsOption<QString>> printerOptions() const;
    // The printer entry shown: the working printer when listed, else the first.
    int shownPrinterIndex() const;
    static std::vector<PosSettingsOption<QString>> paperOptions();
    static std::vector<PosSettingsOption<QString>> workspaceOptions();
    static std::vector<PosSettingsOption<int64_t>> roundOffOptions();
    void choosePrinter(const QString &value);  // empty: the system default

    // --- Save ------------------------------------------------------------------------------
    // `current` with the dialog's fields written into it; the six fields the dialog does
    // not show keep their values.
    PosSettings savedRecord(const PosSettings &current) const;
    PosSettingsPrintChoice printChoice() const;
    // The typed discount: 0 when not a number, held within 0 to kMaxDiscount.
    double parsedDiscount() const;
    // The typed packaging cost: 0 when not a number or below 0.
    double parsedPackaging() const;

    static PosSettingsBillChanges billChanges(const PosSettings &saved);
    static PosSettingsSavedMessage savedMessage(bool savedInDatabase, const PosSettings &reloaded);

    // A number as the dialog writes it: at least one digit after the point (5 gives "5.0").
    static QString decimalText(double value);

private:
    std::vector<Json> taxes_;
    std::vector<platform::PrinterInfo> printers_;
    CountryDataInfo country_;
    std::optional<StateDataInfo> state_;
    std::vector<StateDataInfo> states_;
};
