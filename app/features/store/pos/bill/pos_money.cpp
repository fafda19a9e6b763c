#include "features/store/pos/bill/pos_money.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>

namespace pos_money {

namespace {

QString toFixed(double value, int decimals) {
    char buf[512];
    auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
    if (res.ec != std::errc()) return QStringLiteral("0.00");
    return QString::fromLatin1(buf, static_cast<int>(res.ptr - buf));
}

// x lies exactly halfway between two cents when x x 100 ends in .5 exactly, which for a
// binary double means x x 8 is an odd whole number. Ties at larger magnitudes cannot
// be told from their neighbours and are left to the formatter.
bool isCentTie(double x) {
    if (std::fabs(x) >= 1e15) return false;
    const double eighths = x * 8;  // exact: a power of two
    return std::floor(eighths) == eighths && std::fmod(std::fabs(eighths), 2.0) == 1.0;
}

} // namespace

QString fixed2(double value) {
    if (!std::isfinite(value)) return QStringLiteral("0.00");
    // The formatter rounds exact ties to even; a tie goes away from zero here.
    if (isCentTie(value)) value = std::round(value * 100) / 100;
    QString text = toFixed(value, 2);
    if (text == QLatin1String("-0.00")) text = QStringLiteral("0.00");
    return text;
}

double round2(double value) {
    const std::string text = fixed2(value).toStdString();
    double out = 0;
    std::from_chars(text.data(), text.data() + text.size(), out);
    return out;
}

double roundCents(double value) { return std::round(value * 100) / 100; }

std::optional<int64_t> toPaise(double rupees) {
    if (!std::isfinite(rupees) || std::fabs(rupees) > kMaxBillRupees) return std::nullopt;
    const int64_t micro = std::llround(rupees * 1e6);  // halves away from zero
    const int64_t whole = (std::llabs(micro) + 5000) / 10000;
    return micro < 0 ? -whole : whole;
}

std::optional<double> readReal(const QString &text) {
    std::string s = text.trimmed().toStdString();
    if (s.empty()) return std::nullopt;
    std::size_t from = 0;
    if (s[0] == '+') {
        from = 1;
        if (s.size() == 1 || s[1] == '+' || s[1] == '-') return std::nullopt;
    }
    // from_chars also reads "inf" and "nan", which no price or quantity may be.
    for (std::size_t i = from; i < s.size(); ++i) {
        const char c = s[i];
        if (!((c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E'))
            return std::nullopt;
    }
    double out = 0;
    auto [p, ec] = std::from_chars(s.data() + from, s.data() + s.size(), out);
    if (ec != std::errc() || p != s.data() + s.size() || !std::isfinite(out)) return std::nullopt;
    return out;
}

QString quantityText(double value) {
    if (!std::isfinite(value)) return QStringLiteral("0");
    char buf[512];
    std::to_chars_result res;
    if (value == std::trunc(value))
        res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, 0);
    else
        res = std::to_chars(buf, buf + sizeof buf, value);
    if (res.ec != std::errc()) return QStringLiteral("0");
    return QString::fromLatin1(buf, static_cast<int>(res.ptr - buf));
}

} // namespace pos_money
