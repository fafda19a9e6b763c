/*
 * Checks money texts in both directions: amounts written with two decimals and grouped digits, and
 * such texts read back to numbers. One set of expectations runs under the default locale and again
 * under a German one, where comma and point swap roles, so formatting and parsing must not depend
 * on either the Qt or the C locale.
 */
#include "core/utils/money_format.h"

#include <QLocale>
#include <clocale>
#include <gtest/gtest.h>
#include <limits>

namespace money_format_test {

namespace {

void expectTexts() {
    struct Case {
        std::optional<double> value;
        const char *amount;
    };
    // As a double 1.005 lies just below the half, so rounding the binary value would give 1.00;
    // the decimal as written decides, giving 1.01. A negative amount that rounds to zero loses its
    // minus sign.
    const Case amounts[] = {
        {std::nullopt, "0.00"}, {0.0, "0.00"},          {1234.5, "1,234.50"},   {999.999, "1,000.00"},
        {1234567.891, "1,234,567.89"}, {-1234.5, "-1,234.50"}, {-0.001, "0.00"}, {100.0, "100.00"},
        // Halves of the written amount go away from zero.
        {0.125, "0.13"},        {1.005, "1.01"},        {2.675, "2.68"},        {-0.125, "-0.13"},
        {0.124999, "0.12"},     {std::numeric_limits<double>::quiet_NaN(), "0.00"},
    };
    for (const auto &c : amounts) EXPECT_EQ(MoneyFormat::amount(c.value).toStdString(), c.amount);

    EXPECT_EQ(MoneyFormat::rs(1234.5).toStdString(), "Rs 1,234.50");
    // Indian grouping takes the last three digits, then pairs: 1234567 becomes 12,34,567.
    EXPECT_EQ(MoneyFormat::inr(1234567).toStdString(), "\u20B912,34,567.00");
    EXPECT_EQ(MoneyFormat::inr(123456.5).toStdString(), "\u20B91,23,456.50");
    EXPECT_EQ(MoneyFormat::inr(12345678).toStdString(), "\u20B91,23,45,678.00");
    EXPECT_EQ(MoneyFormat::inr(999).toStdString(), "\u20B9999.00");
    EXPECT_EQ(MoneyFormat::inr(-5).toStdString(), "-\u20B95.00");

    EXPECT_DOUBLE_EQ(MoneyFormat::parse(MoneyFormat::inr(1234.5)), 1234.5);
    EXPECT_DOUBLE_EQ(MoneyFormat::parse(MoneyFormat::rs(1234.5)), 1234.5);
    EXPECT_DOUBLE_EQ(MoneyFormat::parse(MoneyFormat::inr(-1234567.25)), -1234567.25);
    EXPECT_DOUBLE_EQ(MoneyFormat::parse(" 1e3 "), 1000.0);
    EXPECT_DOUBLE_EQ(MoneyFormat::parse(".5"), 0.5);
    EXPECT_DOUBLE_EQ(MoneyFormat::parse("+7."), 7.0);
    // Unreadable, non-finite and overflowing texts all give 0, so a caller cannot tell them from a
    // real zero.
    for (const char *bad : {"abc", "", "nan", "NaN", "inf", "-inf", "0x1A", "1e999", "1.2.3", "--1", "12a", ".", "e5"})
        EXPECT_EQ(MoneyFormat::parse(QString::fromUtf8(bad)), 0.0) << bad;
}

} // namespace

TEST(MoneyFormat, TextsRoundingAndParsing) { expectTexts(); }

TEST(MoneyFormat, SameTextsUnderAGermanLocale) {
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // setlocale returns null when the system lacks this locale; the C locale is then unchanged and
    // only the Qt half is tried.
    const char *c = std::setlocale(LC_ALL, "de_DE.UTF-8");
    expectTexts();
    if (c) std::setlocale(LC_ALL, "C");
    QLocale::setDefault(before);
}

} // namespace money_format_test
