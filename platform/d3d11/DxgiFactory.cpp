// The DXGI factory, adapters and outputs of the layer, as the script gives
// them, and D3D11CreateDevice's feature-level answer.
#include "d3d11.h"
#include "dxgi1_5.h"

#include "D3D11LayerScript.h"
#include "LayerDevice.h"
#include "LayerSwapChain.h"

#include <algorithm>

namespace {

// Holds its own copy of the scripted output, so a script reset later does not change an output
// already handed out.
class LayerOutput final : public LayerObject<IDXGIOutput, IDXGIObject> {
public:
    explicit LayerOutput(ScriptedOutput script) : m_script(std::move(script)) {}
    HRESULT GetDesc(DXGI_OUTPUT_DESC* desc) override
    {
        // A scripted failure returns before the description is touched.
        if (FAILED(m_script.descResult))
            return m_script.descResult;
        *desc = {};
        // One element is held back for the terminator, which the clearing above has already
        // written: of DXGI's 32 characters at most 31 are filled, and a longer name is cut.
        m_script.deviceName.copy(desc->DeviceName, std::size(desc->DeviceName) - 1);
        desc->AttachedToDesktop = 1;
        desc->Monitor = m_script.monitor;
        return S_OK;
    }
    HRESULT FindClosestMatchingMode(const DXGI_MODE_DESC* request, DXGI_MODE_DESC* closest, IUnknown*) override
    {
        CountLayerCall("IDXGIOutput::FindClosestMatchingMode");
        // The scripted failure comes before the argument check, so it shows even for null
        // arguments.
        const HRESULT scripted = LayerScript().findModeResult;
        if (FAILED(scripted))
            return scripted;
        if (!request || !closest)
            return E_INVALIDARG;
        // The one mode of an X11 output is the one asked for.
        *closest = *request;
        return S_OK;
    }

private:
    ScriptedOutput m_script;
};

// Carries a copy of one scripted adapter from the enumeration to D3D11CreateDevice, which reads
// the feature level limit and the creation result from it.
class LayerAdapter final : public LayerObject<IDXGIAdapter1, IDXGIAdapter, IDXGIObject> {
public:
    explicit LayerAdapter(ScriptedAdapter script) : m_script(std::move(script)) {}
    HRESULT EnumOutputs(UINT index, IDXGIOutput** output) override
    {
        *output = nullptr;
        // An index past the end is how callers learn that the list is over. Each successful call
        // makes a new object, so asking twice for one index gives two separate outputs.
        if (index >= m_script.outputs.size())
            return DXGI_ERROR_NOT_FOUND;
        *output = new LayerOutput(m_script.outputs[index]);
        return S_OK;
    }
    HRESULT GetDesc1(DXGI_ADAPTER_DESC1* desc) override
    {
        if (FAILED(m_script.descResult))
            return m_script.descResult;
        *desc = {};
        // Cut to fit and terminated in the same way as the output's device name.
        m_script.description.copy(desc->Description, std::size(desc->Description) - 1);
        desc->VendorId = m_script.vendorId;
        desc->AdapterLuid = m_script.luid;
        return S_OK;
    }
    const ScriptedAdapter& Script() const { return m_script; }

private:
    ScriptedAdapter m_script;
};

class LayerFactory final : public LayerObject<IDXGIFactory5, IDXGIObject> {
public:
    HRESULT EnumAdapters1(UINT index, IDXGIAdapter1** adapter) override
    {
        CountLayerCall("IDXGIFactory1::EnumAdapters1");
        *adapter = nullptr;
        const auto& adapters = LayerScript().adapters;
        // The end of the list and a scripted failure are told apart: enumResult fails just the
        // adapter at this index, and the ones after it can still be asked for.
        if (index >= adapters.size())
            return DXGI_ERROR_NOT_FOUND;
        if (FAILED(adapters[index].enumResult))
            return adapters[index].enumResult;
        *adapter = new LayerAdapter(adapters[index]);
        return S_OK;
    }
    HRESULT CheckFeatureSupport(DXGI_FEATURE feature, void* data, UINT size) override
    {
        // The size must match as well as the feature, since the answer is written through an
        // untyped pointer as a BOOL.
        if (feature != DXGI_FEATURE_PRESENT_ALLOW_TEARING || !data || size != sizeof(BOOL))
            return E_INVALIDARG;
        // GL's swap interval 0 does not wait for the display.
        *static_cast<BOOL*>(data) = 1;
        return S_OK;
    }
    HRESULT CreateSwapChainForHwnd(IUnknown* device, HWND window, const DXGI_SWAP_CHAIN_DESC1* desc,
                                   const DXGI_SWAP_CHAIN_FULLSCREEN_DESC* fullscreen, IDXGIOutput*,
                                   IDXGISwapChain1** swapChain) override
    {
        CountLayerCall("IDXGIFactory2::CreateSwapChainForHwnd");
        // The description is passed on by reference, so null has to be turned away here; the
        // full-screen description goes on as the pointer it is. The output to restrict to is
        // ignored.
        if (!desc)
            return E_INVALIDARG;
        return CreateLayerSwapChain(this, device, window, *desc, fullscreen, swapChain);
    }
    HRESULT MakeWindowAssociation(HWND, UINT) override { return S_OK; }
};

} // namespace

// The flags are ignored. The scripted result is tested before anything is made, and the caller's
// pointer is null by then.
HRESULT CreateDXGIFactory2(UINT, REFIID iid, void** factory)
{
    CountLayerCall("CreateDXGIFactory2");
    *factory = nullptr;
    if (FAILED(LayerScript().factoryResult))
        return LayerScript().factoryResult;
    ComRef<LayerFactory> created(new LayerFactory());
    return created->QueryInterface(iid, factory);
}

// Works in a fixed order: find the scripted adapter, apply its creation result, pick the feature
// level, and only then make a device. A refusal at any step leaves the device and context pointers
// null.
HRESULT D3D11CreateDevice(IDXGIAdapter* adapter, D3D_DRIVER_TYPE, HMODULE, UINT flags, const D3D_FEATURE_LEVEL* levels,
                          UINT levelCount, UINT, ID3D11Device** device, D3D_FEATURE_LEVEL* level,
                          ID3D11DeviceContext** context)
{
    CountLayerCall("D3D11CreateDevice");
    if (device)
        *device = nullptr;
    if (context)
        *context = nullptr;
    ScriptedAdapter script;
    // The casts are unchecked, so the adapter must be one that EnumAdapters1 made. Null means the
    // first scripted adapter, and with an empty list the defaults of ScriptedAdapter apply.
    if (adapter)
        script = static_cast<LayerAdapter*>(static_cast<IDXGIAdapter1*>(adapter))->Script();
    else if (!LayerScript().adapters.empty())
        script = LayerScript().adapters.front();
    if (FAILED(script.createDeviceResult))
        return script.createDeviceResult;
    static constexpr D3D_FEATURE_LEVEL kDefaultLevels[] = {D3D_FEATURE_LEVEL_11_1, D3D_FEATURE_LEVEL_11_0,
                                                           D3D_FEATURE_LEVEL_10_1, D3D_FEATURE_LEVEL_10_0};
    if (!levels) {
        levels = kDefaultLevels;
        levelCount = static_cast<UINT>(std::size(kDefaultLevels));
    }
    // As Direct3D does: the first level of the list the adapter reaches.
    const D3D_FEATURE_LEVEL* reached =
        std::find_if(levels, levels + levelCount, [&](D3D_FEATURE_LEVEL l) { return l <= script.maxLevel; });
    // The caller's order decides, not the highest level: with a limit of 11_0 the list 11_1, 11_0,
    // 10_1 gives 11_0, but 10_0, 11_0 gives 10_0. An empty list ends here too.
    if (reached == levels + levelCount)
        return DXGI_ERROR_UNSUPPORTED;
    // Written before the device exists, so it also answers callers that only want to know the
    // level.
    if (level)
        *level = *reached;
    // With neither pointer given the call is a pure query, answered without making a device or
    // reaching the scripted failure below.
    if (!device && !context)
        return S_OK;
    if (LayerScript().Fails("D3D11CreateDevice"))
        return E_FAIL;
    // The device gets the level picked above and the caller's own adapter pointer, which may be
    // null. Of the flags only the debug bit is passed on.
    LayerDevice* made = LayerDevice::Create(*reached, adapter, flags & D3D11_CREATE_DEVICE_DEBUG);
    if (!made)
        return DXGI_ERROR_UNSUPPORTED;
    if (context)
        made->GetImmediateContext(context);
    // The reference from Create goes to the caller who asked for the device; otherwise it must be
    // released here, or the device would never be freed.
    if (device)
        *device = made;
    else
        made->Release();
    return S_OK;
}
