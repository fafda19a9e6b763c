#pragma once
#include <QDateTime>
#include <cstdint>
#include <string>

namespace time_text {

// Local ISO-8601 text: date, 'T', time with milliseconds, three more digits only when
// the microseconds are not zero, no zone.
std::string localIso(int64_t epochMicros);
// The same for the registered clock's current time.
std::string nowLocalIso();
// Parses a stored local time text; an invalid QDateTime when unreadable.
QDateTime parseLocal(const std::string &text);

} // namespace time_text
