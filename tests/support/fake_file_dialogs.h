#pragma once
// The open-file dialog of a test: answers each request with the next path given (none
// when the list is empty) and counts the requests. Registered while it lives.
#include "platform/file_dialogs.h"

#include <deque>
#include <memory>

namespace testing_support {

class FakeFileDialogs : public platform::FileDialogs {
public:
    QCoro::Task<std::optional<QString>> openImage(QWidget *) override {
        ++requests;
        std::optional<QString> answer;
        if (!answers.empty()) {
            answer = answers.front();
            answers.pop_front();
        }
        co_return answer;
    }

    std::deque<std::optional<QString>> answers;
    int requests = 0;
};

// Registers a fake for the scope and puts Qt's dialogs back afterwards.
struct FileDialogsScope {
    std::shared_ptr<FakeFileDialogs> fake = std::make_shared<FakeFileDialogs>();
    FileDialogsScope() { platform::setFileDialogs(fake); }
    ~FileDialogsScope() { platform::setFileDialogs(nullptr); }
};

} // namespace testing_support
