// The runtime's software GS: draws, transfers and composes the displayed
// picture directly in the 4 MiB GS memory image that guest memory owns.
#pragma once

#include "GSCpuMemoryLayout.h"
#include "GSRasterBackend.h"

#include <atomic>
#include <mutex>

// Process-wide drawing statistics, kept only while VAXO_GS_TRACE is set.
struct GsDrawStats {
    // textured counts the primitives drawn with TME set.
    std::atomic<uint32_t> primitives{0}, textured{0};
    std::atomic<uint32_t> perType[8] = {};
    // The first two different FBPs drawn to since the last clear, and the draws to each;
    // 0xFFFFFFFF marks a free slot.
    std::atomic<uint32_t> fbp[2] = {0xFFFFFFFF, 0xFFFFFFFF}, fbpCount[2] = {};
    // The bounds start inside out, so the first vertex sets both ends.
    std::atomic<float> minX{1e9f}, minY{1e9f}, maxX{-1e9f}, maxY{-1e9f};
    // Red is in the top byte and alpha in the lowest, so the hexadecimal print reads as RGBA.
    std::atomic<uint32_t> lastColour{0};
    void clear();
};
GsDrawStats& gsDrawStats();
// Whether VAXO_GS_TRACE was set at the first question.
bool gsTraceEnabled();

// Borrows its image and guards its state with one mutex, so transfers, draws and copies may come
// from different threads. clut() and composeDisplay do not take that lock for what they read.
class alignas(64) GSCpuBackend final : public GSRasterBackend {
public:
    GSCpuBackend();
    ~GSCpuBackend() override;

    void attachVram(uint8_t* image, uint32_t bytes) override;
    void reset() override;
    void drawPrimitive(const GSRasterPrimitive& primitive) override;
    void loadClut(const GSRasterTex0& tex0, const GSRasterTexClut& texclut) override;
    void beginTransfer(const GSRasterTransfer& transfer) override;
    void writeTransferData(const uint8_t* data, uint32_t bytes) override;
    void flush() override {}
    void flushTexturePageCache() override;
    void endFrame(uint8_t) override {}
    void presentFrame(GSRasterFrame& out, const GSRasterDisplayInput& input) override;
    bool fillRect(const GSRasterContext& context, uint32_t rgba) override;
    uint32_t readTransferData(uint8_t* out, uint32_t bytes) override;
    uint32_t readPixel(uint32_t psm, uint32_t base, uint32_t width, uint32_t x, uint32_t y) override;
    void writePixel(uint32_t psm, uint32_t base, uint32_t width, uint32_t x, uint32_t y, uint32_t value) override;
    void copyVram(std::vector<uint8_t>& out) override;
    void transferStatus(GSRasterTransferStatus& out) override;

    // The CLUT as loaded (entries 256-511 hold a 32-bit CLUT's high halves).
    const uint16_t* clut() const { return clut_; }
    // Draws with a CLUT another GS state loaded, in the same 512-half layout.
    void setClut(const uint16_t* halves);
    // Reads the image without locking, so the image must not be changing; presentFrame calls it on
    // an instance that holds a private copy. When tracing it locks mutex_ itself, so it must not
    // be called with that mutex held.
    void composeDisplay(GSRasterFrame& out, const GSRasterDisplayInput& input);

private:
    struct Fragment {
        int x, y;
        uint32_t z;
        int r, g, b, a;
        int fog;
    };

    // This helper and the four after it take no lock and expect the caller to hold mutex_ or to be
    // the sole user.
    void resetLocked();
    void loadClutEntries(const GSRasterTex0& tex0, const GSRasterTexClut& texclut);
    void readLocalToHost();
    void copyLocalToLocal();
    void advanceTransfer(uint32_t pixels);

    // Rasteriser.
    void dispatchPrimitive(const GSRasterPrimitive& p);
    void rasterizePoint(const GSRasterPrimitive& p);
    void rasterizeLine(const GSRasterPrimitive& p);
    void rasterizeTriangle(const GSRasterPrimitive& p);
    void rasterizeSprite(const GSRasterPrimitive& p);
    void writeFragment(const GSRasterPrimitive& p, const Fragment& f);
    uint32_t sampleTexture(const GSRasterPrimitive& p, float s, float t, float q, uint32_t u, uint32_t v);
    uint32_t fetchTexel(const GSRasterPrimitive& p, int u, int v);
    uint32_t lookupClut(const GSRasterPrimitive& p, uint32_t index);
    static void applyTextureFunction(uint8_t tcc, uint8_t tfx, int& r, int& g, int& b, int& a, uint32_t texel);

    // Presentation.
    bool readCircuit(const GSRasterDisplayInput& d, const GSRasterBuffer& source, uint32_t startX, uint32_t startY,
                     uint32_t width, uint32_t height, bool allowCopy, bool keepAlpha, std::vector<uint8_t>& pixels,
                     GSRasterBuffer& chosen, uint8_t& fromCopy);
    // blockBase says that source.base already counts blocks; otherwise it counts pages of 32
    // blocks.
    bool readCircuitPixels(const GSRasterBuffer& source, bool blockBase, uint32_t startX, uint32_t startY,
                           uint32_t width, uint32_t height, bool keepAlpha, std::vector<uint8_t>& pixels);
    static void doubleFieldLines(std::vector<uint8_t>& pixels, uint32_t width, uint32_t height, uint32_t field);
    void traceDisplay(const GSRasterDisplayInput& d);

    std::mutex mutex_;
    // Null means that no image is attached. Methods test this before they use the tables below.
    uint8_t* image_ = nullptr;
    uint32_t imageBytes_ = 0;
    GsPixelReader readers_[64];
    GsPixelWriter writers_[64];
    uint16_t clut_[512] = {};
    // The palette addresses last remembered: cbp0_ by CLD 2 and 4, cbp1_ by CLD 3 and 5.
    uint32_t cbp0_ = 0, cbp1_ = 0;
    GsPageCache pageCache_;

    GSRasterTransfer transfer_;
    // The total drops to 0 when the last host pixel has arrived, while the done count keeps its
    // final value.
    uint32_t transferX_ = 0, transferY_ = 0, transferTotal_ = 0, transferDone_ = 0;
    uint32_t transferState_ = kXdirOff;
    uint64_t readBackPending_ = 0;
    std::vector<uint8_t> readBack_;
    // How many bytes of readBack_ have been handed out.
    uint64_t readBackPosition_ = 0;

    // Starts as all ones so that the first registers traced count as changed. resetLocked leaves
    // it alone; presentFrame attaches an image anew for each frame, and the trace could not
    // otherwise tell an unchanged display.
    uint64_t lastTracedDisplay_[5] = {~0ull, ~0ull, ~0ull, ~0ull, ~0ull};
};
