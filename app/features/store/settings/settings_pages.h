#pragma once
// The store's settings as the marketplace keeps them: its information (name, phone,
// address), the minimum cart values for home delivery, cash on delivery, and the
// wallet's balance (read only). Each page reads its synced record once; the three
// editable ones send one change each through the mutation helper and write nothing here.
#include "core/utils/json.h"
#include "features/store/settings/settings_record_page.h"

#include <QString>
#include <array>
#include <cstdint>
#include <optional>

class QLabel;
class QLineEdit;
class QWidget;
class SettingsSwitch;

namespace settings_pages {

inline const QString kStoreInfoTitle = QStringLiteral("Store Informations");
inline const QString kShippingTitle = QStringLiteral("Manage Shipping");
inline const QString kCheckoutTitle = QStringLiteral("Manage Checkouts");
inline const QString kSave = QStringLiteral("Save");
inline const QString kRetailSwitch = QStringLiteral("Min cart for home delivery (retail)");
inline const QString kRetailValue = QStringLiteral("Retail min cart value");
inline const QString kWholesaleSwitch = QStringLiteral("Min cart for home delivery (wholesale)");
inline const QString kWholesaleValue = QStringLiteral("Wholesale min cart value");
inline const QString kCodSwitch = QStringLiteral("Enable COD");
inline const QString kWalletTitle = QStringLiteral("Store Wallet");
inline const QString kNoWallet = QStringLiteral("Sync All to download wallet balance.");
inline const QString kWalletNote = QStringLiteral("Recharge stays on the website (online payments).");
inline constexpr int kWalletCardMaxWidth = 420;

// The labels of the store information fields, in their order.
inline const std::array<QString, 6> kStoreInfoLabels = {QStringLiteral("Store name"), QStringLiteral("Phone"),
                                                        QStringLiteral("Address"),    QStringLiteral("City"),
                                                        QStringLiteral("State"),      QStringLiteral("Zip")};

// A record's value as the fields show it: a text as it is, a number by its digits,
// anything else as JSON; empty when missing or null.
QString textOf(const Json &record, const char *key);

struct StoreInfoForm {
    // Store name, phone, address, city, state, zip.
    std::array<QString, 6> fields;

    static StoreInfoForm fromRecord(const Json &record);
    // `store_info.update`: the six fields trimmed, in their order.
    Json toPayload() const;
};

struct ShippingForm {
    bool retail = false;
    QString retailValue;
    bool wholesale = false;
    QString wholesaleValue;

    // A switch is on only for the text "yes".
    static ShippingForm fromRecord(const Json &record);
    // `shipping.update`: "yes"/"no" each, the value as typed while on, null while off.
    Json toPayload() const;
};

// Cash on delivery is on only for the boolean true.
bool codFromRecord(const Json &record);
// `checkouts.cod`.
Json codPayload(bool enabled);

// The balance line: the symbol ("₹" when absent) right before the balance as stored
// (0 when absent); the sync hint without a record.
QString walletLine(const std::optional<Json> &record);

} // namespace settings_pages

class StoreInfoPage : public SettingsFormPage {
    Q_OBJECT
public:
    static constexpr const char *kPageKey = "storeInfo";
    explicit StoreInfoPage(int64_t storeId, QWidget *parent = nullptr);

    // Store name, phone, address, city, state, zip.
    const std::array<QLineEdit *, 6> &fields() const { return fields_; }
    settings_pages::StoreInfoForm form() const;

protected:
    void showRecord(const std::optional<Json> &record) override;
    Json payload() const override;

private:
    std::array<QLineEdit *, 6> fields_{};
};

class ShippingSettingsPage : public SettingsFormPage {
    Q_OBJECT
public:
    static constexpr const char *kPageKey = "shipping";
    explicit ShippingSettingsPage(int64_t storeId, QWidget *parent = nullptr);

    SettingsSwitch *retailSwitch() const { return retail_; }
    QLineEdit *retailField() const { return retailValue_; }
    SettingsSwitch *wholesaleSwitch() const { return wholesale_; }
    QLineEdit *wholesaleField() const { return wholesaleValue_; }
    settings_pages::ShippingForm form() const;

protected:
    void showRecord(const std::optional<Json> &record) override;
    Json payload() const override;

private:
    void showValueFields();

    SettingsSwitch *retail_ = nullptr;
    QLineEdit *retailValue_ = nullptr;
    QWidget *retailRow_ = nullptr;
    SettingsSwitch *wholesale_ = nullptr;
    QLineEdit *wholesaleValue_ = nullptr;
    QWidget *wholesaleRow_ = nullptr;
};

class CheckoutSettingsPage : public SettingsFormPage {
    Q_OBJECT
public:
    static constexpr const char *kPageKey = "checkouts";
    explicit CheckoutSettingsPage(int64_t storeId, QWidget *parent = nullptr);

    SettingsSwitch *codSwitch() const { return cod_; }

protected:
    void showRecord(const std::optional<Json> &record) override;
    Json payload() const override;

private:
    SettingsSwitch *cod_ = nullptr;
};

class WalletPage : public SettingsRecordPage {
    Q_OBJECT
public:
    static constexpr const char *kPageKey = "wallet";
    explicit WalletPage(int64_t storeId, QWidget *parent = nullptr);

    const std::optional<Json> &record() const { return record_; }
    QLabel *balanceLine() const { return balance_; }
    QWidget *card() const { return card_; }

protected:
    void showRecord(const std::optional<Json> &record) override;
    void refresh() override;

private:
    std::optional<Json> record_;
    QWidget *card_ = nullptr;
    QLabel *balance_ = nullptr;
};
