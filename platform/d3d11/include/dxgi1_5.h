// Our stand-in for DXGI 1.5 as the device uses it: the factory, adapters and
// outputs (scripted through D3D11LayerScript; by default one adapter of the
// GL driver with one output).
#pragma once

#include "d3dcommon.h"
#include "dxgiformat.h"
#include "windows_layer.h"

// Each code has its top bit set, so the cast to the signed 32-bit HRESULT gives a negative number
// and FAILED() holds: 0x887A0001 becomes -2005270527.
inline constexpr HRESULT DXGI_ERROR_INVALID_CALL = static_cast<HRESULT>(0x887A0001u);
inline constexpr HRESULT DXGI_ERROR_NOT_FOUND = static_cast<HRESULT>(0x887A0002u);
inline constexpr HRESULT DXGI_ERROR_UNSUPPORTED = static_cast<HRESULT>(0x887A0004u);
inline constexpr HRESULT DXGI_ERROR_DEVICE_REMOVED = static_cast<HRESULT>(0x887A0005u);
inline constexpr HRESULT DXGI_ERROR_NOT_CURRENTLY_AVAILABLE = static_cast<HRESULT>(0x887A0022u);
inline constexpr HRESULT DXGI_ERROR_DEVICE_RESET = static_cast<HRESULT>(0x887A0007u);
inline constexpr UINT DXGI_CREATE_FACTORY_DEBUG = 1;

// A fraction holds rates that a whole number can't: 60000 over 1001 is about 59.94 Hz. Check
// Denominator for zero before dividing.
struct DXGI_RATIONAL {
    UINT Numerator;
    UINT Denominator;
};

enum DXGI_MODE_SCANLINE_ORDER : uint32_t { DXGI_MODE_SCANLINE_ORDER_UNSPECIFIED = 0 };
enum DXGI_MODE_SCALING : uint32_t { DXGI_MODE_SCALING_UNSPECIFIED = 0 };

struct DXGI_MODE_DESC {
    UINT Width;
    UINT Height;
    DXGI_RATIONAL RefreshRate;
    DXGI_FORMAT Format;
    DXGI_MODE_SCANLINE_ORDER ScanlineOrdering;
    DXGI_MODE_SCALING Scaling;
};

struct DXGI_ADAPTER_DESC1 {
    // The length counts wchar_t elements, not bytes. Where wchar_t takes four bytes the array is
    // 512 bytes, so bound a copy by 128 and not by sizeof.
    wchar_t Description[128];
    UINT VendorId;
    UINT DeviceId;
    UINT SubSysId;
    UINT Revision;
    SIZE_T DedicatedVideoMemory;
    SIZE_T DedicatedSystemMemory;
    SIZE_T SharedSystemMemory;
    LUID AdapterLuid;
    UINT Flags;
};

struct DXGI_OUTPUT_DESC {
    wchar_t DeviceName[32];
    RECT DesktopCoordinates;
    BOOL AttachedToDesktop;
    UINT Rotation;
    HMONITOR Monitor;
};

struct IDXGIObject : IUnknown {
    // An interface has to declare its own kIid, which hides the inherited one. Without it T::kIid
    // would still compile but name the base, and IID_PPV_ARGS would ask for the wrong interface.
    static constexpr IID kIid = {0xAEC22FB8, 0x76F3, 0x4639, {0x9B, 0xE0, 0x28, 0xEB, 0x43, 0xA6, 0x7A, 0x2E}};
};

struct IDXGIOutput : IDXGIObject {
    static constexpr IID kIid = {0xAE02EEDB, 0xC735, 0x4690, {0x8D, 0x52, 0x5A, 0x8D, 0xC2, 0x02, 0x13, 0xAA}};
    virtual HRESULT GetDesc(DXGI_OUTPUT_DESC* desc) = 0;
    virtual HRESULT FindClosestMatchingMode(const DXGI_MODE_DESC* request, DXGI_MODE_DESC* closest,
                                            IUnknown* device) = 0;
};

struct IDXGIAdapter : IDXGIObject {
    static constexpr IID kIid = {0x2411E7E1, 0x12AC, 0x4CCF, {0xBD, 0x14, 0x97, 0x98, 0xE8, 0x53, 0x4D, 0xC0}};
    virtual HRESULT EnumOutputs(UINT index, IDXGIOutput** output) = 0;
};

// LayerObject compares an id only with the interfaces it is given and IUnknown, not with their
// bases. An object built as LayerObject<IDXGIAdapter1> answers IDXGIAdapter's id only if that type
// is listed too.
struct IDXGIAdapter1 : IDXGIAdapter {
    static constexpr IID kIid = {0x29038F61, 0x3839, 0x4626, {0x91, 0xFD, 0x08, 0x68, 0x79, 0x01, 0x1A, 0x05}};
    virtual HRESULT GetDesc1(DXGI_ADAPTER_DESC1* desc) = 0;
};

inline constexpr UINT DXGI_USAGE_RENDER_TARGET_OUTPUT = 0x20;
enum DXGI_SCALING : uint32_t { DXGI_SCALING_STRETCH = 0 };
enum DXGI_SWAP_EFFECT : uint32_t { DXGI_SWAP_EFFECT_DISCARD = 0, DXGI_SWAP_EFFECT_FLIP_DISCARD = 4 };
enum DXGI_ALPHA_MODE : uint32_t { DXGI_ALPHA_MODE_UNSPECIFIED = 0 };
inline constexpr UINT DXGI_SWAP_CHAIN_FLAG_ALLOW_MODE_SWITCH = 0x2;
// The two tearing bits belong to different calls: 0x800 goes into the swap chain's Flags, where it
// combines with mode switching as 0x802, while 0x200 goes into Present's flags.
inline constexpr UINT DXGI_SWAP_CHAIN_FLAG_ALLOW_TEARING = 0x800;
inline constexpr UINT DXGI_PRESENT_ALLOW_TEARING = 0x200;
inline constexpr UINT DXGI_MWA_NO_WINDOW_CHANGES = 1;

struct DXGI_SAMPLE_DESC {
    UINT Count;
    UINT Quality;
};

struct DXGI_SWAP_CHAIN_DESC1 {
    UINT Width;
    UINT Height;
    DXGI_FORMAT Format;
    BOOL Stereo;
    DXGI_SAMPLE_DESC SampleDesc;
    UINT BufferUsage;
    UINT BufferCount;
    DXGI_SCALING Scaling;
    DXGI_SWAP_EFFECT SwapEffect;
    DXGI_ALPHA_MODE AlphaMode;
    UINT Flags;
};

struct DXGI_SWAP_CHAIN_FULLSCREEN_DESC {
    DXGI_RATIONAL RefreshRate;
    DXGI_MODE_SCANLINE_ORDER ScanlineOrdering;
    DXGI_MODE_SCALING Scaling;
    BOOL Windowed;
};

// The swap chain of an X11 window: the back buffer is a texture of the
// device; Present shows it in the window.
struct IDXGISwapChain1 : IDXGIObject {
    static constexpr IID kIid = {0x790A45F7, 0x0D42, 0x4876, {0x98, 0x3A, 0x0A, 0x55, 0xCF, 0xE6, 0xF4, 0xAA}};
    virtual HRESULT GetParent(REFIID iid, void** parent) = 0;
    virtual HRESULT GetBuffer(UINT index, REFIID iid, void** buffer) = 0;
    virtual HRESULT Present(UINT syncInterval, UINT flags) = 0;
    // DXGI wants references from GetBuffer released before this call, so reset a ComRef to the
    // back buffer first and fetch the buffer again afterwards.
    virtual HRESULT ResizeBuffers(UINT count, UINT width, UINT height, DXGI_FORMAT format, UINT flags) = 0;
    // BOOL is a 32-bit integer, so the address of a C++ bool doesn't fit here. Test the result
    // against zero.
    virtual HRESULT GetFullscreenState(BOOL* fullscreen, IDXGIOutput** output) = 0;
    virtual HRESULT SetFullscreenState(BOOL fullscreen, IDXGIOutput* output) = 0;
    virtual HRESULT GetDesc1(DXGI_SWAP_CHAIN_DESC1* desc) = 0;
    virtual HRESULT GetFullscreenDesc(DXGI_SWAP_CHAIN_FULLSCREEN_DESC* desc) = 0;
};

enum DXGI_FEATURE : uint32_t { DXGI_FEATURE_PRESENT_ALLOW_TEARING = 0 };

struct IDXGIFactory5 : IDXGIObject {
    static constexpr IID kIid = {0x7632E1F5, 0xEE65, 0x4DCA, {0x87, 0xFD, 0x84, 0xCD, 0x75, 0xF8, 0x83, 0x8D}};
    virtual HRESULT EnumAdapters1(UINT index, IDXGIAdapter1** adapter) = 0;
    // The buffer is untyped, so size must match what the feature fills in. For the tearing feature
    // that is a BOOL, four bytes.
    virtual HRESULT CheckFeatureSupport(DXGI_FEATURE feature, void* data, UINT size) = 0;
    // The device is the layer's ID3D11Device; the window an X11 one.
    virtual HRESULT CreateSwapChainForHwnd(IUnknown* device, HWND window, const DXGI_SWAP_CHAIN_DESC1* desc,
                                           const DXGI_SWAP_CHAIN_FULLSCREEN_DESC* fullscreen,
                                           IDXGIOutput* restrictToOutput, IDXGISwapChain1** swapChain) = 0;
    virtual HRESULT MakeWindowAssociation(HWND window, UINT flags) = 0;
};

// What the device answers for its adapter.
struct IDXGIDevice : IDXGIObject {
    static constexpr IID kIid = {0x54EC77FA, 0x1377, 0x44E6, {0x8C, 0x32, 0x88, 0xFD, 0x5F, 0x44, 0xC8, 0x4C}};
    // The result is the base IDXGIAdapter, which has no GetDesc1; reach that through
    // QueryInterface for IDXGIAdapter1.
    virtual HRESULT GetAdapter(IDXGIAdapter** adapter) = 0;
    // IDXGIObject doesn't declare GetParent, so it can't be called through an adapter or output
    // pointer.
    virtual HRESULT GetParent(REFIID iid, void** parent) = 0;
};

// The id and the pointer must name the same type, since void** hides a mismatch. IID_PPV_ARGS
// derives both from one argument: an IDXGIFactory5** yields IDXGIFactory5::kIid.
HRESULT CreateDXGIFactory2(UINT flags, REFIID iid, void** factory);
