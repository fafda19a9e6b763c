#pragma once
// The clipboard of a test: keeps the last text and counts the writes. Registered while
// the scope lives.
#include "platform/clipboard.h"

#include <memory>

namespace testing_support {

class FakeClipboard : public platform::Clipboard {
public:
    void setText(const QString &t) override {
        ++writes;
        held = t;
    }
    QString text() override { return held; }

    QString held;
    int writes = 0;
};

struct ClipboardScope {
    std::shared_ptr<FakeClipboard> fake = std::make_shared<FakeClipboard>();
    ClipboardScope() { platform::setClipboard(fake); }
    ~ClipboardScope() { platform::setClipboard(nullptr); }
};

} // namespace testing_support
