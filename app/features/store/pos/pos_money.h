#pragma once
// The roundings and number readings of the bill. Money stays a double; only the
// figures that the bill names as rounded go through round2 or roundCents.
#include <QString>
#include <optional>

namespace pos_money {

// The value with exactly two decimals, rounded on its exact binary value with an exact
// tie going away from zero: 0.125 -> "0.13", while 1.005 and 2.675 (just below the tie
// in binary) give "1.00" and "2.67". Not a finite number gives "0.00".
QString fixed2(double value);

// fixed2 read back as a number: the rounding of percent discounts.
double round2(double value);

// value x 100 rounded to a whole number, halves away from zero, over 100: the net
// payable. The product is taken in floating point, so 2.675 gives 2.68 here.
double roundCents(double value);

// A decimal number typed into a field, blanks around it allowed ("12", "-3.5", ".5",
// "1e3", "+2"); none for anything else, empty and non-finite values included.
std::optional<double> readReal(const QString &text);

// A quantity as the cart shows it: "2" for a whole number, else the shortest form ("1.5").
QString quantityText(double value);

} // namespace pos_money
