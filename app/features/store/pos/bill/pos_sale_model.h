#pragma once
// The bill of the sale screen without its widgets: the lines, charges, payment choices,
// customer, sales type and addresses, with every bill figure worked out afresh on each
// read. The sale screen and the held-order and estimate hooks share it.
//
// Field names follow the sale screen's state. A `...Controller` field holds the text of
// the input field of that name, exactly as typed.
#include "core/constants/geo_constants.h"
#include "core/utils/json.h"
#include "features/store/pos/bill/pos_cart_line.h"
#include "features/store/pos/bill/pos_legacy_line.h"
#include "features/store/pos/bill/pos_records.h"
#include "features/store/pos/settings/pos_settings.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

class PosSaleModel {
public:
    // --- Inputs of the bill figures ------------------------------------------------
    std::vector<CartLine> cart;  // in entry order
    QString packagingController = QStringLiteral("0");
    QString deliveryChargesController = QStringLiteral("0");
    int deliveryType = 1;  // 1 Self Pickup, 2 Home Delivery
    QString roundOffController = QStringLiteral("0.00");
    bool manualRoundOff = false;  // the round-off was typed by the cashier
    PosSettings settings;         // its roundOffType; the geography defaults below
    bool useGiftWallet = false;
    std::optional<PosCustomerData> customer;
    bool fullAdvance = true;  // the whole remainder is paid now
    QString advanceController;
    bool remainingOnCredit = false;  // the unpaid remainder goes on credit (CC), else COD
    std::vector<PaymentSplit> paymentSplits{PaymentSplit{}};

    // --- Sales type and geography -------------------------------------------------
    int saleType = 1;  // 1 Intra-State, 2 Inter-State, 3 Export
    QString storeState = QStringLiteral("Madhya Pradesh");
    QString storeStateCode = QStringLiteral("MP");
    QString storeCountryCodeName = QStringLiteral("IN");  // ISO code
    QString storeCountryCode = QStringLiteral("91");      // dialling code, as the server sends it
    CountryDataInfo billingCountry = geo_constants::countries().front();
    std::optional<StateDataInfo> billingState;
    CountryDataInfo deliveryCountry = geo_constants::countries().front();
    std::optional<StateDataInfo> deliveryState;
    PosAddressModel billingAddress;
    PosAddressModel deliveryAddress;

    // --- Bill figures, in rupees. The lines' figures stay unrounded (but for their
    // percent discounts); the bill's total is rounded once to whole paise and every
    // figure from it on is whole paise, so total + round-off is the net payable exactly,
    // and the wallet, the amount paid now and the remainder add up to it. A bill beyond
    // what paise can count (pos_money::kMaxBillRupees) or with a line that is not a
    // number has figures that are not numbers (figuresValid) ------------------------
    double totalPrice() const;      // sum of unit price x quantity
    double totalDiscounts() const;  // sum of the lines' effective discounts
    double taxableAmount() const;
    double totalTaxes() const;
    double packagingCost() const;    // the packaging text; 0 when not a number
    double deliveryCharges() const;  // the delivery text, for Home Delivery only
    double totalPayableWithoutRoundoff() const;
    double currentRoundOff() const;  // typed when manual, else automatic
    double netPayable() const;       // to the paisa, never below 0
    double giftWalletApplied() const;
    double remainingAfterWallet() const;
    // Collected at the counter now. A negative advance counts as 0, so the wallet, this
    // and the remainder always add up to the net payable.
    double payableNow() const;
    double remainderAfterAdvance() const;
    double ccAmount() const;   // the remainder, when it goes on credit
    double codAmount() const;  // the remainder, when it is cash on delivery
    double paymentsTotal() const;
    // The round-off that brings `total` (taken to whole paise) to a whole rupee under the
    // settings' type (1 up, 2 down, 3 none, else nearest, halves up); 0 for no number.
    double autoRoundOff(double total) const;
    // Every line figure and every bill figure is a number.
    bool figuresValid() const;

    // A lone payment split follows the amount payable now; two or more are the cashier's.
    void syncPaymentAmount();
    // The one way the delivery type changes: the delivery charge counts for Home Delivery
    // only, so a lone split follows at once.
    void setDeliveryType(int type);

    // --- Edits of a cart row; each ends with syncPaymentAmount. A row outside the cart
    // changes nothing. An edit that would make the line's unit price x quantity not a
    // number or more than pos_page::kMaxLineRupees, or its price below 0, is refused: the
    // line keeps its last good values and the edit gives false; refusedLineText() says
    // why ---------------------------------------------------------------------------------
    bool removeLine(int row);
    // The reason of the last refused line edit (pos_page::lineRefusal).
    const QString &refusedLineText() const { return refusedLineText_; }
    // Not a number (empty included) is 0; any value is taken.
    bool setLineUnitPrice(int row, const QString &text);
    // Not a number (empty included) is 1; 0 and below leave the quantity.
    bool setLineQuantity(int row, const QString &text);
    bool decrementLineQuantity(int row);  // only above 1
    bool incrementLineQuantity(int row);
    // A unit differing ignoring case converts the price; the quantity number stays.
    bool setLineUnit(int row, const QString &unitName, const std::vector<Json> &units);
    // Blank or not a number is 0.
    void setLineDiscountPercent(int row, const QString &text);
    void setLineDiscountAmount(int row, const QString &text);
    // The rate of the chosen catalog_taxes row (0 for "0% Tax" or an unknown id).
    void setLineTaxSlab(int row, std::optional<int64_t> taxId, const std::vector<Json> &taxes);
    // An edit of the keyboard-first grid (pos_page::applyLegacyLinePatch).
    bool patchLine(int row, const PosLegacyLinePatch &patch, const std::vector<Json> &units);

    // --- Sales type rules ---------------------------------------------------------
    // "Intra-State", "Inter-State" or "Export".
    static QString salesTypeLabel(int saleType);
    // From the billing pickers: another country is Export, another state Inter-State,
    // the store's state Intra-State; no billing state changes nothing. True when the
    // type changed.
    bool autoSyncSalesTypeFromBilling();
    // From the billing record: what contradicts the chosen type; none for an empty record.
    std::optional<QString> getSalesTypeValidationWarning() const;
    // The settings' default country and state (else the store's) into the four pickers
    // and the country and state of both records. The text fields stay.
    void applyDefaultBillingGeo();
    void applyDefaultBillingGeo(const PosSettings &defaults);

    // The store's own geography: from the account's record of the store, then from its
    // stored store-information object; each value only when not empty.
    void applyStoreGeo(const QString &state, const QString &stateCode, const QString &countryCodeName,
                       const QString &countryCode);
    // "state", "state_code", "country_code_name" and "country_code" as texts (numbers as
    // their digits); anything but an object changes nothing.
    void applyStoreInfo(const Json &info);

private:
    // The bill figures in whole paise, from the total on; none where a figure cannot be
    // counted.
    struct PaiseFigures {
        std::optional<int64_t> total, roundOff, net, wallet, remaining, payableNow, remainder;
    };
    PaiseFigures paiseFigures() const;
    int64_t autoRoundOffPaise(int64_t totalPaise) const;
    CartLine *lineAt(int row);
    bool editLine(int row, const std::function<void(CartLine &)> &change);

    QString refusedLineText_;
};
