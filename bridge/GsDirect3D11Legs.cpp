// The bridge's Direct3D 11 legs: the event queries that fence the depth
// copies, and "ly1_shaders_d3d11.bin", the device's vertex and pixel
// selectors compiled while the GS opens (from the OpenGL program list on the
// first run) and written back when the device's count changed. Without the
// layer no Direct3D 11 renderer opens and these do nothing.
#include "GsBridgeState.h"

#ifdef LYRPORT_D3D11
#include "EmuFolders.h"
#include "GSDevice11.h"
#include "HiResTimer.h"
#include "HostFile.h"

#include <cstdio>
#include <cstring>
#endif

namespace kelvanegs {

#ifdef LYRPORT_D3D11

namespace {

// The Direct3D 11 renderer's device, whose maps the list fills and records.
GSDevice11* shaderDevice()
{
    return bridgeState().direct3D11 ? dynamic_cast<GSDevice11*>(openDevice()) : nullptr;
}

std::uint64_t shaderCount(const GSDevice11& device)
{
    return device.VertexShaderCount() + device.PixelShaderCount();
}

double msSince(uint64_t start)
{
    return HiResTimer::nanosecondsSince(start) / 1e6;
}

HWVertexShaderKey vertexKey(std::uint8_t selector)
{
    HWVertexShaderKey vs;
    vs.key = selector;
    return vs;
}

HWPixelShaderKey pixelKey(const std::uint8_t* selector)
{
    HWPixelShaderKey ps;
    std::memcpy(&ps, selector, sizeof(ps));
    return ps;
}

// The stored selectors are outside input: one whose fields name no
// configuration is skipped (the draw would assert on it in debug builds).
bool vertexInRange(std::uint8_t selector) { return GSDevice11::VertexShaderKeyInRange(vertexKey(selector)); }
bool pixelInRange(const std::uint8_t* selector) { return GSDevice11::PixelShaderKeyInRange(pixelKey(selector)); }

void compileVertex(GSDevice11& device, std::uint8_t selector)
{
    device.FindOrCompileVertexShader(vertexKey(selector), HWVertexConstants{});
}

void compilePixel(GSDevice11& device, const std::uint8_t* selector)
{
    device.FindOrCompilePixelShader(pixelKey(selector), nullptr, SamplerSelector{});
}

bool preloadShaderFile(GSDevice11& device, const std::string& path)
{
    const std::optional<std::vector<std::uint8_t>> file = readListFile(path, kMaxShaderListBytesD3D11);
    if (!file)
        return false;
    const std::optional<ShaderListD3D11> list = parseShaderListD3D11(file->data(), file->size());
    if (!list)
        return false;
    for (std::uint8_t vertex : list->vertex)
        if (vertexInRange(vertex))
            compileVertex(device, vertex);
    for (const PixelSelector& pixel : list->pixel)
        if (pixelInRange(pixel.data()))
            compilePixel(device, pixel.data());
    return true;
}

bool preloadFromProgramList(GSDevice11& device, const std::string& path)
{
    const std::optional<std::vector<ProgramRecord>> records = readProgramList(path);
    if (!records)
        return false;
    // A program of the list is one pair: both halves in range, or neither
    // is compiled.
    for (const ProgramRecord& record : *records) {
        if (!vertexInRange(record[kPixelSelectorBytes]) || !pixelInRange(record.data()))
            continue;
        compileVertex(device, record[kPixelSelectorBytes]);
        compilePixel(device, record.data());
    }
    return true;
}

} // namespace

void preloadShaders(const std::string& programList)
{
    BridgeState& s = bridgeState();
    GSDevice11* device = shaderDevice();
    if (!device)
        return;
    const uint64_t t0 = HiResTimer::now();
    const bool fileOk =
        !EmuCacheFolder.empty() && preloadShaderFile(*device, HostPath::join(EmuCacheFolder, kShaderCacheFileNameD3D11));
    // The program list is read only when the shader file did not serve.
    const bool listOk = !fileOk && preloadFromProgramList(*device, programList);
    const std::uint64_t count = shaderCount(*device);
    s.savedShaderCount = fileOk ? count : 0;
    s.lastShaderCount = count;
    if (fileOk || listOk)
        std::fprintf(stderr, "[gs] %llu Direct3D 11 shaders ready in %.0f ms%s\n",
                     static_cast<unsigned long long>(count), msSince(t0),
                     fileOk ? "" : " (the first time: compiled from the OpenGL list that comes with the game)");
}

void saveShaderCache()
{
    BridgeState& s = bridgeState();
    const GSDevice11* device = shaderDevice();
    if (!device || EmuCacheFolder.empty())
        return;
    const std::uint64_t count = shaderCount(*device);
    if (count == s.savedShaderCount)
        return;
    std::vector<std::uint32_t> vertex;
    for (std::uint8_t selector : device->VertexShaderSelectors())
        vertex.push_back(selector);
    // A selector that failed to compile stays out, so it does not come back.
    std::vector<PixelSelector> pixel;
    for (const HWPixelShaderKey& key : device->CompiledPixelShaderSelectors()) {
        PixelSelector bytes;
        std::memcpy(bytes.data(), &key, bytes.size());
        pixel.push_back(bytes);
    }
    const std::vector<std::uint8_t> file = buildShaderListD3D11(vertex, pixel);
    // A failed write keeps the old count, so the next occasion tries again.
    if (writeListFile(HostPath::join(EmuCacheFolder, kShaderCacheFileNameD3D11), file))
        s.savedShaderCount = count;
}

std::uint64_t takeShaderGrowth()
{
    BridgeState& s = bridgeState();
    const GSDevice11* device = shaderDevice();
    if (!device)
        return 0;
    const std::uint64_t count = shaderCount(*device);
    const std::uint64_t growth = count > s.lastShaderCount ? count - s.lastShaderCount : 0;
    s.lastShaderCount = count;
    return growth;
}

void fenceDepthCopy(DepthCopySlot& slot)
{
    GSDevice11* device = shaderDevice();
    if (!device)
        return;
    if (!slot.query) {
        const D3D11_QUERY_DESC desc = {D3D11_QUERY_EVENT, 0};
        ID3D11Query* query = nullptr;
        // Without a query the slot counts as ready: its collection waits in
        // the readback's map instead.
        if (FAILED(device->Device()->CreateQuery(&desc, &query)))
            return;
        slot.query = query;
    }
    device->Context()->End(static_cast<ID3D11Query*>(slot.query));
}

bool depthCopyFenceDone(const DepthCopySlot& slot)
{
    GSDevice11* device = shaderDevice();
    if (!slot.query || !device)
        return true;
    return device->Context()->GetData(static_cast<ID3D11Query*>(slot.query), nullptr, 0,
                                      D3D11_ASYNC_GETDATA_DONOTFLUSH) != S_FALSE;
}

void releaseDepthCopyFence(DepthCopySlot& slot)
{
    if (slot.query)
        static_cast<ID3D11Query*>(slot.query)->Release();
    slot.query = nullptr;
}

#else

void preloadShaders(const std::string&) {}
void saveShaderCache() {}
std::uint64_t takeShaderGrowth() { return 0; }
void fenceDepthCopy(DepthCopySlot&) {}
bool depthCopyFenceDone(const DepthCopySlot&) { return true; }
void releaseDepthCopyFence(DepthCopySlot& slot) { slot.query = nullptr; }

#endif

} // namespace kelvanegs
