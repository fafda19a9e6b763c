/*
 * Opens an address in the system browser only once it has parsed as an absolute http or https
 * address. openWebPage sends the text through webPage and gives the parsed result to the launch
 * override, which either asks QDesktopServices or refuses. Registry shares one launcher and
 * installs the refusing one while none is set.
 */
#include "platform/url_launcher.h"

#include "platform/platform_services.h"

#include <QDesktopServices>

namespace platform {
namespace {

class QtUrlLauncher final : public UrlLauncher {
protected:
    bool launch(const QUrl &url) override { return QDesktopServices::openUrl(url); }
};

class RefusingUrlLauncher final : public UrlLauncher {
protected:
    bool launch(const QUrl &) override { return false; }
};

std::shared_ptr<UrlLauncher> &urlLauncherSlot() {
    static std::shared_ptr<UrlLauncher> slot;
    return slot;
}

} // namespace

std::optional<QUrl> UrlLauncher::webPage(const std::string &url) {
    // Strict mode makes malformed text invalid, where the default mode would try to repair it.
    const QUrl u(QString::fromStdString(url), QUrl::StrictMode);
    // QUrl keeps the scheme in lower case, so "HTTPS:" passes as https.
    const QString scheme = u.scheme();
    // "https:page" has an accepted scheme but no host, so the last test refuses it.
    if (!u.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) || u.host().isEmpty())
        return std::nullopt;
    return u;
}

bool UrlLauncher::openWebPage(const std::string &url) {
    const auto page = webPage(url);
    return page && launch(*page);
}

std::shared_ptr<UrlLauncher> makeQtUrlLauncher() { return std::make_shared<QtUrlLauncher>(); }
std::shared_ptr<UrlLauncher> makeRefusingUrlLauncher() { return std::make_shared<RefusingUrlLauncher>(); }

std::shared_ptr<UrlLauncher> Registry::urlLauncher() {
    if (!urlLauncherSlot()) urlLauncherSlot() = makeRefusingUrlLauncher();
    return urlLauncherSlot();
}

void Registry::setUrlLauncher(std::shared_ptr<UrlLauncher> l) { urlLauncherSlot() = std::move(l); }

} // namespace platform
