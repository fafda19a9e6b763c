/*
 * Keeps fixed tables of countries and states and matches free text against them without regard to
 * case. Each table is built on first use and handed out by reference, while the lookups return
 * copies of a row or of a list. A country lookup that matches nothing falls back to the first row;
 * a state lookup gives no value instead. State lookups first pick a table by country code, and
 * only IN and US have one.
 */
#include "core/constants/geo_constants.h"

namespace geo_constants {

const std::vector<CountryDataInfo> &countries() {
    // Built once, on the first call, and kept until the program exits, so the returned reference
    // stays valid. Row order matters: findCountry takes the first match and falls back to the
    // front row.
    static const std::vector<CountryDataInfo> rows = {
        {"India", "IN", "91"},
        {"United States", "US", "1"},
        {"United Kingdom", "GB", "44"},
        {"United Arab Emirates", "AE", "971"},
        {"Canada", "CA", "1"},
        {"Australia", "AU", "61"},
        {"Saudi Arabia", "SA", "966"},
        {"Singapore", "SG", "65"},
        {"Germany", "DE", "49"},
        {"France", "FR", "33"},
        {"Malaysia", "MY", "60"},
        {"Nepal", "NP", "977"},
        {"Bangladesh", "BD", "880"},
        {"Sri Lanka", "LK", "94"},
        {"South Africa", "ZA", "27"},
        {"New Zealand", "NZ", "64"},
        {"Japan", "JP", "81"},
        {"China", "CN", "86"},
    };
    return rows;
}

const std::vector<StateDataInfo> &indiaStates() {
    static const std::vector<StateDataInfo> rows = {
        {"Andaman and Nicobar Islands", "AN"},
        {"Andhra Pradesh", "AP"},
        {"Arunachal Pradesh", "AR"},
        {"Assam", "AS"},
        {"Bihar", "BR"},
        {"Chandigarh", "CH"},
        {"Chhattisgarh", "CT"},
        {"Daman and Diu", "DD"},
        {"Delhi", "DL"},
        {"Dadra and Nagar Haveli", "DN"},
        {"Goa", "GA"},
        {"Gujarat", "GJ"},
        {"Himachal Pradesh", "HP"},
        {"Haryana", "HR"},
        {"Jharkhand", "JH"},
        {"Jammu and Kashmir", "JK"},
        {"Karnataka", "KA"},
        {"Kerala", "KL"},
        {"Ladakh", "LA"},
        {"Lakshadweep", "LD"},
        {"Maharashtra", "MH"},
        {"Meghalaya", "ML"},
        {"Manipur", "MN"},
        {"Madhya Pradesh", "MP"},
        {"Mizoram", "MZ"},
        {"Nagaland", "NL"},
        {"Orissa (Odisha)", "OR"},
        {"Punjab", "PB"},
        {"Pondicherry", "PY"},
        {"Rajasthan", "RJ"},
        {"Sikkim", "SK"},
        {"Tamil Nadu", "TN"},
        {"Tripura", "TR"},
        {"Uttar Pradesh", "UP"},
        {"Uttarakhand", "UT"},
        {"West Bengal", "WB"},
    };
    return rows;
}

const std::vector<StateDataInfo> &usStates() {
    static const std::vector<StateDataInfo> rows = {
        {"California", "CA"}, {"New York", "NY"}, {"Texas", "TX"},      {"Florida", "FL"},
        {"Illinois", "IL"},   {"Washington", "WA"}, {"Georgia", "GA"},  {"Idaho", "ID"},
        {"Ohio", "OH"},       {"Pennsylvania", "PA"},
    };
    return rows;
}

CountryDataInfo findCountry(const QString &text) {
    const QString trimmed = text.trimmed();
    const auto &rows = countries();
    if (trimmed.isEmpty()) return rows.front();
    // One string serves both code tests: "in" becomes "IN" and "+91" becomes "91". Spaces inside
    // the text stay, so "+9 1" matches nothing.
    const QString codeQuery = trimmed.toUpper().remove(u'+');
    const QString nameQuery = trimmed.toLower();
    // Row by row, so an earlier row wins whichever test matches ("1" is the United States,
    // not Canada).
    for (const auto &c : rows) {
        // The label test lets a label's own text find its row again: nameQuery keeps the plus
        // sign, so "India (+91)" matches.
        if (c.code == codeQuery || c.dialCode == codeQuery || c.name.toLower() == nameQuery ||
            c.label().toLower() == nameQuery)
            return c;
    }
    return rows.front();
}

std::vector<StateDataInfo> getStatesForCountry(const QString &countryCode) {
    // Takes a code, not a name: "India" becomes "INDIA" and gives an empty list.
    const QString code = countryCode.trimmed().toUpper();
    if (code == u"IN") return indiaStates();
    if (code == u"US") return usStates();
    return {};
}

std::optional<StateDataInfo> findState(const QString &text, const QString &countryCode) {
    const QString query = text.trimmed().toLower();
    if (query.isEmpty()) return std::nullopt;
    const auto states = getStatesForCountry(countryCode);
    // Exact matches are tried over the whole list first. Otherwise "OR" would stop at Mizoram,
    // which contains those letters and stands before Orissa.
    for (const auto &s : states) {
        if (s.code.toLower() == query || s.name.toLower() == query) return s;
    }
    // Either way round: "odisha" lies in "Orissa (Odisha)", "Delhi" in "New Delhi".
    for (const auto &s : states) {
        const QString name = s.name.toLower();
        // The first row in table order wins, so "pradesh" gives Andhra Pradesh.
        if (name.contains(query) || query.contains(name)) return s;
    }
    return std::nullopt;
}

} // namespace geo_constants
