#pragma once
// Money texts of Indian rupees. Every function gives the same text on every machine,
// whatever the process locale.
//
// Halves: an amount is rounded to paise on its shortest decimal text (the digits the
// user typed or the server sent), half away from zero, so 0.125 -> 0.13, 1.005 -> 1.01,
// 2.675 -> 2.68 and -0.125 -> -0.13. Rounding the binary value instead would turn
// 1.005 and 2.675 down, which no cashier would understand.
#include <QString>
#include <optional>

class MoneyFormat {
public:
    // Two decimals, "," between groups of three, no currency sign; none counts as 0.
    static QString amount(std::optional<double> value);
    // "Rs " + amount: the printed documents.
    static QString rs(double value);
    // "₹" with Indian grouping (1,23,45,678.00); a negative amount as "-₹5.00": the screens.
    static QString inr(double value);
    // Reads what the three above write: drops every "₹", ",", white space, "R" and "s",
    // then reads a finite decimal number (sign, digits, point, exponent). Anything else is 0.
    static double parse(const QString &text);
};
