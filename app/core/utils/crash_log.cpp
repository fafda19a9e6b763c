/*
 * Writes timestamped entries to one log file, whose path is shared state behind a mutex. An
 * escaped exception is turned into text by describe; logUncaught adds a stack trace and passes
 * both to append, which drops entries while no path is set.
 */
#include "core/utils/crash_log.h"

#include "core/utils/stack_trace.h"
#include "core/utils/time_text.h"

#include <QFile>
#include <mutex>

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
        // Held until the write ends, so threads can't interleave entries. Inside it, storedPath()
        // is read directly: path() would lock the same non-recursive mutex again.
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

std::string currentStackTrace() { return stack_trace::capture(); }

std::string describe(const std::exception_ptr &p) {
    // Rethrowing a null exception_ptr is undefined behaviour.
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
