// App updates of the fake marketplace: the version announcement, installer files and the
// plain download page of the website.
#include "support/fake_marketplace/fake_marketplace.h"

#include "build_settings.h"

#include <string>

namespace {

// The build part of this program's own version ("1.0.0+229" -> 229).
Json runningBuild() {
    // Without a plus sign the build is the number 0. A plus sign followed by no digits makes stoll
    // throw.
    const std::string v = build_settings::kVersion;
    const size_t plus = v.find('+');
    return plus == std::string::npos ? Json(0) : Json(std::stoll(v.substr(plus + 1)));
}

// "1.0.0+229" gives "1.0.0". Without a plus sign find returns npos, and substr then takes the
// whole text.
Json runningVersion() {
    const std::string v = build_settings::kVersion;
    return v.substr(0, v.find('+'));
}

// Quotes are escaped too, so the result can stand inside a quoted attribute such as href.
std::string htmlEscaped(const std::string &text) { return QString::fromStdString(text).toHtmlEscaped().toStdString(); }

} // namespace

// Gives the live object: the routes read it at each request, so a change made through this
// reference shows in the next reply.
FakeMarketplace::AppRelease &FakeMarketplace::appRelease() { return appRelease_; }

// A second call with the same name replaces the earlier bytes under the same address.
std::string FakeMarketplace::putDownload(const std::string &name, QByteArray bytes) {
    downloads_[name] = std::move(bytes);
    return origin() + "/downloads/" + name;
}

// Has to run after registerUpdateRoutes, which sets these same fields back to the running version.
void FakeMarketplace::seedDemoUpdateOffer() {
    // Not a program at all, and unsigned: the app downloads it and then refuses to run it.
    QByteArray installer(1048576 + 4096, '\0');
    // Two bytes replace two, so the size stays 1052672. "MZ" is how a Windows executable begins.
    installer.replace(0, 2, "MZ");
    appRelease_.build = 230;
    appRelease_.version = "1.0.1";
    appRelease_.downloadUrl = putDownload("Zentora-POS-Setup-230.exe", installer);
}

// The first announcement is the running program's own version with no installer address, so
// nothing newer is offered until a test or the demo seed changes it.
void FakeMarketplace::registerUpdateRoutes() {
    appRelease_.build = runningBuild();
    appRelease_.version = runningVersion();
    appRelease_.downloadPageUrl = nullptr;
    appRelease_.downloadUrl = "";

    handle("GET", "/api/desktop/app-version", [this](const Request &, const Params &) {
        Json data = Json::object();
        data["build"] = appRelease_.build;
        data["version"] = appRelease_.version;
        // Null stands for the built-in page below; another value goes out as it is, whatever its
        // JSON type.
        data["download_page_url"] =
            appRelease_.downloadPageUrl.is_null() ? Json(origin() + "/download-windows") : appRelease_.downloadPageUrl;
        data["download_url"] = appRelease_.downloadUrl;
        return ok(data);
    });

    handle("GET", "/downloads/{name}", [this](const Request &, const Params &params) {
        // The name is only a key into the map, so no file on disk is read.
        const auto it = downloads_.find(params.at("name"));
        if (it == downloads_.end()) return fail(404, "Not found.");
        Script s;
        s.body = it->second;
        s.contentType = "application/octet-stream";
        return s;
    });

    handle("GET", "/download-windows", [this](const Request &, const Params &) {
        std::string link;
        // The type is checked first because get throws on a value that is not a string. With no
        // address the page appears without a link.
        if (appRelease_.downloadUrl.is_string() && !appRelease_.downloadUrl.get<std::string>().empty())
            link = "<p><a href=\"" + htmlEscaped(appRelease_.downloadUrl.get<std::string>()) +
                   "\">Download the installer</a></p>";
        const std::string page = "<!doctype html><html><head><meta charset=\"utf-8\"><title>Download for Windows"
                                 "</title></head><body><h1>Zentora - Sellers App for Windows</h1>"
                                 "<p>Download the newest version and run the installer.</p>" +
                                 link + "</body></html>";
        return html(200, page);
    });
}
