#pragma once
// The calling thread's stack as text, one frame a line. Header-only, so that the host
// program, which links none of the application's libraries, captures stacks the same way.
#include <string>

#if defined(__linux__)
#include <cstdlib>
#include <cxxabi.h>
#include <execinfo.h>
#elif defined(_WIN32)
#include <windows.h>
#include <cstdio>
#endif

namespace stack_trace {
namespace detail {

#if defined(__linux__)
// "module(_ZN3fooEv+0x1a) [0x...]" with the symbol demangled.
inline std::string readable(const char *frame) {
    std::string line(frame);
    const size_t open = line.find('(');
    const size_t plus = line.find('+', open == std::string::npos ? 0 : open);
    if (open == std::string::npos || plus == std::string::npos || plus <= open + 1) return line;
    const std::string mangled = line.substr(open + 1, plus - open - 1);
    int status = 0;
    char *plain = abi::__cxa_demangle(mangled.c_str(), nullptr, nullptr, &status);
    if (status == 0 && plain) line.replace(open + 1, mangled.size(), plain);
    std::free(plain);
    return line;
}
#endif

} // namespace detail

// Frames from the caller outwards, numbered from #0; "null" when the platform gives none.
[[gnu::noinline]] inline std::string capture() {
    std::string out;
    int index = 0;
    const auto add = [&out, &index](const std::string &frame) {
        if (!out.empty()) out += '\n';
        out += "#" + std::to_string(index++) + " " + frame;
    };
#if defined(__linux__)
    void *frames[64];
    const int n = backtrace(frames, 64);
    char **symbols = backtrace_symbols(frames, n);
    if (!symbols) return "null";
    for (int i = 1; i < n; ++i) add(detail::readable(symbols[i]));  // frame 0 is this function
    std::free(symbols);
#elif defined(_WIN32)
    void *frames[62];
    const USHORT n = CaptureStackBackTrace(1, 62, frames, nullptr);
    for (USHORT i = 0; i < n; ++i) {
        HMODULE module = nullptr;
        char name[MAX_PATH] = "?";
        if (GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                               static_cast<LPCSTR>(frames[i]), &module))
            GetModuleFileNameA(module, name, MAX_PATH);
        char line[MAX_PATH + 64];
        std::snprintf(line, sizeof line, "%s+0x%llx", name,
                      static_cast<unsigned long long>(static_cast<char *>(frames[i]) - reinterpret_cast<char *>(module)));
        add(line);
    }
#endif
    return out.empty() ? std::string("null") : out;
}

} // namespace stack_trace
