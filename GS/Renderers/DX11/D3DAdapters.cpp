/*
 * Finds adapters, outputs and display modes through DXGI, reads a driver version from the
 * registry, and turns an adapter's vendor and feature level into a renderer choice. Nothing is
 * kept between calls: a caller makes a factory first and passes it to the functions that
 * enumerate. A configured adapter name is matched against names made unique in enumeration order,
 * and a null result means the caller has to pick the default itself. Renderer detection runs the
 * whole chain and answers Direct3D 11 wherever a step fails.
 */
#include "D3DAdapters.h"
#include "D3DRendererDetect.h"

#include "EmuLog.h"
#include "GSActiveConfig.h"
#include "GSLog.h"
#include "StringUtil.h"

#include "d3d11.h"

#include <cmath>

namespace {

// Both the name handed out by MakeDefaultAdapterName and the value EnumerateAdapterNames takes as
// "no particular adapter". The two uses have to stay the same string, or a stored default would be
// searched for as a real adapter.
constexpr const char* kDefaultAdapterName = "(Default)";

} // namespace

// Gives null on failure, after logging. The debug flag needs the DXGI debug layer on the machine,
// so a debug request can fail where a plain one succeeds.
ComRef<IDXGIFactory5> CreateDxgiFactory(bool debug)
{
    ComRef<IDXGIFactory5> factory;
    const HRESULT hr = CreateDXGIFactory2(debug ? DXGI_CREATE_FACTORY_DEBUG : 0, IID_PPV_ARGS(factory.put()));
    if (FAILED(hr)) {
        GSErrorPrintf("D3D: Failed to create DXGI factory: %08X", static_cast<unsigned>(hr));
        return nullptr;
    }
    return factory;
}

std::string MakeDefaultAdapterName()
{
    return kDefaultAdapterName;
}

// The result is not empty: a failed query and a blank description both become "(Unknown)". The
// adapter must not be null.
std::string GetAdapterName(IDXGIAdapter1* adapter)
{
    DXGI_ADAPTER_DESC1 desc;
    const HRESULT hr = adapter->GetDesc1(&desc);
    if (FAILED(hr)) {
        EmuLog::writeFmt(3, kLogColourError, "IDXGIAdapter1::GetDesc() returned {:08X}", static_cast<unsigned>(hr));
        return "(Unknown)";
    }
    std::string name = WideToUtf8(std::wstring_view(desc.Description, std::wcslen(desc.Description)));
    return name.empty() ? "(Unknown)" : name;
}

// Returns the name unchanged while it is free, else tries the suffixes from 2 up. With "A" and "A
// (2)" taken, another "A" becomes "A (3)". The loop ends because the list is finite.
std::string MakeUniqueAdapterName(const std::vector<std::string>& names, const std::string& name)
{
    auto taken = [&](const std::string& candidate) {
        for (const std::string& existing : names)
            if (existing == candidate)
                return true;
        return false;
    };
    if (!taken(name))
        return name;
    for (unsigned n = 2;; n++) {
        std::string candidate = fmt::format("{} ({})", name, n);
        if (!taken(candidate))
            return candidate;
    }
}

ComRef<IDXGIAdapter1> EnumerateAdapterNames(IDXGIFactory5* factory, const std::string& configuredName)
{
    // Null here is a normal answer, not an error: OpenDevice then creates its device with the
    // hardware driver type, and the renderer detection takes the first adapter.
    if (configuredName.empty() || configuredName == kDefaultAdapterName)
        return nullptr;
    std::vector<std::string> names;
    for (UINT index = 0;; index++) {
        ComRef<IDXGIAdapter1> adapter;
        const HRESULT hr = factory->EnumAdapters1(index, adapter.put());
        if (hr == DXGI_ERROR_NOT_FOUND) {
            EmuLog::writeFmt(3, kLogColourWarning, "Adapter '{}' not found.", configuredName);
            return nullptr;
        }
        if (FAILED(hr)) {
            EmuLog::writeFmt(1, kLogColourError, "IDXGIFactory2::EnumAdapters() returned {:08X}",
                             static_cast<unsigned>(hr));
            continue;
        }
        // The unique name, so that the second of two equal adapters can be
        // configured by its numbered name.
        std::string name = MakeUniqueAdapterName(names, GetAdapterName(adapter.get()));
        if (name == configuredName) {
            EmuLog::writeFmt(3, kLogColourDefault, "D3D: Found adapter '{}'", name);
            return adapter;
        }
        // Names passed over are remembered, since the number given to a later equal adapter
        // depends on them. The numbering thus follows DXGI's enumeration order.
        names.push_back(std::move(name));
    }
}

// DXGI lists the adapter that shows the primary desktop at index 0, which makes this the natural
// default.
ComRef<IDXGIAdapter1> GetFirstAdapter(IDXGIFactory5* factory)
{
    ComRef<IDXGIAdapter1> adapter;
    const HRESULT hr = factory->EnumAdapters1(0, adapter.put());
    if (FAILED(hr)) {
        EmuLog::writeFmt(3, kLogColourError, "IDXGIFactory2::EnumAdapters() for first adapter returned {:08X}",
                         static_cast<unsigned>(hr));
        return nullptr;
    }
    return adapter;
}

AdapterVendor GetAdapterVendor(IDXGIAdapter1* adapter)
{
    DXGI_ADAPTER_DESC1 desc;
    const HRESULT hr = adapter->GetDesc1(&desc);
    if (FAILED(hr)) {
        EmuLog::writeFmt(3, kLogColourError, "IDXGIAdapter1::GetDesc() returned {:08X}", static_cast<unsigned>(hr));
        return AdapterVendor::Unknown;
    }
    // Several PCI vendor IDs can belong to one vendor. An unlisted ID gives Unknown, which makes
    // the automatic detection settle on Direct3D 11.
    switch (desc.VendorId) {
    case 0x1002:
    case 0x1022: return AdapterVendor::AMD;
    case 0x10DE: return AdapterVendor::NVIDIA;
    case 0x163C:
    case 0x8086:
    case 0x8087: return AdapterVendor::Intel;
    default: return AdapterVendor::Unknown;
    }
}

// Looks through the outputs of the adapters for the one showing the window's monitor, then asks it
// for the mode closest to the request. The output parameter is set only on success, and the caller
// then holds the reference.
bool FindFullscreenMode(IDXGIFactory5* factory, HWND window, UINT width, UINT height, float refreshRate,
                        DXGI_FORMAT format, DXGI_MODE_DESC* mode, ComRef<IDXGIOutput>* output)
{
    // The nearest monitor is taken, so a window lying outside the desktop still gets one to match.
    const HMONITOR monitor = MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST);
    ComRef<IDXGIOutput> chosen;
    ComRef<IDXGIOutput> fallback;
    for (UINT adapterIndex = 0; !chosen; adapterIndex++) {
        ComRef<IDXGIAdapter1> adapter;
        const HRESULT hr = factory->EnumAdapters1(adapterIndex, adapter.put());
        if (hr == DXGI_ERROR_NOT_FOUND)
            break;
        if (FAILED(hr))
            continue;
        for (UINT outputIndex = 0;; outputIndex++) {
            ComRef<IDXGIOutput> candidate;
            const HRESULT outputResult = adapter->EnumOutputs(outputIndex, candidate.put());
            if (outputResult == DXGI_ERROR_NOT_FOUND)
                break;
            DXGI_OUTPUT_DESC desc;
            if (FAILED(outputResult) || FAILED(candidate->GetDesc(&desc)))
                continue;
            if (desc.Monitor == monitor) {
                chosen = std::move(candidate);
                break;
            }
            // The first output that is not the window's is kept in reserve, for when no adapter
            // reports the window's monitor.
            if (!fallback)
                fallback = std::move(candidate);
        }
    }
    if (!chosen) {
        if (!fallback) {
            GSErrorPrintf("No DXGI output found. Can't use exclusive fullscreen.");
            return false;
        }
        GSWarningPrintf("No DXGI output found for window, using first.");
        chosen = std::move(fallback);
    }

    DXGI_MODE_DESC request = {};
    request.Width = width;
    request.Height = height;
    // The rate becomes a fraction in thousandths: 59.94 gives 59940/1000, which keeps it apart
    // from 60000/1000.
    request.RefreshRate = {static_cast<UINT>(std::floor(refreshRate * 1000.0f)), 1000};
    request.Format = format;
    request.ScanlineOrdering = DXGI_MODE_SCANLINE_ORDER_UNSPECIFIED;
    request.Scaling = DXGI_MODE_SCALING_UNSPECIFIED;
    // With no device passed, DXGI needs a concrete format in the request; an unknown format is
    // accepted only together with a device.
    const HRESULT hr = chosen->FindClosestMatchingMode(&request, mode, nullptr);
    if (FAILED(hr)) {
        EmuLog::writeFmt(1, kLogColourError, "Failed to find closest matching mode, hr={:08X}",
                         static_cast<unsigned>(hr));
        return false;
    }
    *output = std::move(chosen);
    return true;
}

// Walks the adapter subkeys of the DirectX key and reads the version from the one whose LUID
// matches. Gives an empty string if the key can't be read or no subkey matches.
std::string GetDriverVersionFromRegistry(const LUID& luid)
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\DirectX", 0, KEY_READ, &key) != ERROR_SUCCESS)
        return {};
    DWORD subkeyCount = 0;
    DWORD longestName = 0;
    if (RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &subkeyCount, &longestName, nullptr, nullptr, nullptr,
                         nullptr, nullptr, nullptr) != ERROR_SUCCESS) {
        RegCloseKey(key);
        return {};
    }
    std::string version;
    // The reported longest name leaves out the terminating null, for which the extra element makes
    // room.
    std::vector<wchar_t> name(longestName + 1);
    for (DWORD index = 0; index < subkeyCount; index++) {
        // The call replaces the length with that of the name it read, so the full capacity has to
        // be set again on each pass.
        DWORD nameLength = static_cast<DWORD>(name.size());
        if (RegEnumKeyExW(key, index, name.data(), &nameLength, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            continue;
        uint64_t adapterLuid = 0;
        DWORD size = sizeof(adapterLuid);
        // The 64-bit value holds the LUID's unsigned low part below its signed high part, hence
        // the two different casts.
        if (RegGetValueW(key, name.data(), L"AdapterLuid", RRF_RT_QWORD, nullptr, &adapterLuid, &size) !=
                ERROR_SUCCESS ||
            static_cast<uint32_t>(adapterLuid) != luid.LowPart ||
            static_cast<int32_t>(adapterLuid >> 32) != luid.HighPart)
            continue;
        uint64_t driverVersion = 0;
        size = sizeof(driverVersion);
        if (RegGetValueW(key, name.data(), L"DriverVersion", RRF_RT_QWORD, nullptr, &driverVersion, &size) !=
            ERROR_SUCCESS)
            continue;
        // No early exit: the last matching subkey gives the version.
        const uint32_t high = static_cast<uint32_t>(driverVersion >> 32);
        const uint32_t low = static_cast<uint32_t>(driverVersion);
        // Four 16-bit fields, highest first: 0x001F0000000F0E10 reads as "31.0.15.3600".
        version = fmt::format("{}.{}.{}.{}", high >> 16, high & 0xFFFF, low >> 16, low & 0xFFFF);
    }
    RegCloseKey(key);
    return version;
}

RendererKind dxgi::DetectRendererFromFeatureLevel()
{
    // Without a factory nothing can be enumerated: Direct3D 11 as for an
    // unknown vendor.
    const ComRef<IDXGIFactory5> factory = CreateDxgiFactory(false);
    if (!factory)
        return RendererKind::D3D11;
    ComRef<IDXGIAdapter1> adapter = EnumerateAdapterNames(factory.get(), ActiveGSConfig.AdapterName);
    if (!adapter)
        adapter = GetFirstAdapter(factory.get());
    if (!adapter)
        return RendererKind::D3D11;

    const AdapterVendor vendor = GetAdapterVendor(adapter.get());
    if (vendor == AdapterVendor::Unknown)
        return RendererKind::D3D11;
    // The runtime returns the first level in this order that the adapter supports. An adapter
    // capable of 11.1 therefore reports 11.0 here, and one beyond 12.0 reports 12.0, so the
    // equality tests below are enough.
    static constexpr D3D_FEATURE_LEVEL kLevels[] = {D3D_FEATURE_LEVEL_12_0, D3D_FEATURE_LEVEL_11_0,
                                                    D3D_FEATURE_LEVEL_10_0};
    D3D_FEATURE_LEVEL level = D3D_FEATURE_LEVEL_10_0;
    // An explicit adapter requires the unknown driver type. No device or context is asked for, as
    // only the level matters.
    const HRESULT hr = D3D11CreateDevice(adapter.get(), D3D_DRIVER_TYPE_UNKNOWN, nullptr, 0, kLevels,
                                         static_cast<UINT>(std::size(kLevels)), D3D11_SDK_VERSION, nullptr, &level,
                                         nullptr);
    if (FAILED(hr)) {
        GSErrorPrintf("D3D11CreateDevice() for automatic renderer failed: %08X", static_cast<unsigned>(hr));
        return RendererKind::D3D11;
    }
    GSInfoPrintf("D3D11 feature level for autodetection: %x", static_cast<unsigned>(level));
    if (level == D3D_FEATURE_LEVEL_12_0)
        return RendererKind::D3D12;
    // Reached with level 11.0 or 10.0: NVIDIA at 11.0 gets OpenGL, other combinations stay with
    // Direct3D 11.
    if (vendor == AdapterVendor::NVIDIA && level == D3D_FEATURE_LEVEL_11_0)
        return RendererKind::OpenGL;
    return RendererKind::D3D11;
}

// Passes on the enumerator's number as it is, so renumbering RendererKind changes the code callers
// receive.
uint8_t dxgi::DetectRendererCode() { return static_cast<uint8_t>(DetectRendererFromFeatureLevel()); }
