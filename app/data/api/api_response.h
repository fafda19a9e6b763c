#pragma once
// One server reply read through the envelope {status, message, data, errors}.
#include "core/utils/json.h"

#include <QByteArray>
#include <optional>
#include <string>

struct ApiResponse {
    bool ok = false;
    std::string message;          // never empty after parse
    std::optional<Json> data;     // an object, or none
    std::optional<Json> errors;   // an object of field errors, or none
    int statusCode = 0;           // 0 for a time-out
    bool envelope = false;        // the body was a JSON object: the server itself answered

    // The text to show for a failed call: the first field error, else the message.
    std::string firstError() const;

    static ApiResponse parse(int httpStatus, const QByteArray &contentType, const QByteArray &body);
    static ApiResponse timedOut();
    // "Invalid server response (<code>).": a body that is no JSON, nested too deep or too large.
    static ApiResponse invalid(int httpStatus);

    static constexpr const char *kTimeoutMessage = "Request timed out. Check internet / API URL.";
};
