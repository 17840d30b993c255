// The raster back end the SDL host gives the runtime's own GS device: it draws
// nothing (the host's renderer draws from the GIF packet hook) and answers
// local-to-host image reads through the callback it holds, which is the
// host's read-back through its GS queue.
#pragma once

#include "graphics/GSRasterBackend.h"

#include <cstdint>
#include <functional>

namespace kelvanegs {

class GSNullBackend final : public GSRasterBackend {
public:
    using ReadBack = std::function<std::uint32_t(std::uint8_t* buffer, std::uint32_t bytes)>;

    GSNullBackend() = default;
    explicit GSNullBackend(ReadBack readBack) : readBack_(std::move(readBack)) {}

    void attachVram(std::uint8_t*, std::uint32_t) override {}
    void reset() override {}
    void drawPrimitive(const GSRasterPrimitive&) override {}
    void loadClut(const GSRasterTex0&, const GSRasterTexClut&) override {}
    void beginTransfer(const GSRasterTransfer&) override {}
    void writeTransferData(const std::uint8_t*, std::uint32_t) override {}
    void flush() override {}
    void flushTexturePageCache() override {}
    void endFrame(std::uint8_t) override {}
    void presentFrame(GSRasterFrame& out, const GSRasterDisplayInput&) override;
    bool fillRect(const GSRasterContext&, std::uint32_t) override { return false; }
    std::uint32_t readTransferData(std::uint8_t* out, std::uint32_t bytes) override;
    std::uint32_t readPixel(std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t) override
    {
        return 0;
    }
    void writePixel(std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t) override
    {
    }
    void copyVram(std::vector<std::uint8_t>& out) override { out.clear(); }
    void transferStatus(GSRasterTransferStatus& out) override;

private:
    ReadBack readBack_;
};

} // namespace kelvanegs
