// The registry and monitor calls of the layer over the script's in-memory
// tree: only "SOFTWARE\Microsoft\DirectX" under HKEY_LOCAL_MACHINE exists.
#include "windows_layer.h"

#include "D3D11LayerScript.h"

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <string_view>

// Answers monitor and registry queries from the state held in LayerScript(), so a test decides
// what a caller finds. Opening the DirectX key allocates a LayerRegistryKey, which the caller
// hands back through RegCloseKey. In between, RegQueryInfoKeyW gives the number of subkeys and
// their longest name, RegEnumKeyExW a name by index, and RegGetValueW a value by subkey name. The
// handle holds nothing of the tree: these queries read the script afresh, so a script changed
// between two calls changes the answers.
struct LayerRegistryKey {
    // Which subkey of the DirectX key, or -1 for the key itself.
    int subkey = -1;
};

namespace {

constexpr std::wstring_view kDirectXKey = L"SOFTWARE\\Microsoft\\DirectX";

const std::vector<ScriptedRegistrySubkey>* DirectXSubkeys()
{
    const auto& key = LayerScript().directXKey;
    return key ? &*key : nullptr;
}

} // namespace

HMONITOR MonitorFromWindow(HWND window, DWORD flags)
{
    const auto& monitors = LayerScript().windowMonitors;
    if (const auto it = monitors.find(window); it != monitors.end())
        return it->second;
    // A window the script does not list still gets a non-null handle unless the caller asked for
    // null; the value 1 is a token to compare and must not be dereferenced.
    return flags == MONITOR_DEFAULTTONULL ? nullptr : reinterpret_cast<HMONITOR>(uintptr_t{1});
}

LSTATUS RegOpenKeyExW(HKEY parent, LPCWSTR subKey, DWORD, REGSAM, HKEY* result)
{
    *result = nullptr;
    if (!DirectXSubkeys())
        return ERROR_FILE_NOT_FOUND;
    if (parent == HKEY_LOCAL_MACHINE && subKey && kDirectXKey == subKey) {
        *result = new LayerRegistryKey{};
        return ERROR_SUCCESS;
    }
    return ERROR_FILE_NOT_FOUND;
}

LSTATUS RegCloseKey(HKEY key)
{
    // The predefined root was not allocated by RegOpenKeyExW, so it must not reach delete.
    if (key != HKEY_LOCAL_MACHINE)
        delete key;
    return ERROR_SUCCESS;
}

LSTATUS RegQueryInfoKeyW(HKEY key, wchar_t*, LPDWORD, LPDWORD, LPDWORD subKeys, LPDWORD maxSubKeyLength, LPDWORD,
                         LPDWORD values, LPDWORD, LPDWORD, LPDWORD, FILETIME*)
{
    const auto* subkeys = DirectXSubkeys();
    if (!key || key->subkey >= 0 || !subkeys)
        return ERROR_FILE_NOT_FOUND;
    // Counted in characters without the terminator: names of 3 and 7 characters give 7, and the
    // caller needs room for 8.
    size_t longest = 0;
    for (const auto& subkey : *subkeys)
        longest = std::max(longest, subkey.name.size());
    if (subKeys)
        *subKeys = static_cast<DWORD>(subkeys->size());
    if (maxSubKeyLength)
        *maxSubKeyLength = static_cast<DWORD>(longest);
    if (values)
        *values = 0;
    return ERROR_SUCCESS;
}

LSTATUS RegEnumKeyExW(HKEY key, DWORD index, wchar_t* name, LPDWORD nameLength, LPDWORD, wchar_t*, LPDWORD,
                      FILETIME*)
{
    const auto* subkeys = DirectXSubkeys();
    if (!key || !subkeys || !name || !nameLength)
        return ERROR_FILE_NOT_FOUND;
    if (index >= subkeys->size())
        return ERROR_NO_MORE_ITEMS;
    const std::wstring& subkey = (*subkeys)[index].name;
    // The length counts the terminator on the way in, not on the way out.
    if (subkey.size() + 1 > *nameLength)
        return ERROR_MORE_DATA;
    std::wmemcpy(name, subkey.c_str(), subkey.size() + 1);
    *nameLength = static_cast<DWORD>(subkey.size());
    return ERROR_SUCCESS;
}

LSTATUS RegGetValueW(HKEY key, LPCWSTR subKey, LPCWSTR value, DWORD flags, LPDWORD type, void* data, LPDWORD size)
{
    const auto* subkeys = DirectXSubkeys();
    if (!key || !subkeys || !subKey || !value || flags != RRF_RT_QWORD)
        return ERROR_FILE_NOT_FOUND;
    for (const auto& subkey : *subkeys) {
        if (subkey.name != subKey)
            continue;
        const std::wstring_view name = value;
        // The nullopt branch makes the whole conditional a temporary optional, which the const
        // reference keeps alive until the iteration ends; an unknown value name thus fails just
        // like an unset one.
        const std::optional<uint64_t>& found =
            name == L"AdapterLuid" ? subkey.adapterLuid : name == L"DriverVersion" ? subkey.driverVersion : std::nullopt;
        if (!found)
            return ERROR_FILE_NOT_FOUND;
        if (type)
            *type = 11; // REG_QWORD
        // A short buffer is told the size it needs and receives no data.
        if (size && *size < 8) {
            *size = 8;
            return ERROR_MORE_DATA;
        }
        if (data)
            std::memcpy(data, &*found, 8);
        if (size)
            *size = 8;
        return ERROR_SUCCESS;
    }
    return ERROR_FILE_NOT_FOUND;
}
