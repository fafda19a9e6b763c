#pragma once
// Opens website pages in the system browser.
#include <QUrl>
#include <memory>
#include <optional>
#include <string>

namespace platform {

class UrlLauncher {
public:
    virtual ~UrlLauncher() = default;

    // Opens an absolute http or https address; anything else (a local file, a script, an
    // empty text) is refused with false before the system is asked. Addresses come from
    // the server, so nothing else may reach the system's opener.
    bool openWebPage(const std::string &url);

    // The address as a web page, or none when it is not an absolute http(s) address.
    static std::optional<QUrl> webPage(const std::string &url);

protected:
    // Hands a checked address to the system; false when no browser could be started.
    virtual bool launch(const QUrl &url) = 0;
};

// QDesktopServices::openUrl.
std::shared_ptr<UrlLauncher> makeQtUrlLauncher();
// Opens nothing and says so: what a machine without a registered launcher gets.
std::shared_ptr<UrlLauncher> makeRefusingUrlLauncher();

} // namespace platform
