/*
 * Answers GET requests outside the API and file paths with one placeholder page that shows the
 * requested address. It stays off until seedDemoWebsite sets the flag; websitePage reads that flag
 * on each call and returns no value when the request is not its own.
 */
#include "fake_marketplace.h"

#include "data/api/form_encoding.h"

namespace {

std::string escapeHtml(const std::string &text) { return QString::fromStdString(text).toHtmlEscaped().toStdString(); }

// Searching backwards from position 0 can match only at the start, so the rest of the text is not
// scanned.
bool startsWith(const std::string &s, const std::string &prefix) { return s.rfind(prefix, 0) == 0; }

} // namespace

void FakeMarketplace::seedDemoWebsite() { serveWebsitePages_ = true; }

std::optional<FakeMarketplace::Script> FakeMarketplace::websitePage(const Request &request) const {
    if (!serveWebsitePages_ || request.method != "GET") return std::nullopt;
    const std::string &path = request.path;
    // A whole path segment has to match: "/api" and "/api/x" are left out, while "/apix" gets the
    // page.
    for (const char *served : {"/api", "/uploads", "/downloads"})
        if (path == served || startsWith(path, std::string(served) + "/")) return std::nullopt;
    // Decoded here and escaped when inserted below; the other order would let "%3Cb%3E" turn into
    // a real tag.
    const std::string shown = form_encoding::decodeComponent(request.target);
    const std::string body =
        "<!doctype html><html lang=\"en\"><head><meta charset=\"utf-8\"><title>Zentora demo website</title>"
        "<style>body{font-family:system-ui,sans-serif;background:#f4f6f7;color:#1c2833;margin:0}"
        "main{max-width:640px;margin:80px auto;background:#fff;border:1px solid #e3e8eb;border-radius:12px;"
        "padding:32px}h1{font-size:22px;margin:0 0 12px;color:#1b4f72}code{background:#eef2f4;padding:2px 6px;"
        "border-radius:4px;word-break:break-all}p{line-height:1.5}</style></head><body><main>"
        "<h1>Zentora demo website</h1><p>This is the page of the marketplace website at</p><p><code>" +
        escapeHtml(shown) +
        "</code></p><p>The demo marketplace has no website of its own; the real marketplace shows this page "
        "here.</p></main></body></html>";
    Script s;
    s.status = 200;
    s.contentType = "text/html; charset=utf-8";
    s.body = QByteArray::fromStdString(body);
    return s;
}
