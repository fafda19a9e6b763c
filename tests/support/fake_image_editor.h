#pragma once
// An image editor that answers by itself: each opening takes the next scripted answer,
// finishing with its bytes or closing without a result, on the next turn of the event loop.
#include "platform/image_editor.h"
#include "platform/platform_services.h"

#include <QByteArray>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

namespace testing_support {

class FakeImageEditor : public platform::ImageEditor {
public:
    // Bytes finish the edit; none closes the editor. With no answer left it closes.
    std::deque<std::optional<QByteArray>> answers;
    // The paths it was opened on, in order.
    QStringList opened;
    // Runs when a screen opens, just before it answers (to close the caller's screen).
    std::function<void(const QString &path)> onOpened;

    QWidget *createEditor(const QString &path, Callbacks callbacks, QWidget *parent) override {
        opened << path;
        auto *screen = new QWidget(parent);
        screen->setObjectName(QStringLiteral("fakeImageEditor"));
        std::optional<QByteArray> answer;
        if (!answers.empty()) {
            answer = answers.front();
            answers.pop_front();
        }
        QTimer::singleShot(0, screen, [this, path, answer, callbacks] {
            if (onOpened) onOpened(path);
            if (answer) {
                if (callbacks.onFinished) callbacks.onFinished(*answer);
            } else if (callbacks.onClosed) {
                callbacks.onClosed();
            }
        });
        return screen;
    }
};

// Registers an editor for one test and removes it afterwards.
class ScopedImageEditor {
public:
    explicit ScopedImageEditor(std::shared_ptr<platform::ImageEditor> editor) {
        platform::Registry::setImageEditor(std::move(editor));
    }
    ~ScopedImageEditor() { platform::Registry::setImageEditor(nullptr); }
    ScopedImageEditor(const ScopedImageEditor &) = delete;
    ScopedImageEditor &operator=(const ScopedImageEditor &) = delete;
};

} // namespace testing_support
