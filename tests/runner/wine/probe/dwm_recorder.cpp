// dwmapi.dll for the Wine test: Wine's own DwmSetWindowAttribute accepts every attribute
// and keeps none, so this one, loaded in its place, writes each call as one line to the
// file named by ZENTORA_DWM_LOG: "DwmSetWindowAttribute <window> <attribute> <size> <value>",
// the value read as a 4-byte number when the size is 4.
#include <windows.h>

#include <cstdio>

extern "C" __declspec(dllexport) HRESULT WINAPI DwmSetWindowAttribute(HWND window, DWORD attribute,
                                                                      LPCVOID value, DWORD size) {
    wchar_t path[MAX_PATH];
    const DWORD length = GetEnvironmentVariableW(L"ZENTORA_DWM_LOG", path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return S_OK;
    if (FILE *log = _wfopen(path, L"a")) {
        long long number = -1;
        if (value && size == 4) number = *static_cast<const DWORD *>(value);
        std::fprintf(log, "DwmSetWindowAttribute %p %lu %lu %lld\n", static_cast<void *>(window), attribute, size,
                     number);
        std::fclose(log);
    }
    return S_OK;
}

extern "C" __declspec(dllexport) HRESULT WINAPI DwmGetWindowAttribute(HWND, DWORD, PVOID, DWORD) {
    return E_NOTIMPL;
}
