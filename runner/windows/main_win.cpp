// zentora_Sellers on Windows: the host core with a Win32 main window around the engine.
#include "core/arguments.h"
#include "core/host.h"
#include "core/message_loop.h"
#include "engine/engine.h"
#include "windows/engine_window.h"

#include <windows.h>

#include <objbase.h>
#include <shellapi.h>

#include <cstdio>
#include <cwchar>
#include <io.h>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

// A console of its own for a program started under a debugger without one, so that its
// output and the engine's log lines are seen.
void AttachDebugConsole() {
    // Fails when the process already has a console; the streams are then left as they are.
    if (!AllocConsole()) return;
    if (!std::freopen("CONOUT$", "w", stdout)) _dup2(_fileno(stdout), 1);
    if (!std::freopen("CONOUT$", "w", stderr)) _dup2(_fileno(stdout), 2);
    std::ios::sync_with_stdio();
    engine::resyncOutputStreams();
}

// Strict: a text that is not valid UTF-16, such as one with an unpaired surrogate, gives "".
std::string ToUtf8(const wchar_t *text) {
    if (!text) return {};
    // A length of -1 makes the count include the terminator: "é" gives 3, two bytes and the zero,
    // so length becomes 2. Zero means the conversion failed.
    const int size = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, -1, nullptr, 0, nullptr, nullptr);
    if (size == 0) return {};
    const int length = size - 1;  // without the terminator
    if (length == 0) return {};
    std::string converted(static_cast<std::size_t>(length), '\0');
    // Passes the text's own length instead of -1, so no terminator is written and a buffer of
    // exactly length bytes is enough.
    if (WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, static_cast<int>(std::wcslen(text)),
                            converted.data(), length, nullptr, nullptr) == 0)
        return {};
    return converted;
}

// The arguments after the program path, split by the system's rules, each as UTF-8.
std::vector<std::string> CollectCommandLineArguments() {
    int count = 0;
    wchar_t **split = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!split) return {};
    // Copies the pointers, not the texts; these stay in the block that split points to, so
    // LocalFree has to wait until the conversion is done.
    std::vector<const wchar_t *> arguments(split, split + count);
    std::vector<std::string> converted = runner::collectArguments<const wchar_t *>(
        std::optional(std::move(arguments)),
        [](const wchar_t *const &argument) -> std::optional<std::string> { return ToUtf8(argument); });
    LocalFree(split);
    return converted;
}

// Strict like ToUtf8: invalid UTF-8 gives an empty string. The size is passed explicitly, so no
// terminator is counted; the two bytes of "é" give a length of 1.
std::wstring toUtf16(const std::string &text) {
    if (text.empty()) return {};
    const int length =
        MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()), nullptr, 0);
    if (length <= 0) return {};
    std::wstring converted(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()), converted.data(),
                        length);
    return converted;
}

// The three calls share message_, so translating and dispatching act on whatever getMessage
// fetched last.
class Win32MessagePump final : public runner::MessagePump {
public:
    // The null window takes messages for any window of this thread as well as those posted to the
    // thread itself. The result is 0 for WM_QUIT, -1 on an error and positive otherwise.
    int getMessage() override { return GetMessageW(&message_, nullptr, 0, 0); }
    void translateMessage() override { TranslateMessage(&message_); }
    void dispatchMessage() override { DispatchMessageW(&message_); }

private:
    MSG message_{};
};

class Win32Host final : public runner::HostPlatform {
public:
    bool attachParentConsole() override { return AttachConsole(ATTACH_PARENT_PROCESS) != 0; }
    bool debuggerPresent() override { return IsDebuggerPresent() != 0; }
    void attachDebugConsole() override { AttachDebugConsole(); }
    // COM is set up for the calling thread, as a single-threaded apartment, so uninitializeCom
    // belongs on the same thread.
    void initializeCom() override { CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); }
    void uninitializeCom() override { CoUninitialize(); }

    engine::Project makeProject(std::string_view dataFolder) override {
        return engine::Project::fromDataFolder(std::filesystem::path(std::string(dataFolder)));
    }

    std::vector<std::string> collectArguments() override { return CollectCommandLineArguments(); }

    bool createWindow(engine::Project project, const std::string &title, runner::Point origin,
                      runner::Size size) override {
        // The object is stored before Create runs because the native window keeps a raw pointer to
        // it. When Create fails, the object stays here until destroyWindow or the host's end.
        window_ = std::make_unique<runner::EngineWindow>(project);
        return window_->Create(toUtf16(title), origin, size);
    }

    void setQuitOnClose(bool quit) override {
        if (window_) window_->SetQuitOnClose(quit);
    }

    int runMessageLoop() override {
        Win32MessagePump pump;
        runner::pumpMessages(pump);
        // The exit code carried by WM_QUIT is not passed on; the result is 0 however the loop
        // ended.
        return 0;
    }

    void destroyWindow() override { window_.reset(); }

private:
    std::unique_ptr<runner::EngineWindow> window_;
};

} // namespace

int APIENTRY wWinMain(HINSTANCE, HINSTANCE, wchar_t *, int) {
    Win32Host host;
    return runner::runHost(host);
}
