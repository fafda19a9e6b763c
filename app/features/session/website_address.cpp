/*
 * Builds website addresses and hands them to the system browser. The path functions return a
 * leading slash, join puts origin and path together, and open turns refusals and exceptions into
 * false with an optional reason.
 */
#include "features/session/website_address.h"

#include "build_settings.h"
#include "features/session/app_controller_lookup.h"
#include "features/session/auth_controller.h"
#include "platform/platform_services.h"
#include "platform/url_launcher.h"

namespace website_address {

std::string join(const std::string &baseOrigin, const std::string &path) {
    std::string base = baseOrigin;
    while (!base.empty() && base.back() == '/') base.pop_back();
    // An empty path gives the origin with one trailing slash; "Payroll" gets the missing slash in
    // front.
    if (path.empty() || path.front() != '/') return base + "/" + path;
    return base + path;
}

std::string storeDashboardPath(int64_t storeId, const std::string &suffix) {
    return "/StoreDashboard/" + std::to_string(storeId) + suffix;
}

std::string storePagePath(int64_t storeId) { return "/" + std::to_string(storeId); }

std::string baseOriginFor(const QWidget *context) {
    if (auto *auth = app_controllers::find<AuthController>(context)) return auth->api().baseUrl;
    return build_settings::kBaseOrigin;
}

bool open(const std::string &address, std::string *failure) {
    try {
        // The lookup sits inside the try as well, so an exception from it also ends as a failure
        // text.
        const auto launcher = platform::Registry::urlLauncher();
        // An address that webPage rejects is not passed on to openWebPage.
        if (!platform::UrlLauncher::webPage(address)) {
            if (failure) *failure = "not a web address";
            return false;
        }
        if (launcher->openWebPage(address)) return true;
        if (failure) *failure = "the system did not open it";
    } catch (const std::exception &e) {
        if (failure) *failure = e.what();
    } catch (...) {
        if (failure) *failure = "unknown error";
    }
    return false;
}

} // namespace website_address
