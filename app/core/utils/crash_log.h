#pragma once
#include <QString>
#include <exception>
#include <string>

namespace crash_log {

// Where entries go; set once at start-up from the build setting.
void setPath(const QString &path);
QString path();

// Appends "<local time> <message>\n"; a failed write is dropped silently.
void append(const std::string &message);

// The calling thread's stack as text, or "null" when none can be had.
std::string currentStackTrace();

// Text of the exception held by p ("unknown error" for non-std exceptions).
std::string describe(const std::exception_ptr &p);

// Logs an error that no handler caught: "PLATFORM_ERROR: <error>\n<stack>".
void logUncaught(const std::string &error);

} // namespace crash_log
