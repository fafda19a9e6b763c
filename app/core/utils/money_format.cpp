/*
 * Writes amounts as rupee texts and reads them back, working on decimal digits in strings so that
 * no locale setting takes part. Both writers first round to a sign, whole digits and two cents
 * digits, then group the whole digits in threes or in the Indian way. The reader strips the
 * currency marks and commas, checks the remaining text against a pattern and only then converts
 * it.
 */
#include "core/utils/money_format.h"

#include <QRegularExpression>
#include <charconv>
#include <cmath>
#include <string>

namespace {

struct Paise {
    bool negative = false;
    std::string whole;  // decimal digits, no leading zeros but "0"
    std::string cents;  // two digits
};

// Rounds to two decimals on the shortest decimal text of the value, half away from zero.
Paise roundToPaise(double value) {
    Paise p;
    if (!std::isfinite(value)) value = 0;
    // Fixed notation of a double needs a few hundred characters at most: 309 digits for the
    // largest.
    char buf[512];
    auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
    std::string text = res.ec == std::errc() ? std::string(buf, res.ptr) : std::string("0");
    if (!text.empty() && text[0] == '-') {
        p.negative = true;
        text.erase(0, 1);
    }
    const auto dot = text.find('.');
    std::string whole = dot == std::string::npos ? text : text.substr(0, dot);
    std::string frac = dot == std::string::npos ? std::string() : text.substr(dot + 1);
    // The third decimal alone decides: 1.005 has the decimals 005, so the 5 rounds the kept digits
    // 100 up to 101, which is 1.01.
    const bool up = frac.size() > 2 && frac[2] >= '5';
    frac.resize(2, '0');
    std::string digits = whole + frac;
    // Adds one to the last digit and carries through nines: 9.995 keeps 999, which becomes 000 and
    // gets a 1 in front, so 10.00.
    if (up) {
        int i = static_cast<int>(digits.size()) - 1;
        while (i >= 0 && digits[i] == '9') digits[i--] = '0';
        if (i >= 0) ++digits[i];
        else digits.insert(digits.begin(), '1');
    }
    p.cents = digits.substr(digits.size() - 2);
    p.whole = digits.substr(0, digits.size() - 2);
    const auto nz = p.whole.find_first_not_of('0');
    p.whole = nz == std::string::npos ? "0" : p.whole.substr(nz);
    if (p.whole == "0" && p.cents == "00") p.negative = false;  // no "-0.00"
    return p;
}

std::string groupWestern(const std::string &whole) {
    std::string out;
    const int n = static_cast<int>(whole.size());
    for (int i = 0; i < n; ++i) {
        if (i > 0 && (n - i) % 3 == 0) out += ',';
        out += whole[i];
    }
    return out;
}

// The last three digits, then groups of two.
std::string groupIndian(const std::string &whole) {
    if (whole.size() <= 3) return whole;
    // 12345678 splits into 12345 and 678; commas fall where an even count of head digits is left,
    // giving 1,23,45 and then ,678.
    const std::string head = whole.substr(0, whole.size() - 3);
    std::string out;
    const int n = static_cast<int>(head.size());
    for (int i = 0; i < n; ++i) {
        if (i > 0 && (n - i) % 2 == 0) out += ',';
        out += head[i];
    }
    return out + ',' + whole.substr(whole.size() - 3);
}

} // namespace

QString MoneyFormat::amount(std::optional<double> value) {
    const Paise p = roundToPaise(value.value_or(0.0));
    return QString::fromStdString((p.negative ? "-" : "") + groupWestern(p.whole) + "." + p.cents);
}

QString MoneyFormat::rs(double value) { return QStringLiteral("Rs ") + amount(value); }

QString MoneyFormat::inr(double value) {
    const Paise p = roundToPaise(value);
    return QString::fromStdString(std::string(p.negative ? "-" : "") + "\u20B9" + groupIndian(p.whole) + "." +
                                  p.cents);
}

double MoneyFormat::parse(const QString &text) {
    QString rest;
    rest.reserve(text.size());
    for (const QChar c : text) {
        if (c == QChar(0x20B9) || c == u',' || c == u'R' || c == u's' || c.isSpace()) continue;
        rest += c;
    }
    static const QRegularExpression number(QStringLiteral(R"(^[+-]?([0-9]+\.?[0-9]*|\.[0-9]+)([eE][+-]?[0-9]+)?$)"));
    if (!number.match(rest).hasMatch()) return 0;
    const std::string s = rest.toStdString();
    // std::from_chars takes a minus but no plus sign. The pattern has refused an empty text, so
    // s[0] exists.
    const char *first = s.data() + (s[0] == '+' ? 1 : 0);
    double v = 0;
    auto res = std::from_chars(first, s.data() + s.size(), v);
    if (res.ec != std::errc() || !std::isfinite(v)) return 0;
    return v;
}
