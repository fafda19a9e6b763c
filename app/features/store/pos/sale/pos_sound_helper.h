#pragma once
// Scan beeps. The tone calls block for the tone's length, so they run on a worker
// thread of their own ("pos_beep"); the UI thread only posts requests to it.
#include <functional>
#include <memory>

class PosSoundHelper {
public:
    static constexpr int kThrottleMs = 35;

    static void init();
    static void playSuccessBeep();
    static void playErrorBeep();

    // The sound device behind the worker. open() runs on the worker thread; when it
    // fails, the worker ends and every beep of the run is dropped.
    class Backend {
    public:
        virtual ~Backend() = default;
        virtual bool open() = 0;
        virtual void tone(int hz, int ms) = 0;
    };
    static std::unique_ptr<Backend> makeDefaultBackend();

    // Tests: replace the device and start over as if the run had just begun.
    static void resetForTests(std::function<std::unique_ptr<Backend>()> backendFactory);
    // Tests: true once the worker has handed over its request channel.
    static bool workerReady();

    struct Tone {
        int hz;
        int ms;
    };
    // Clamps a request to what the worker plays: 37..32767 Hz, 1..500 ms.
    static Tone clampTone(int hz, int ms);

private:
    static void request(int hz, int ms);
};
