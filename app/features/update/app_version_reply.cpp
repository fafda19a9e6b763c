/*
 * Turns the announcement's JSON fields into plain values that need no further checking of types.
 * fromData reads each field through a helper that maps a missing, mistyped or malformed value to a
 * fallback (0, empty text or a built address), so one bad field does not spoil the others.
 */
#include "features/update/app_version_reply.h"

#include "platform/url_launcher.h"

#include <charconv>

namespace {

std::string trimmedText(const Json &v) { return v.is_string() ? json_util::trim(v.get<std::string>()) : std::string(); }

// The whole text must be the number: "230" gives 230, while "230a" stops before the end and "+"
// has no digits, so both give none, as does a value too large for int64_t. The plus is skipped by
// hand because from_chars does not accept one.
std::optional<int64_t> decimalInteger(const std::string &text) {
    if (text.empty()) return std::nullopt;
    int64_t value = 0;
    const char *begin = text.data();
    const char *end = begin + text.size();
    if (*begin == '+') ++begin;
    const auto [ptr, ec] = std::from_chars(begin, end, value);
    if (ec != std::errc() || ptr != end || begin == end) return std::nullopt;
    return value;
}

} // namespace

int64_t AppVersionReply::buildOf(const Json &value) {
    if (value.is_number()) return json_util::asInt(value).value_or(0);
    if (value.is_string()) return decimalInteger(json_util::trim(value.get<std::string>())).value_or(0);
    return 0;
}

std::optional<std::string> AppVersionReply::versionLabel(const std::string &version, int64_t build) {
    if (build < 1) return std::nullopt;
    if (version.empty()) return "build " + std::to_string(build);
    return "v" + version + "+" + std::to_string(build);
}

std::string AppVersionReply::downloadPageOf(const Json &value, const std::string &baseOrigin) {
    std::string page = trimmedText(value);
    if (!page.empty()) return page;
    std::string base = baseOrigin;
    while (!base.empty() && base.back() == '/') base.pop_back();
    return base + "/download-windows";
}

AppVersionReply AppVersionReply::fromData(const Json &data, const std::string &baseOrigin) {
    AppVersionReply reply;
    reply.build = buildOf(json_util::get(data, "build"));
    reply.version = trimmedText(json_util::get(data, "version"));
    reply.downloadPageUrl = downloadPageOf(json_util::get(data, "download_page_url"), baseOrigin);
    // The installer is fetched and run: only a web address counts, never a local file.
    const std::string url = trimmedText(json_util::get(data, "download_url"));
    // A refused address leaves downloadUrl unset, and the rest of the reply stays usable.
    if (!url.empty() && platform::UrlLauncher::webPage(url)) reply.downloadUrl = url;
    return reply;
}
