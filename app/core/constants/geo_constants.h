#pragma once
// The built-in countries with their dialling codes, and the states of India and of the
// United States, with the lookups that turn what a user or a stored record says into a row.
#include <QString>
#include <optional>
#include <vector>

struct CountryDataInfo {
    QString name;
    QString code;      // ISO 3166-1 alpha-2
    QString dialCode;  // digits, without "+"
    QString label() const { return name + QStringLiteral(" (+") + dialCode + QStringLiteral(")"); }
    bool operator==(const CountryDataInfo &) const = default;
};

struct StateDataInfo {
    QString name;
    QString code;
    QString label() const { return name + QStringLiteral(" (") + code + QStringLiteral(")"); }
    bool operator==(const StateDataInfo &) const = default;
};

namespace geo_constants {

// India first: it is the default and the first row of every country list.
const std::vector<CountryDataInfo> &countries();
const std::vector<StateDataInfo> &indiaStates();
const std::vector<StateDataInfo> &usStates();

// Never nothing: a text that names no country gives India.
CountryDataInfo findCountry(const QString &text);
std::vector<StateDataInfo> getStatesForCountry(const QString &countryCode);
std::optional<StateDataInfo> findState(const QString &text, const QString &countryCode);

} // namespace geo_constants
