// The swap chain of the layer over a window of ours.
#pragma once

#include "dxgi1_5.h"

HRESULT CreateLayerSwapChain(IDXGIFactory5* factory, IUnknown* device, HWND window, const DXGI_SWAP_CHAIN_DESC1& desc,
                             const DXGI_SWAP_CHAIN_FULLSCREEN_DESC* fullscreen, IDXGISwapChain1** swapChain);
