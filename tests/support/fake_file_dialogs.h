#pragma once
// The file dialogs of a test: each open answers with the next path of `answers`, each
// open of several images with the next list of `imagesAnswers`, each save with the next
// of `saveAnswers` (none or empty when the list is empty); all are counted and each save
// request is kept. Registered while it lives.
#include "platform/file_dialogs.h"

#include <deque>
#include <functional>
#include <memory>
#include <vector>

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

    QCoro::Task<QStringList> openImages(QWidget *) override {
        ++imagesRequests;
        QStringList answer;
        if (!imagesAnswers.empty()) {
            answer = imagesAnswers.front();
            imagesAnswers.pop_front();
        }
        co_return answer;
    }

    QCoro::Task<std::optional<QString>> saveFile(QWidget *, platform::SaveFileRequest request) override {
        saveRequests.push_back(request);
        std::optional<QString> answer;
        if (!saveAnswers.empty()) {
            answer = saveAnswers.front();
            saveAnswers.pop_front();
        }
        if (onSave) onSave();
        co_return answer;
    }

    std::deque<std::optional<QString>> answers;
    int requests = 0;
    std::deque<QStringList> imagesAnswers;
    int imagesRequests = 0;
    std::deque<std::optional<QString>> saveAnswers;
    std::vector<platform::SaveFileRequest> saveRequests;
    // Runs inside each save request, before it answers (a test closes a page there).
    std::function<void()> onSave;
};

// Registers a fake for the scope and puts Qt's dialogs back afterwards.
struct FileDialogsScope {
    std::shared_ptr<FakeFileDialogs> fake = std::make_shared<FakeFileDialogs>();
    FileDialogsScope() { platform::setFileDialogs(fake); }
    ~FileDialogsScope() { platform::setFileDialogs(nullptr); }
};

} // namespace testing_support
