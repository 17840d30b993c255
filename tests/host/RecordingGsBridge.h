// A GS renderer for the host tests: records every call in order, can refuse
// to open, and answers read-backs and the framebuffer with fixed bytes.
#pragma once

#include "KelvaneGs.h"

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace host_test {

// The calls list keeps the order of open, close, GIF transfers, V-syncs, read-backs and depth
// notes. Idle is only counted, and the remaining overrides leave no trace, so a test can't prove
// their order from it.
struct RecordingGsBridge final : kelvanegs::GsBridge {
    std::vector<std::string> calls;
    std::vector<kelvanegs::Settings> opens;
    // Counts down with each refusal: at 1 the first open fails, the second succeeds and the value
    // ends at 0.
    int failOpens = 0;  // the first n opens fail
    std::string name = "recording";
    std::vector<std::uint8_t> picture;  // RGBA
    std::uint32_t pictureWidth = 0, pictureHeight = 0;
    std::uint8_t fill = 0xA5;
    std::vector<std::uint32_t> gifQuadwords;
    std::vector<std::uint32_t> readQuadwords;
    int vsyncs = 0;
    int idles = 0;
    std::function<void()> onVsync;  // inside the call, e.g. to move the clock
    std::int64_t vsyncDrawNs = 0;   // what the last vsync spent drawing

    bool open(const kelvanegs::NativeWindow&, const kelvanegs::Settings& s, std::string& error) override
    {
        calls.push_back("open");
        // Stored before the refusal check, so the size of opens counts failed attempts too.
        opens.push_back(s);
        if (failOpens > 0) {
            --failOpens;
            error = "device refused";
            return false;
        }
        return true;
    }
    void close() override { calls.push_back("close"); }
    std::string rendererName() override { return name; }
    void transferGif(int path, const std::uint8_t*, std::uint32_t quadwords) override
    {
        // The path number becomes part of the entry, so path 3 is logged as "gif3". The packet's
        // bytes are not kept, just its length.
        calls.push_back("gif" + std::to_string(path));
        gifQuadwords.push_back(quadwords);
    }
    void vsync(const std::uint8_t*) override
    {
        calls.push_back("vsync");
        ++vsyncs;
        // Runs after the call is logged and counted, so the callback already sees this V-sync in
        // vsyncs. Calling an empty std::function would throw, hence the test.
        if (onVsync)
            onVsync();
    }
    std::int64_t lastVsyncDrawNs() override { return vsyncDrawNs; }
    void idle() override { ++idles; }
    void readLocalMemory(std::uint8_t* buffer, std::uint32_t quadwords) override
    {
        calls.push_back("read");
        readQuadwords.push_back(quadwords);
        // A quadword is 16 bytes, so 2 quadwords fill 32 bytes. Widening first keeps a large count
        // from wrapping in 32 bits.
        std::memset(buffer, fill, std::size_t(quadwords) * 16);
    }
    bool copyDepth() override { return false; }
    void noteDepthBuffer() override { calls.push_back("noteDepth"); }
    void collectDepthCopies() override {}
    void readDepth(std::uint8_t* d, std::uint32_t bytes, std::uint64_t, std::uint64_t, std::uint64_t) override
    {
        std::memset(d, 0, bytes);
    }
    void resizeWindow(int, int, double) override {}
    bool readFramebuffer(std::vector<std::uint8_t>* rgba, std::uint32_t* w, std::uint32_t* h) override
    {
        // No picture means failure, with all three outputs left untouched.
        if (picture.empty())
            return false;
        *rgba = picture;
        *w = pictureWidth;
        *h = pictureHeight;
        return true;
    }
    kelvanegs::Statistics statistics;  // handed out once, then zeros
    void takeStatistics(kelvanegs::Statistics& s) override
    {
        s = statistics;
        statistics = {};
    }
    void textureMemoryStatistics(kelvanegs::TextureMemory& t) override { t = {}; }
};

} // namespace host_test
