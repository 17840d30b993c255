// Free functions over DXGI shared by the Direct3D 11 device and the GS front
// end: the factory, unique adapter names and the configured adapter, the
// output and fullscreen mode of a window, the driver version in the registry,
// and the renderer chosen from the feature level the adapter reaches.
#pragma once

#include "GSRendererKind.h"

#include "dxgi1_5.h"

#include <string>
#include <vector>

enum class AdapterVendor : uint8_t { Unknown = 0, NVIDIA = 1, AMD = 2, Intel = 3 };

ComRef<IDXGIFactory5> CreateDxgiFactory(bool debug);
std::string MakeDefaultAdapterName();
std::string GetAdapterName(IDXGIAdapter1* adapter);
std::string MakeUniqueAdapterName(const std::vector<std::string>& names, const std::string& name);
// Null for the default adapter (also when the configured one is absent).
ComRef<IDXGIAdapter1> EnumerateAdapterNames(IDXGIFactory5* factory, const std::string& configuredName);
ComRef<IDXGIAdapter1> GetFirstAdapter(IDXGIFactory5* factory);
AdapterVendor GetAdapterVendor(IDXGIAdapter1* adapter);
bool FindFullscreenMode(IDXGIFactory5* factory, HWND window, UINT width, UINT height, float refreshRate,
                        DXGI_FORMAT format, DXGI_MODE_DESC* mode, ComRef<IDXGIOutput>* output);
std::string GetDriverVersionFromRegistry(const LUID& luid);
// In a namespace of its own: the GS front end's function of the same name
// (which asks the registered detector) has another return type, and both
// end up in one program.
namespace dxgi {
RendererKind DetectRendererFromFeatureLevel();
}
