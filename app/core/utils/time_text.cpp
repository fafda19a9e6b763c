/*
 * Converts between epoch microseconds and local time texts. QDateTime holds only milliseconds, so
 * writing appends the remaining microseconds itself and parsing cuts them off.
 */
#include "core/utils/time_text.h"

#include "platform/platform_services.h"

#include <QTimeZone>
#include <cstdio>

namespace time_text {

std::string localIso(int64_t epochMicros) {
    int64_t ms = epochMicros / 1000;
    int64_t micros = epochMicros % 1000;
    // Division truncates toward zero, so times before 1970 can leave a negative rest: -1 gives 0
    // ms and -1, corrected to -1 ms and 999.
    if (micros < 0) {
        micros += 1000;
        ms -= 1;
    }
    const QDateTime dt = QDateTime::fromMSecsSinceEpoch(ms, Qt::LocalTime);
    std::string text = dt.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")).toStdString();
    if (micros != 0) {
        char buf[8];
        std::snprintf(buf, sizeof buf, "%03d", static_cast<int>(micros));
        text += buf;
    }
    return text;
}

std::string nowLocalIso() { return localIso(platform::Registry::clock().nowMicros()); }

QDateTime parseLocal(const std::string &text) {
    QString t = QString::fromStdString(text).trimmed();
    // Qt reads at most milliseconds; drop the microsecond digits.
    const int dot = t.indexOf(QLatin1Char('.'));
    if (dot > 0 && t.size() > dot + 4) {
        int end = dot + 1;
        while (end < t.size() && t[end].isDigit()) ++end;
        // Keeps the point and three digits, plus whatever follows the fraction, such as a Z:
        // .123456Z becomes .123Z.
        t = t.left(dot + 4) + t.mid(end);
    }
    QDateTime dt = QDateTime::fromString(t, Qt::ISODateWithMs);
    if (!dt.isValid()) dt = QDateTime::fromString(t, Qt::ISODate);
    if (dt.isValid() && dt.timeSpec() != Qt::LocalTime && !t.endsWith(QLatin1Char('Z')) &&
        !t.contains(QLatin1Char('+'))) {
        dt.setTimeSpec(Qt::LocalTime);
    }
    return dt;
}

} // namespace time_text
