#pragma once
// What the PDF benchmarks share: timing by median, and the bytes the bare PDF library
// saves a document to (the floor's output).
#include <hpdf.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <vector>

namespace bench_pdf {

inline double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

inline double timeMs(const std::function<void()> &f) {
    const auto t0 = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

// Saves the document into the library's stream, reads the bytes out and frees it.
inline size_t saveAndFree(HPDF_Doc doc) {
    HPDF_SaveToStream(doc);
    const size_t size = HPDF_GetStreamSize(doc);
    std::vector<HPDF_BYTE> out(size);
    HPDF_UINT32 n = HPDF_UINT32(size);
    HPDF_ResetStream(doc);
    HPDF_ReadFromStream(doc, out.data(), &n);
    HPDF_Free(doc);
    return n;
}

} // namespace bench_pdf
