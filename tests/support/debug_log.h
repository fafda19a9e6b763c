/*
 * Swaps Qt's message handler for one that stores each message's text for searching; the previous
 * handler is not called meanwhile and returns on destruction.
 */
#pragma once
// The Qt log lines (debug, warning, ...) written while it lives.
#include <QtGlobal>
#include <QString>
#include <string>
#include <vector>

namespace testing_support {

class DebugLog {
public:
    DebugLog() {
        current() = this;
        previous_ = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &msg) {
            if (current()) current()->lines.push_back(msg.toStdString());
        });
    }
    ~DebugLog() {
        qInstallMessageHandler(previous_);
        current() = nullptr;
    }
    DebugLog(const DebugLog &) = delete;
    DebugLog &operator=(const DebugLog &) = delete;

    bool contains(const std::string &text) const { return count(text) > 0; }
    // Lines holding the text.
    size_t count(const std::string &text) const {
        size_t n = 0;
        // A line holding the text twice still adds one.
        for (const auto &l : lines) n += l.find(text) != std::string::npos ? 1 : 0;
        return n;
    }
    std::vector<std::string> lines;

private:
    // Qt takes a plain function pointer as handler, so the lambda cannot capture `this` and
    // reaches the object through this static.
    static DebugLog *&current() {
        static DebugLog *log = nullptr;
        return log;
    }
    QtMessageHandler previous_ = nullptr;
};

} // namespace testing_support
