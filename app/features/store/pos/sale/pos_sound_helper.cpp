/*
 * Plays short success and error tones without making the caller wait for them. The first request,
 * or an earlier init(), starts a detached worker, which posts its Channel back to the
 * application's thread and then opens a Backend for the platform. From then on request() throttles
 * by the clock and pushes tones into the Channel, and the worker takes them out, clamps them and
 * plays them. Until that handover has run, accepted requests are dropped, not queued. The worker
 * does not touch State; the Channel is what both threads share.
 */
#include "features/store/pos/sale/pos_sound_helper.h"

#include "platform/platform_services.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#elif defined(ZENTORA_HAVE_ALSA)
#include <alsa/asoundlib.h>
#endif
#if defined(__linux__)
#include <pthread.h>
#endif

namespace {

// The worker's request queue; closed when the worker has ended.
class Channel {
public:
    void send(int hz, int ms) {
        {
            std::lock_guard lock(m_);
            if (closed_) return;
            q_.push_back({hz, ms});
        }
        cv_.notify_one();
    }
    std::optional<PosSoundHelper::Tone> receive() {
        std::unique_lock lock(m_);
        cv_.wait(lock, [this] { return closed_ || !q_.empty(); });
        // The wait ends with an empty queue only after close(), so nullopt is the worker's signal
        // to leave its loop.
        if (q_.empty()) return std::nullopt;
        auto t = q_.front();
        q_.pop_front();
        return t;
    }
    void close() {
        {
            std::lock_guard lock(m_);
            closed_ = true;
            // Waiting tones are thrown away, so receive() returns nullopt at once instead of
            // playing them out first.
            q_.clear();
        }
        cv_.notify_all();
    }

private:
    std::mutex m_;
    std::condition_variable cv_;
    std::deque<PosSoundHelper::Tone> q_;
    bool closed_ = false;
};

struct State {
    bool started = false;
    std::shared_ptr<Channel> channel;  // set on the UI thread once the worker answered
    std::optional<int64_t> lastAcceptedMs;
    std::function<std::unique_ptr<PosSoundHelper::Backend>()> factory = [] {
        return PosSoundHelper::makeDefaultBackend();
    };
    // Counts the resets. A worker carries the number it was started with, so a late handover from
    // before a reset can be told apart.
    int generation = 0;
};

State &state() {
    static State s;
    return s;
}

#if defined(_WIN32)
class KernelBeep final : public PosSoundHelper::Backend {
public:
    bool open() override {
        HMODULE lib = LoadLibraryW(L"kernel32.dll");
        if (!lib) return false;
        beep_ = reinterpret_cast<BeepFn>(GetProcAddress(lib, "Beep"));
        return beep_ != nullptr;
    }
    void tone(int hz, int ms) override { beep_(static_cast<DWORD>(hz), static_cast<DWORD>(ms)); }

private:
    using BeepFn = BOOL(WINAPI *)(DWORD, DWORD);
    BeepFn beep_ = nullptr;
};
#elif defined(ZENTORA_HAVE_ALSA)
void quietAlsa(const char *, int, const char *, int, const char *, ...) {}

class AlsaBeep final : public PosSoundHelper::Backend {
public:
    ~AlsaBeep() override {
        if (pcm_) snd_pcm_close(pcm_);
    }
    bool open() override {
        // Without a sound device there are no beeps, and nothing else changes.
        snd_lib_error_set_handler(&quietAlsa);
        if (snd_pcm_open(&pcm_, "default", SND_PCM_STREAM_PLAYBACK, 0) < 0) {
            pcm_ = nullptr;
            return false;
        }
        if (snd_pcm_set_params(pcm_, SND_PCM_FORMAT_S16_LE, SND_PCM_ACCESS_RW_INTERLEAVED, 1, kRate, 1, 20000) <
            0) {
            snd_pcm_close(pcm_);
            pcm_ = nullptr;
            return false;
        }
        return true;
    }
    void tone(int hz, int ms) override {
        // At 44100 samples a second, 35 ms gives 1543 samples and 1 ms gives 44. The clamp to 500
        // ms keeps the product far inside the range of int.
        const int n = kRate * ms / 1000;
        std::vector<int16_t> samples(static_cast<size_t>(std::max(n, 1)));
        // Frequencies above Nyquist alias; the warm-up tone is meant to be inaudible anyway.
        const double step = 2.0 * M_PI * std::min(hz, kRate / 2) / kRate;
        for (int i = 0; i < n; ++i) samples[i] = static_cast<int16_t>(std::sin(step * i) * 9000);
        snd_pcm_sframes_t w = snd_pcm_writei(pcm_, samples.data(), samples.size());
        if (w < 0) snd_pcm_recover(pcm_, static_cast<int>(w), 1);
        // Draining waits until the samples have been played, which is what makes this call block.
        // It also stops the stream, so prepare must follow before the next write.
        snd_pcm_drain(pcm_);
        snd_pcm_prepare(pcm_);
    }

private:
    static constexpr int kRate = 44100;
    snd_pcm_t *pcm_ = nullptr;
};
#endif

class SilentBackend final : public PosSoundHelper::Backend {
public:
    bool open() override { return false; }
    void tone(int, int) override {}
};

void workerMain(std::unique_ptr<PosSoundHelper::Backend> backend, int generation) {
#if defined(__linux__)
    pthread_setname_np(pthread_self(), "pos_beep");
#endif
    auto channel = std::make_shared<Channel>();
    if (auto *app = QCoreApplication::instance()) {
        QMetaObject::invokeMethod(
            app,
            [channel, generation] {
                auto &s = state();
                // After resetForTests() the numbers differ, and an old worker's channel must not
                // take the place of the new one.
                if (s.generation != generation) return;
                s.channel = channel;
                channel->send(20000, 1);  // warm-up
            },
            Qt::QueuedConnection);
    }
    if (!backend || !backend->open()) {
        channel->close();
        return;
    }
    while (auto tone = channel->receive()) {
        const auto t = PosSoundHelper::clampTone(tone->hz, tone->ms);
        try {
            backend->tone(t.hz, t.ms);
        } catch (...) {
        }
    }
}

} // namespace

std::unique_ptr<PosSoundHelper::Backend> PosSoundHelper::makeDefaultBackend() {
#if defined(_WIN32)
    return std::make_unique<KernelBeep>();
#elif defined(ZENTORA_HAVE_ALSA)
    return std::make_unique<AlsaBeep>();
#else
    return std::make_unique<SilentBackend>();
#endif
}

PosSoundHelper::Tone PosSoundHelper::clampTone(int hz, int ms) {
    return {std::clamp(hz, 37, 32767), std::clamp(ms, 1, 500)};
}

void PosSoundHelper::init() {
    auto &s = state();
    if (s.started) return;
    s.started = true;
    try {
        // The factory runs here on the calling thread; open() runs on the worker. If the factory
        // or the thread start throws, started stays true and there is no second attempt.
        std::thread(workerMain, s.factory(), s.generation).detach();
    } catch (...) {
        // No worker: beeps of this run are dropped.
    }
}

void PosSoundHelper::request(int hz, int ms) {
    auto &s = state();
    if (!s.started) init();
    const int64_t now = platform::Registry::clock().nowMillis();
    if (s.lastAcceptedMs) {
        // A clock set back gives a negative gap: that counts as time enough, or every
        // beep would be dropped until the clock caught up again.
        const int64_t gap = now - *s.lastAcceptedMs;
        // With 35 ms, a tone accepted at 1000 blocks one at 1034 but not one at 1035. A refused
        // request leaves lastAcceptedMs alone, so steady scanning cannot keep pushing the window
        // ahead.
        if (gap >= 0 && gap < kThrottleMs) return;
    }
    s.lastAcceptedMs = now;
    if (s.channel) s.channel->send(hz, ms);
}

void PosSoundHelper::playSuccessBeep() { request(1850, 35); }
void PosSoundHelper::playErrorBeep() { request(350, 110); }

// Tells only that the handover ran. It is posted before open(), so this can be true for a closed
// channel that drops its tones.
bool PosSoundHelper::workerReady() { return state().channel != nullptr; }

void PosSoundHelper::resetForTests(std::function<std::unique_ptr<Backend>()> backendFactory) {
    auto &s = state();
    // Closing comes before the reference is let go, as it is what wakes the old worker and ends
    // its loop.
    if (s.channel) s.channel->close();
    s.channel.reset();
    s.started = false;
    s.lastAcceptedMs.reset();
    s.generation++;
    s.factory = backendFactory ? std::move(backendFactory) : [] { return makeDefaultBackend(); };
}
