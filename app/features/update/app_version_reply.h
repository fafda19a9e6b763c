#pragma once
// The server's announcement of the newest Windows build (the `data` object of
// GET /api/desktop/app-version), read into what the updater uses.
#include "core/utils/json.h"

#include <cstdint>
#include <optional>
#include <string>

struct AppVersionReply {
    int64_t build = 0;
    std::string version;                     // trimmed; only for the label
    std::string downloadPageUrl;             // never empty
    std::optional<std::string> downloadUrl;  // an http(s) address, or none

    // `baseOrigin` gives the download page when the reply names none.
    static AppVersionReply fromData(const Json &data, const std::string &baseOrigin);

    // An integer, a real (its integer part) or a text holding a decimal integer; 0 for
    // anything else.
    static int64_t buildOf(const Json &value);
    // "v1.0.1+230", "build 230", or none below build 1.
    static std::optional<std::string> versionLabel(const std::string &version, int64_t build);
    // The trimmed text, else the base origin without its trailing slashes and "/download-windows".
    static std::string downloadPageOf(const Json &value, const std::string &baseOrigin);
};
