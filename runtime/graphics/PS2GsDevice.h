// The runtime's own model of the Graphics Synthesizer: it walks every GIF
// packet into GS register state, hands primitives, CLUT loads and image
// transfers to its raster back end, writes the privileged registers GS
// commands touch, and latches the displayed picture for the built-in window.
#pragma once

#include "GSRasterBackend.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

// Numbers past the GS's own registers through which the runtime's own packets
// set the display registers of the privileged block.
enum GsPrivateRegister : uint8_t {
    kRegPrivDispfb1 = 0x59,
    kRegPrivDisplay1 = 0x5A,
    kRegPrivDispfb2 = 0x5B,
    kRegPrivDisplay2 = 0x5C,
    kRegPrivBgcolor = 0x5F
};

class PS2GsDevice {
public:
    PS2GsDevice();
    // drawAlways: walk and draw every packet even while a GIF packet hook is
    // installed (a renderer's private device; the runtime's own device leaves
    // drawing to the hook).
    explicit PS2GsDevice(bool drawAlways);
    ~PS2GsDevice();
    PS2GsDevice(const PS2GsDevice&) = delete;
    PS2GsDevice& operator=(const PS2GsDevice&) = delete;

    // Binds GS local memory and the privileged register block, then resets.
    void attachMemory(uint8_t* gsMemory, uint64_t size, uint64_t* privileged);
    void reset();

    // One GIF packet (whole quadwords); ignored when shorter than 16 bytes.
    void processGifPacket(const uint8_t* data, uint32_t size);

    // End of a host frame: builds the displayed picture.
    void finishFrame();

    // Hands over the latest latched frame as RGBA rows of width x 4 bytes;
    // false (and everything zeroed) when none is latched.
    bool takeDisplayedFrame(std::vector<uint8_t>& out, uint32_t* width, uint32_t* height,
                            uint32_t* displayBase, uint32_t* sourceBase, uint8_t* fromCopy);

    // Local-to-host image data of the last TRXDIR 1, after the VIF1 worker
    // has walked every queued packet; the bytes copied.
    uint32_t readImageData(uint8_t* out, uint32_t bytes);

    // Installs a back end (a new GSCpuBackend when incoming is empty); the old
    // one's memory image is copied over GS memory first.
    void ensureCpuBackend(std::unique_ptr<GSRasterBackend>& incoming);

    uint8_t* gsMemory() const { return gsMemory_; }
    const uint64_t* privilegedRegisters() const { return privileged_; }
    GSRasterBackend* backend() const { return backend_.get(); }

    // Register state, for tests and diagnostics.
    const GSRasterContext& context(int index) const { return contexts_[index & 1]; }
    const GSRasterAttributes& attributes() const { return effective_; }
    uint32_t queuedVertices() const { return vertexCount_; }
    bool displayCopyValid() const { return copyValid_ != 0; }
    uint64_t packetsProcessed() const { return packetsProcessed_; }

private:
    void walk(const uint8_t* data, uint32_t size, bool everything);
    bool takeUploadShortcut(const uint8_t* data, uint32_t size);
    void writeRegister(uint8_t reg, uint64_t value);
    void writePackedRegister(uint8_t descriptor, uint64_t low, uint64_t high);
    void writePrim(uint64_t value);
    void queueVertex(float x, float y, double z, uint8_t fog);
    void vertexKick(bool drawing);
    void buildPrimitive(GSRasterPrimitive& p) const;
    void detectDisplayCopy(const GSRasterPrimitive& p);
    void writeTex0(GSRasterContext& c, uint64_t value);
    void writeTex2(GSRasterContext& c, uint64_t value);
    void writeFrame(int index, uint64_t value);
    GSRasterTransfer currentTransfer() const;
    void storePrivileged(uint32_t slot, uint64_t value);
    void resetLocked();
    bool leavesDrawingToHook() const;

    uint8_t* gsMemory_ = nullptr;
    uint64_t gsMemorySize_ = 0;
    uint64_t* privileged_ = nullptr;
    std::mutex deviceMutex_;
    std::mutex frameMutex_;
    std::mutex latchMutex_;

    GSRasterContext contexts_[2];
    GSRasterAttributes effective_, primSet_, prmodeSet_;
    uint8_t R_ = 0x80, G_ = 0x80, B_ = 0x80, A_ = 0x80;
    float Q_ = 1.0f, S_ = 0, T_ = 0;
    uint16_t U_ = 0, V_ = 0;
    uint8_t FOG_ = 0;
    uint8_t fogR_ = 0, fogG_ = 0, fogB_ = 0;
    uint8_t AC_ = 1, PABE_ = 0;
    uint64_t SCANMSK_ = 0, DIMX_ = 0, DTHE_ = 0, COLCLAMP_ = 0;
    uint8_t TA0_ = 0, AEM_ = 0, TA1_ = 0;
    GSRasterTexClut texclut_;
    GSRasterTransfer transferRegs_;

    GSRasterVertex vertices_[6];
    uint32_t vertexCount_ = 0;

    uint32_t copySourceTbp_ = 0, copySourceTbw_ = 0;
    uint8_t copySourcePsm_ = 0;
    uint32_t copyUnused_ = 0;
    uint32_t copyDestinationFbp_ = 0;
    uint8_t copyValid_ = 0;

    // The displayed-frame latch: rows of kGsFrameStride bytes.
    std::vector<uint8_t> latchPixels_;
    uint32_t latchWidth_ = 0;
    uint32_t latchHeight_ = 0;
    uint32_t latchDisplayBase_ = 0;
    uint32_t latchSourceBase_ = 0;
    uint8_t latchFromCopy_ = 0;
    uint8_t latchHasFrame_ = 0;

    std::unique_ptr<GSRasterBackend> backend_;
    uint64_t lastTracedFrame_[2] = {~0ull, ~0ull};
    uint64_t packetsProcessed_ = 0;
    bool drawAlways_ = false;
};
