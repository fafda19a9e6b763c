/*
 * Works out where the engine's files lie: a relative data folder is joined to the folder of the
 * running executable, not the working directory, and the asset, ICU and library paths are built on
 * the result.
 */
#include "engine/engine.h"

#if defined(_WIN32)
#include <windows.h>
#endif

namespace engine {

std::filesystem::path programFolder() {
#if defined(_WIN32)
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n == 0) return {};
        if (n < buffer.size()) {
            buffer.resize(n);
            break;
        }
        // A full buffer means the path was cut off: with 260 characters of room a longer path
        // returns 260, so the next try has 520.
        buffer.resize(buffer.size() * 2);
    }
    return std::filesystem::path(buffer).parent_path();
#else
    std::error_code error;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::path() : exe.parent_path();
#endif
}

Project Project::fromDataFolder(const std::filesystem::path &folder) {
    Project project;
    if (folder.is_absolute()) {
        project.dataPath = folder;
    } else {
        const auto base = programFolder();
        if (base.empty()) return project;  // no paths: the engine refuses to start
        project.dataPath = base / folder;
    }
    project.assetsPath = project.dataPath / "assets";
    project.icuDataPath = project.dataPath / "icudtl.dat";
    project.appLibraryPath = project.dataPath / "app.so";
    return project;
}

} // namespace engine
