#pragma once
// Addresses of the marketplace website's pages, opened in the system browser: the base
// origin without its trailing "/" followed by the page's path. A store's dashboard pages
// lie under "/StoreDashboard/<store id>".
#include <cstdint>
#include <string>

class QWidget;

namespace website_address {

// `baseOrigin` with every trailing "/" removed, then `path` with a leading "/".
std::string join(const std::string &baseOrigin, const std::string &path);
// "/StoreDashboard/<store id>" followed by `suffix` ("/Payroll", "/Bargains?page=1...").
std::string storeDashboardPath(int64_t storeId, const std::string &suffix = {});
// "/<store id>": the store's page on the website.
std::string storePagePath(int64_t storeId);
// The base origin of the signed-in client found from `context`, else the build setting.
std::string baseOriginFor(const QWidget *context);

// Hands `address` to the registered URL launcher. False when it was refused or no browser
// started; `failure` then says why. Never throws.
bool open(const std::string &address, std::string *failure = nullptr);

} // namespace website_address
