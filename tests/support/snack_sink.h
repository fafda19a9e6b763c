/*
 * The constructor installs a callback that appends to one vector, which a test reads whole, as
 * texts or by its last entry, and the destructor uninstalls it.
 */
#pragma once
// Records every app-wide snack bar shown while it lives (text, colour, duration).
#include "core/widgets/app_snack_bar.h"

#include <optional>
#include <vector>

namespace testing_support {

class SnackSink {
public:
    SnackSink() {
        app_snack_bar::setSink([this](const app_snack_bar::Shown &bar) { bars.push_back(bar); });
    }
    ~SnackSink() {
        app_snack_bar::setSink(nullptr);
        app_snack_bar::dismiss();
    }
    // The installed callback captures this: a copy would record nothing itself, and its destructor
    // would remove the original's sink.
    SnackSink(const SnackSink &) = delete;
    SnackSink &operator=(const SnackSink &) = delete;

    std::optional<app_snack_bar::Shown> last() const {
        if (bars.empty()) return std::nullopt;
        return bars.back();
    }
    std::vector<std::string> texts() const {
        std::vector<std::string> out;
        for (const auto &b : bars) out.push_back(b.text);
        return out;
    }
    void clear() { bars.clear(); }

    std::vector<app_snack_bar::Shown> bars;
};

} // namespace testing_support
