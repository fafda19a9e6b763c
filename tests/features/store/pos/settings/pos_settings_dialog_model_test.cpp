// The POS settings dialog's working values without a screen: what it opens with, its
// choice rules, the record "Save Settings" writes, the bill changes and the message.
#include "features/store/pos/settings/pos_settings_dialog_model.h"

#include <gtest/gtest.h>

namespace pos_settings_dialog_model_test {

namespace {

using Model = PosSettingsDialogModel;

// Id and rate are Json, so a test can pass a number, a text or null, as stored tax rows may hold
// them.
Json tax(Json id, const char *name, Json rate) { return Json{{"id", std::move(id)}, {"name", name}, {"rate", std::move(rate)}}; }

Model modelOf(const PosSettings &s, std::vector<platform::PrinterInfo> printers = {}) { return Model(s, {}, std::move(printers)); }

TEST(PosSettingsDialogModel, OpensWithTheRecordsValuesAsTexts) {
    struct Case {
        double discount;
        const char *text;
    };
    // Zero and negative discounts open as a bare "0". Others show at least one decimal and keep
    // further ones: 5 gives "5.0", 7.25 stays "7.25".
    for (const Case c : {Case{5, "5.0"}, Case{0, "0"}, Case{-3, "0"}, Case{7.25, "7.25"}, Case{10, "10.0"}}) {
        EXPECT_EQ(modelOf(PosSettings{.defaultDiscount = c.discount}).discountText, c.text) << c.discount;
    }
    struct Pack {
        double cost;
        const char *text;
    };
    // Packaging cost has two decimals, for zero as well, unlike the discount above.
    for (const Pack p : {Pack{12.5, "12.50"}, Pack{0, "0.00"}, Pack{3, "3.00"}}) {
        EXPECT_EQ(modelOf(PosSettings{.defaultPackagingCost = p.cost}).packagingText, p.text) << p.cost;
    }
    // Always one custom row; the workspace is floor only for exactly "floor".
    Model none = modelOf(PosSettings{.holdWorkspace = "Floor"});
    // The one row is blank and gives the user a place to type; savedRecord leaves blank rows out.
    EXPECT_EQ(none.customMethodRows, std::vector<QString>{QString()});
    EXPECT_EQ(none.holdWorkspace, "list");
    EXPECT_FALSE(none.printer);
    EXPECT_TRUE(none.offerEntryText.isEmpty());
    Model two = modelOf(PosSettings{.customPaymentMethods = {"Shop QR", "Ravi"}, .holdWorkspace = "floor"});
    EXPECT_EQ(two.customMethodRows, (std::vector<QString>{"Shop QR", "Ravi"}));
    EXPECT_EQ(two.holdWorkspace, "floor");
}

TEST(PosSettingsDialogModel, CountryAndStateFollowTheRulesOfTheGeographyTable) {
    // Opening: the code, else the dialling code, else the name; India when nothing matches.
    EXPECT_EQ(modelOf(PosSettings{.defaultCountryCode = "US", .defaultStateCode = "GA"}).country().code, "US");
    EXPECT_EQ(modelOf(PosSettings{.defaultCountryCode = "", .defaultDialingCode = "+49"}).country().code, "DE");
    EXPECT_EQ(modelOf(PosSettings{.defaultCountry = "Germany", .defaultCountryCode = "", .defaultDialingCode = ""})
                  .country()
                  .code,
              "DE");
    EXPECT_EQ(modelOf(PosSettings{.defaultCountryCode = "ZZ"}).country().code, "IN");
    // With no state code the name is looked up among the states of the default country, India.
    Model byName = modelOf(PosSettings{.defaultState = "Goa", .defaultStateCode = ""});
    ASSERT_TRUE(byName.state());
    EXPECT_EQ(byName.state()->code, "GA");
    EXPECT_EQ(byName.stateList().size(), 36u);

    const CountryDataInfo us = geo_constants::findCountry("US");
    const CountryDataInfo germany = geo_constants::findCountry("DE");
    struct Case {
        const char *from;
        const char *expectedCode;
        const char *expectedName;
    };
    // The state code is looked up again in the new country's list. GA exists there too, so it
    // stays but now means Georgia instead of Goa. MP has no match, and California takes its place.
    for (const Case c : {Case{"GA", "GA", "Georgia"}, Case{"MP", "CA", "California"}}) {
        Model m = modelOf(PosSettings{.defaultStateCode = c.from});
        m.chooseCountry(us);
        ASSERT_TRUE(m.state()) << c.from;
        EXPECT_EQ(m.state()->code, c.expectedCode);
        EXPECT_EQ(m.state()->name, c.expectedName);
        EXPECT_EQ(m.stateList().size(), 10u);
    }
    // Germany has no states in the table, so the old GA must go. Kept, it would be saved as an
    // Indian state code beside a German country.
    Model m = modelOf(PosSettings{.defaultStateCode = "GA"});
    m.chooseCountry(germany);
    EXPECT_FALSE(m.state());
    EXPECT_TRUE(m.stateList().empty());
    // Country name, code and dialling code are saved together from the chosen country, so they
    // cannot contradict each other.
    const PosSettings saved = m.savedRecord(PosSettings{});
    EXPECT_EQ(saved.defaultCountry, "Germany");
    EXPECT_EQ(saved.defaultCountryCode, "DE");
    EXPECT_EQ(saved.defaultDialingCode, "+49");
    EXPECT_EQ(saved.defaultState, "");
    EXPECT_EQ(saved.defaultStateCode, "");
}

TEST(PosSettingsDialogModel, OfferRowsAndDropDownEntries) {
    Model m = modelOf(PosSettings{.attachedOfferName = "OLD"});
    // An entry of nothing but spaces must not replace the offer already attached.
    m.offerEntryText = "   ";
    m.attachOffer();
    EXPECT_EQ(m.attachedOfferName, "OLD");
    m.offerEntryText = "  DIWALI10 ";
    m.attachOffer();
    EXPECT_EQ(m.attachedOfferName, "DIWALI10");
    // The entry field is emptied once its text has been taken over.
    EXPECT_TRUE(m.offerEntryText.isEmpty());
    m.removeAttachedOffer();
    EXPECT_TRUE(m.attachedOfferName.isEmpty());

    // Custom rows: at least one stays; payment options follow them trimmed, blanks skipped.
    m.removeCustomRow(0);
    // Removing the last row leaves a blank one in its place.
    EXPECT_EQ(m.customMethodRows.size(), 1u);
    m.customMethodRows[0] = "  Shop QR ";
    m.addCustomRow();
    m.addCustomRow();
    // The rows are now "  Shop QR ", "" and "Ravi". The blank middle one gives no payment option,
    // so the five labels are three fixed ones and two custom ones.
    m.customMethodRows[2] = "Ravi";
    std::vector<QString> labels;
    for (const auto &o : m.paymentOptions()) labels.push_back(o.label);
    EXPECT_EQ(labels, (std::vector<QString>{"Cash", "QR / UPI", "Credit/Debit Card", "Shop QR", "Ravi"}));
    // The fixed methods store a short value apart from their label; a custom method's trimmed name
    // serves as both.
    EXPECT_EQ(m.paymentOptions()[0].value, "CASH");
    EXPECT_EQ(m.paymentOptions()[1].value, "UPI");
    EXPECT_EQ(m.paymentOptions()[2].value, "CARD");
    EXPECT_EQ(m.paymentOptions()[3].value, "Shop QR");

    // Tax rows: the rate as stored.
    Model taxes(PosSettings{}, {tax(3, "GST", 18), tax(4, "GST", 5.0), tax("7", "Cess", "12"), tax(nullptr, "Bad", 1)},
                {});
    // Four options come from four tax rows: "No Tax" is added in front, and the row with a null id
    // is left out because it could not be chosen by id.
    const auto t = taxes.taxOptions();
    ASSERT_EQ(t.size(), 4u);
    EXPECT_EQ(t[0].label, "No Tax (0%)");
    EXPECT_FALSE(t[0].value);
    // The rate appears as it was stored: 18 as "18%", 5.0 as "5.0%" and the text "12" as "12%".
    // This also tells the two taxes named GST apart.
    EXPECT_EQ(t[1].label, "GST (18%)");
    EXPECT_EQ(t[1].value, 3);
    EXPECT_EQ(t[2].label, "GST (5.0%)");
    EXPECT_EQ(t[3].label, "Cess (12%)");
    // The id was stored as the text "7" and is offered as a number.
    EXPECT_EQ(t[3].value, 7);
}

TEST(PosSettingsDialogModel, PrinterEntriesAndWhichOneShows) {
    // The third printer has no name, so its address has to serve as its label.
    const std::vector<platform::PrinterInfo> printers{{"Counter-1", "ipp://c1", false},
                                                      {"Office", "ipp://o", true},
                                                      {"", "ipp://bare", false}};
    Model listed = modelOf(PosSettings{.defaultPrinter = "Office"}, printers);
    const auto options = listed.printerOptions();
    ASSERT_EQ(options.size(), 4u);
    EXPECT_EQ(options[0].label, "System Default / Prompt each time");
    EXPECT_TRUE(options[0].value.isEmpty());
    EXPECT_EQ(options[1].label, "Counter-1");
    EXPECT_EQ(options[2].label, "Office (OS Default)");
    // The "(OS Default)" mark belongs to the label alone. In the value it would stop the saved
    // name "Office" from matching.
    EXPECT_EQ(options[2].value, "Office");
    EXPECT_EQ(options[3].label, "ipp://bare");
    // Counts within the options, where the system default is entry 0: Office is second in the
    // printer list and so has index 2.
    EXPECT_EQ(listed.shownPrinterIndex(), 2);
    EXPECT_EQ(listed.printChoice(), (PosSettingsPrintChoice{QStringLiteral("Office"), "80mm", false}));

    // An unlisted saved printer shows the first entry but keeps its name; a failed listing
    // offers only the system default.
    Model unlisted = modelOf(PosSettings{.defaultPrinter = "Gone", .receiptPaperSize = "58mm", .directPrint = true}, {});
    EXPECT_EQ(unlisted.printerOptions().size(), 1u);
    EXPECT_EQ(unlisted.shownPrinterIndex(), 0);
    EXPECT_EQ(unlisted.printChoice(), (PosSettingsPrintChoice{QStringLiteral("Gone"), "58mm", true}));
    // An empty name stands for the first entry. It clears the saved name, so neither the print
    // choice nor the saved record holds a printer afterwards.
    unlisted.choosePrinter(QString());
    EXPECT_FALSE(unlisted.printChoice().printerName);
    EXPECT_FALSE(unlisted.savedRecord(PosSettings{}).defaultPrinter);
}

TEST(PosSettingsDialogModel, TheRecordSaveWrites) {
    struct Case {
        const char *text;
        double discount;
    };
    // Discounts are trimmed and held to 0 to 99, so "150" becomes 99. "nan" and "inf" are
    // spellings a number parser may accept, yet they must end as 0 like any other unusable text.
    for (const Case c : {Case{"150", 99}, Case{"-5", 0}, Case{"abc", 0}, Case{" 10 ", 10}, Case{"", 0},
                         Case{"12.5", 12.5}, Case{"nan", 0}, Case{"inf", 0}}) {
        Model m = modelOf(PosSettings{});
        m.discountText = c.text;
        EXPECT_EQ(m.savedRecord(PosSettings{}).defaultDiscount, c.discount) << c.text;
    }
    // Uses the same Case type, with discount holding the expected packaging cost.
    for (const Case c : {Case{"-50", 0}, Case{"abc", 0}, Case{" 12.5 ", 12.5}, Case{"", 0}}) {
        Model m = modelOf(PosSettings{});
        m.packagingText = c.text;
        EXPECT_EQ(m.savedRecord(PosSettings{}).defaultPackagingCost, c.discount) << c.text;
    }

    // The six fields the dialog does not show keep the current record's values.
    const PosSettings current{.attachedOfferId = 9,
                              .defaultSaleType = 3,
                              .customPaymentMethods = {"Shop QR"},
                              .taxInclusive = false,
                              .defaultPayment = "Shop QR",
                              .roundOffMode = "down",
                              .receiptHeader = "Shop 4",
                              .soundOnScan = false,
                              .posUiMode = "legacy"};
    Model m = modelOf(current);
    // Replaces the list that held "Shop QR", the method the default payment still names. On
    // saving, the blank row is dropped and " Ravi " trimmed.
    m.customMethodRows = {"  ", " Ravi "};
    m.footerText = "  Come again \n";
    m.holdWorkspace = "floor";
    m.defaultTaxId = 4;
    m.autoPrint = true;
    // The current record is the base, and the dialog's own values are written over it. Without it
    // the fields the dialog does not show would fall back to their defaults.
    const PosSettings s = m.savedRecord(current);
    EXPECT_EQ(s.attachedOfferId, 9);
    EXPECT_FALSE(s.taxInclusive);
    EXPECT_EQ(s.roundOffMode, "down");
    EXPECT_EQ(s.receiptHeader, "Shop 4");
    EXPECT_FALSE(s.soundOnScan);
    EXPECT_EQ(s.posUiMode, "legacy");
    // A stored sales type 3 stays unless another is chosen; the default payment whose row
    // was removed keeps its name.
    EXPECT_EQ(s.defaultSaleType, 3);
    EXPECT_EQ(s.defaultPayment, "Shop QR");
    EXPECT_EQ(s.customPaymentMethods, std::vector<std::string>{"Ravi"});
    EXPECT_EQ(s.receiptFooter, "Come again");
    EXPECT_EQ(s.holdWorkspace, "floor");
    EXPECT_EQ(s.defaultTaxId, 4);
    EXPECT_TRUE(s.autoPrint);
}

TEST(PosSettingsDialogModel, BillChangesAndTheMessage) {
    const PosSettings saved{.defaultDiscount = 10, .defaultSaleType = 2, .defaultDeliveryType = 2,
                            .defaultPayment = "UPI", .defaultPackagingCost = 12.5};
    // The packaging cost is handed over as text with two decimals, the discount as a number.
    EXPECT_EQ(Model::billChanges(saved), (PosSettingsBillChanges{2, 2, "12.50", "UPI", 10.0}));
    // A discount of 0 gives no line discount at all, not a discount of 0.
    EXPECT_FALSE(Model::billChanges(PosSettings{}).lineDiscountPercent);

    // The percentage keeps one decimal for whole numbers too, so 10 reads "10.0%".
    EXPECT_EQ(Model::savedMessage(true, saved), (PosSettingsSavedMessage{"Settings saved (Discount 10.0%)", true}));
    EXPECT_EQ(Model::savedMessage(true, PosSettings{}).text, "Settings saved (Discount 0.0%)");
    EXPECT_EQ(Model::savedMessage(true, PosSettings{.defaultDiscount = 7.5}).text, "Settings saved (Discount 7.5%)");
    // When the database write fails, the message leaves out the discount and its flag is false.
    EXPECT_EQ(Model::savedMessage(false, saved),
              (PosSettingsSavedMessage{"Settings saved locally (DB write issue — using backup)", false}));
}

} // namespace

} // namespace pos_settings_dialog_model_test
