#include "SoftwareGsBridge.h"

#include "PrivilegedBlock.h"
#include "SoftwareDepthReads.h"
#include "graphics/GSCpuMemoryLayout.h"
#include "graphics/PS2GsDevice.h"

#include <SDL3/SDL.h>

#include <atomic>
#include <cstring>
#include <mutex>

namespace kelvanegs {

namespace {

constexpr unsigned kCsrFieldBit = 13;

class SoftwareGsBridge final : public GsBridge {
public:
    bool open(const NativeWindow&, const Settings&, std::string&) override
    {
        buildGsSwizzleTables();
        depth.clear();
        std::lock_guard lock(memoryMutex);
        memory.assign(kGSMemorySize, 0);
        std::memset(privileged, 0, sizeof(privileged));
        // The host's GIF hook feeds this very bridge, so the device must draw
        // whatever the hook rule says.
        device = std::make_unique<PS2GsDevice>(true);
        device->attachMemory(memory.data(), memory.size(), privileged);
        liveMemory.store(memory.data());
        return true;
    }

    void close() override
    {
        // Depth reads take the copy's lock before the memory's.
        depth.clear();
        std::lock_guard lock(memoryMutex);
        liveMemory.store(nullptr);
        device.reset();
        frame.clear();
        frameWidth = frameHeight = 0;
    }

    std::string rendererName() override { return "software"; }

    void transferGif(int, const std::uint8_t* data, std::uint32_t quadwords) override
    {
        if (!device)
            return;
        // Depth reads of the game thread look at this memory.
        std::lock_guard lock(memoryMutex);
        device->processGifPacket(data, quadwords * 16);
    }

    void vsync(const std::uint8_t* block) override
    {
        if (!device)
            return;
        for (const PrivilegedBlockSlot& s : kPrivilegedBlockSlots)
            std::memcpy(&privileged[s.slot], block + s.offset, 8);
        // The device takes the field from bit 0 of the V-blank count; the
        // block carries it as CSR.FIELD.
        privileged[kGsVblankCount] = (privileged[kGsCsr] >> kCsrFieldBit) & 1;
        device->finishFrame();
        std::vector<std::uint8_t> pixels;
        std::uint32_t w = 0, h = 0;
        if (device->takeDisplayedFrame(pixels, &w, &h, nullptr, nullptr, nullptr) && w && h) {
            frame.swap(pixels);
            frameWidth = w;
            frameHeight = h;
        }
        present();
    }

    void readLocalMemory(std::uint8_t* buffer, std::uint32_t quadwords) override
    {
        // Fed straight from transferGif, so there is no VIF1 worker to wait
        // for; whatever the transfer cannot supply reads as zeros.
        if (!buffer)
            return;
        const std::size_t bytes = std::size_t(quadwords) * 16;
        const std::uint32_t got = device ? device->readImageDataNow(buffer, std::uint32_t(bytes)) : 0;
        std::memset(buffer + got, 0, bytes - got);
    }

    // No GPU, so no asynchronous depth copy: the host reads local memory
    // instead and notes the buffer, which the next V-sync copies.
    bool copyDepth() override { return false; }

    void noteDepthBuffer() override
    {
        if (device)
            depth.note(device->transferRegisters().SBP, device->transferRegisters().SBW);
    }

    void collectDepthCopies() override
    {
        if (device)
            depth.collect(memory.data());
    }

    void readDepth(std::uint8_t* destination, std::uint32_t bytes, std::uint64_t bitbltbuf, std::uint64_t trxpos,
                   std::uint64_t trxreg) override
    {
        depth.read(destination, bytes, bitbltbuf, trxpos, trxreg, liveMemory.load(), memoryMutex);
    }

    // The window surface follows the window's size by itself; present scales
    // the picture to whatever it is.
    void resizeWindow(int, int, double) override {}

    bool readFramebuffer(std::vector<std::uint8_t>* rgba, std::uint32_t* width, std::uint32_t* height) override
    {
        if (!device || frame.empty() || !rgba)
            return false;
        *rgba = frame;
        *width = frameWidth;
        *height = frameHeight;
        return true;
    }

    // Nothing of the record exists here: no shaders, no program cache, no GPU
    // to wait for; and no texture cache.
    void takeStatistics(Statistics& statistics) override { statistics = {}; }
    void textureMemoryStatistics(TextureMemory& textures) override { textures = {}; }
    void attachPresentWindow(SDL_Window* w) override { window = w; }

private:
    void present()
    {
        if (!window)
            return;
        SDL_Surface* target = SDL_GetWindowSurface(window);
        if (!target)
            return;
        SDL_FillSurfaceRect(target, nullptr, SDL_MapSurfaceRGB(target, 0, 0, 0));
        if (!frame.empty()) {
            SDL_Surface* source = SDL_CreateSurfaceFrom(int(frameWidth), int(frameHeight), SDL_PIXELFORMAT_ABGR8888,
                                                        frame.data(), int(frameWidth * 4));
            if (source) {
                SDL_BlitSurfaceScaled(source, nullptr, target, nullptr);
                SDL_DestroySurface(source);
            }
        }
        SDL_UpdateWindowSurface(window);
    }

    std::mutex memoryMutex;  // the device's drawing against depth reads
    std::atomic<const std::uint8_t*> liveMemory{nullptr};
    SoftwareDepthReads depth;
    std::vector<std::uint8_t> memory;
    alignas(8) std::uint64_t privileged[kGsPrivilegedCount] = {};
    std::unique_ptr<PS2GsDevice> device;
    std::vector<std::uint8_t> frame;
    std::uint32_t frameWidth = 0, frameHeight = 0;
    SDL_Window* window = nullptr;
};

} // namespace

std::unique_ptr<GsBridge> makeSoftwareGsBridge() { return std::make_unique<SoftwareGsBridge>(); }

} // namespace kelvanegs
