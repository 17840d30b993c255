// The GS front end: owns the one current device and the one current
// renderer, creates them for a renderer code, swaps either at run time while
// keeping the emulated GS state, and offers the per-frame entry points the
// bridge calls.
#pragma once

#include "Config.h"
#include "GSRendererKind.h"
#include "Renderers/Common/GSDevice.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class GSRenderer;
struct GSPrivilegedRegisters;

// Device makers by renderer code (3, 12 and 15); a device layer registers
// itself. The render API only names the API in the driver log line.
using GSDeviceFactory = std::function<std::unique_ptr<GSDevice>(RenderAPI api)>;
void GSRegisterDeviceFactory(uint8_t code, GSDeviceFactory factory);
// Renderer makers by code. Codes without a maker of their own (other than
// 11, the null renderer) get the interim renderer's.
using GSRendererFactory = std::function<std::unique_ptr<GSRenderer>()>;
void GSRegisterRendererFactory(uint8_t code, GSRendererFactory factory);
bool GSHasRendererFactory(uint8_t code);
void GSRegisterInterimRenderer(GSRendererFactory factory);
// The device layer's autodetection; 12 until a layer supplies one.
using GSRendererDetector = uint8_t (*)();
void GSSetRendererDetector(GSRendererDetector detector);
uint8_t DetectRendererFromFeatureLevel();

GSRenderer* GSGetCurrentRenderer();
uint8_t GSGetCurrentRendererType();

// What the front end tells its one listener (the bridge, which reads the
// renderer's texture cache): a renderer or device was made, or one is about
// to go while its objects still live. Null removes the listener.
enum class GSFrontEndEvent { RendererMade, RendererGoing, DeviceMade, DeviceGoing };
using GSFrontEndListener = void (*)(GSFrontEndEvent event);
void GSSetFrontEndListener(GSFrontEndListener listener);

uint8_t GSGetPreferredRenderer();
bool GSstart(const GSConfig& config, uint8_t rendererCode, const GSPrivilegedRegisters* registers, VSyncMode vsync,
             bool allowPresentThrottle);
bool GSCreateDevice(uint8_t rendererCode, bool clearUiState, VSyncMode vsync, bool allowPresentThrottle);
void GSCreateRenderer(uint8_t rendererCode, const GSPrivilegedRegisters* registers);
void GSstop();
bool GSreopen(bool recreateDevice, bool recreateRenderer, uint8_t newRendererCode, const GSConfig* restoreConfig);
void GSframeUpdate(uint32_t field, bool registersWritten);
// Seconds the last GSframeUpdate spent drawing the queued draws (its VSYNC
// flush), apart from the merge and present; the host reports them as GS work.
double GSlastVSyncFlushSeconds();
void GSreadLocalMemory(uint8_t* buffer, uint32_t quadwords);
void GSresizeRenderWindow(uint32_t width, uint32_t height, float scale);
void GSCheckUpscaleMultiplier();
bool GSreadDisplayFramebuffer(uint32_t width, uint32_t height, bool applyAspect, bool crop, uint32_t* outWidth,
                              uint32_t* outHeight, std::vector<uint32_t>* pixels);
