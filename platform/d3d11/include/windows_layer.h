// Our stand-in for the few Windows calls next to Direct3D 11: window and
// monitor handles, LUIDs and the registry reads of driver versions. The
// registry is an in-memory tree that tests fill (D3D11LayerScript).
#pragma once

#include "d3dcommon.h"

using HWND = struct LayerWindow*;
using HMONITOR = struct LayerMonitor*;
using HKEY = struct LayerRegistryKey*;
using LONG = int32_t;
using DWORD = uint32_t;
using LPDWORD = DWORD*;
using REGSAM = uint32_t;
using LSTATUS = LONG;

struct LUID {
    DWORD LowPart;
    LONG HighPart;
};

struct RECT {
    LONG left, top, right, bottom;
};

struct FILETIME {
    DWORD dwLowDateTime, dwHighDateTime;
};

inline constexpr DWORD MONITOR_DEFAULTTONULL = 0;
inline constexpr DWORD MONITOR_DEFAULTTOPRIMARY = 1;
inline constexpr DWORD MONITOR_DEFAULTTONEAREST = 2;

HMONITOR MonitorFromWindow(HWND window, DWORD flags);
BOOL GetClientRect(HWND window, RECT* rect);

// Our HWND of an X11 window (Display*, Window); the caller destroys it after
// every swap chain made on it.
HWND LayerCreateX11Window(void* display, unsigned long window);
void LayerDestroyWindow(HWND window);

inline HKEY const HKEY_LOCAL_MACHINE = reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x80000002u));
inline constexpr REGSAM KEY_READ = 0x20019;
inline constexpr DWORD RRF_RT_QWORD = 0x48;
inline constexpr LSTATUS ERROR_SUCCESS = 0;
inline constexpr LSTATUS ERROR_FILE_NOT_FOUND = 2;
inline constexpr LSTATUS ERROR_MORE_DATA = 234;
inline constexpr LSTATUS ERROR_NO_MORE_ITEMS = 259;

LSTATUS RegOpenKeyExW(HKEY parent, LPCWSTR subKey, DWORD options, REGSAM access, HKEY* result);
LSTATUS RegCloseKey(HKEY key);
LSTATUS RegQueryInfoKeyW(HKEY key, wchar_t* className, LPDWORD classLength, LPDWORD reserved, LPDWORD subKeys,
                         LPDWORD maxSubKeyLength, LPDWORD maxClassLength, LPDWORD values, LPDWORD maxValueNameLength,
                         LPDWORD maxValueLength, LPDWORD securityDescriptor, FILETIME* lastWrite);
LSTATUS RegEnumKeyExW(HKEY key, DWORD index, wchar_t* name, LPDWORD nameLength, LPDWORD reserved, wchar_t* className,
                      LPDWORD classLength, FILETIME* lastWrite);
LSTATUS RegGetValueW(HKEY key, LPCWSTR subKey, LPCWSTR value, DWORD flags, LPDWORD type, void* data, LPDWORD size);
