#pragma once
// A URL launcher that records the pages it was asked to open instead of starting a browser.
#include "platform/url_launcher.h"

#include <string>
#include <vector>

namespace testing_support {

class FakeUrlLauncher : public platform::UrlLauncher {
public:
    // Addresses that passed the web-page check, as handed to the system.
    std::vector<std::string> opened;
    // What the system answers: false as if no browser could be started.
    bool browserStarts = true;

protected:
    bool launch(const QUrl &url) override {
        opened.push_back(url.toString(QUrl::FullyEncoded).toStdString());
        return browserStarts;
    }
};

} // namespace testing_support
