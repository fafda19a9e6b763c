#include "core/utils/crash_log.h"

#include "core/utils/time_text.h"

#include <QFile>
#include <mutex>
#include <sstream>

#if defined(__linux__)
#include <execinfo.h>
#endif

namespace crash_log {
namespace {
std::mutex &lock() {
    static std::mutex m;
    return m;
}
QString &storedPath() {
    static QString p;
    return p;
}
} // namespace

void setPath(const QString &p) {
    std::lock_guard g(lock());
    storedPath() = p;
}

QString path() {
    std::lock_guard g(lock());
    return storedPath();
}

void append(const std::string &message) {
    try {
        std::lock_guard g(lock());
        if (storedPath().isEmpty()) return;
        // Append mode only; the file is never created when its folder is missing.
        QFile f(storedPath());
        if (!f.open(QIODevice::WriteOnly | QIODevice::Append)) return;
        const std::string line = time_text::nowLocalIso() + " " + message + "\n";
        f.write(line.data(), static_cast<qint64>(line.size()));
    } catch (...) {
    }
}

std::string currentStackTrace() {
#if defined(__linux__)
    void *frames[64];
    const int n = backtrace(frames, 64);
    if (n <= 1) return "null";
    char **symbols = backtrace_symbols(frames, n);
    if (!symbols) return "null";
    std::ostringstream out;
    for (int i = 1; i < n; ++i) out << "#" << (i - 1) << " " << symbols[i] << "\n";
    free(symbols);
    std::string s = out.str();
    if (!s.empty()) s.pop_back();
    return s;
#else
    return "null";
#endif
}

std::string describe(const std::exception_ptr &p) {
    if (!p) return "unknown error";
    try {
        std::rethrow_exception(p);
    } catch (const std::exception &e) {
        return e.what();
    } catch (...) {
        return "unknown error";
    }
}

void logUncaught(const std::string &error) {
    append("PLATFORM_ERROR: " + error + "\n" + currentStackTrace());
}

} // namespace crash_log
