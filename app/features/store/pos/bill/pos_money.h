#pragma once
// The roundings and number readings of the bill. Money stays a double; only the
// figures that the bill names as rounded go through round2 or roundCents.
#include <QString>
#include <cstdint>
#include <optional>

namespace pos_money {

// The value with exactly two decimals, rounded on its exact binary value with an exact
// tie going away from zero: 0.125 -> "0.13", while 1.005 and 2.675 (just below the tie
// in binary) give "1.00" and "2.67". Not a finite number gives "0.00".
QString fixed2(double value);

// fixed2 read back as a number: the rounding of percent discounts.
double round2(double value);

// value x 100 rounded to a whole number, halves away from zero, over 100. The product is
// taken in floating point, so 2.675 gives 2.68 here.
double roundCents(double value);

// The largest amount, in rupees, that the bill counts in whole paise.
inline constexpr double kMaxBillRupees = 1e12;

// An amount in whole paise, halves away from zero, as MoneyFormat shows it. The sums of
// a bill carry binary noise (1.90 + 0.095 is 1.99499...), so the amount is first taken
// to a millionth of a rupee, which every figure of a bill is exact in; then 1.995 is
// 2.00 as its text says. None when not finite or beyond kMaxBillRupees.
std::optional<int64_t> toPaise(double rupees);
// The rupees of whole paise, exactly as their decimal text reads (368 -> 3.68).
inline double fromPaise(int64_t paise) { return double(paise) / 100; }

// A decimal number typed into a field, blanks around it allowed ("12", "-3.5", ".5",
// "1e3", "+2"); none for anything else, empty and non-finite values included.
std::optional<double> readReal(const QString &text);

// A quantity as the cart shows it: "2" for a whole number, else the shortest form ("1.5").
QString quantityText(double value);

} // namespace pos_money
