#pragma once
// The process's resident memory, now and at its highest while a piece of work runs.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <thread>
#include <unistd.h>

namespace bench_memory {

inline size_t residentBytes() {
    long pages = 0, resident = 0;
    if (FILE *f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return size_t(resident) * size_t(sysconf(_SC_PAGESIZE));
}

// The highest resident size while it runs, sampled every millisecond.
class PeakResident {
public:
    PeakResident() : base_(residentBytes()), peak_(base_) {
        sampler_ = std::thread([this] {
            while (!stop_) {
                peak_ = std::max(peak_.load(), residentBytes());
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
    }
    // The peak above the size at the start.
    size_t stop() {
        stop_ = true;
        sampler_.join();
        return std::max(peak_.load(), residentBytes()) - base_;
    }

private:
    size_t base_;
    std::atomic<size_t> peak_;
    std::atomic<bool> stop_{false};
    std::thread sampler_;
};

} // namespace bench_memory
