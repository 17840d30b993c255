// Shared pieces of the vertex-kick tests: a renderer that records each draw
// with its reason, vertices, indices and draw rectangle and whose coverage
// answer is settable, and builders of vertex data in the register forms.
#pragma once

#include "GSActiveConfig.h"
#include "Renderers/Common/GSRenderer.h"
#include "GSStateTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace gskick {

struct KickDraw {
    int32_t reason;
    uint32_t type;
    std::vector<GSDrawVertex> vertices;  // the queue's buffer up to tail
    std::vector<uint16_t> indices;
    std::array<int32_t, 4> drawRect;
};

class KickRecorder final : public GSRenderer {
public:
    KickRecorder() { SetInUse(this); }
    ~KickRecorder() override { SetInUse(nullptr); }

    GSTexture* RenderDisplayOutput(int, float&, int&) override { return nullptr; }
    void DrawPrimitives() override
    {
        KickDraw d;
        d.reason = flushReason;
        d.type = static_cast<uint32_t>(*primAttributes & 7);
        d.vertices.assign(vertexQueue->buffer, vertexQueue->buffer + vertexQueue->tail);
        d.indices.assign(indexQueue->buffer, indexQueue->buffer + indexQueue->count);
        std::memcpy(d.drawRect.data(), drawRect, sizeof(drawRect));
        draws.push_back(std::move(d));
    }
    using GSState::SpriteAutoFlushExempt;
    bool IsCoverageAlphaSupported() override
    {
        coverageQueries++;
        return coverage;
    }

    // The members as the tables should hold them, by form.
    struct Row {
        RegisterHandler packed[4];  // KickPackedXYZF2, StorePackedXYZF2, KickPackedXYZ2, StorePackedXYZ2
        RegisterHandler ad[4];      // KickXYZF2, StoreXYZF3, KickXYZ2, StoreXYZ3
        RunHandler runF2, run2;
    };
    template <uint32_t t, bool b, uint32_t s>
    static Row MakeRow()
    {
        return {{&KickRecorder::KickPackedXYZF2<t, b>, &KickRecorder::StorePackedXYZF2<s>,
                 &KickRecorder::KickPackedXYZ2<t, b>, &KickRecorder::StorePackedXYZ2<s>},
                {&KickRecorder::KickXYZF2<t, b>, &KickRecorder::StoreXYZF3<s>, &KickRecorder::KickXYZ2<t, b>,
                 &KickRecorder::StoreXYZ3<s>},
                &KickRecorder::KickPackedSTRGBAQXYZF2Run<t, b>,
                &KickRecorder::KickPackedSTRGBAQXYZ2Run<t, b>};
    }
    // The row of type t with the auto-flush build (autoFlush) or the plain one.
    static Row ExpectedRow(uint32_t t, bool autoFlush)
    {
        switch (t) {
        case 0: return MakeRow<0, true, 0>();
        case 1: return autoFlush ? MakeRow<1, true, 1>() : MakeRow<1, false, 1>();
        case 2: return autoFlush ? MakeRow<2, true, 2>() : MakeRow<2, false, 2>();
        case 3: return autoFlush ? MakeRow<3, true, 3>() : MakeRow<3, false, 3>();
        case 4: return autoFlush ? MakeRow<4, true, 4>() : MakeRow<4, false, 4>();
        case 5: return autoFlush ? MakeRow<5, true, 5>() : MakeRow<5, false, 5>();
        case 6: return autoFlush ? MakeRow<6, true, 1>() : MakeRow<6, false, 1>();
        default: return MakeRow<7, true, 7>();
        }
    }

    std::vector<KickDraw> draws;
    bool coverage = false;
    int coverageQueries = 0;
};

// Vertex data in the register forms.
inline std::array<uint8_t, 16> PackedXyzf2(uint32_t x, uint32_t y, uint32_t z, uint32_t f, bool adc = false)
{
    std::array<uint8_t, 16> q{};
    const uint32_t w[4] = {x & 0xFFFF, y & 0xFFFF, (z & 0xFFFFFF) << 4, ((f & 0xFF) << 4) | (uint32_t{adc} << 15)};
    std::memcpy(q.data(), w, 16);
    return q;
}
inline std::array<uint8_t, 16> PackedXyz2(uint32_t x, uint32_t y, uint32_t z, bool adc = false)
{
    std::array<uint8_t, 16> q{};
    const uint32_t w[4] = {x & 0xFFFF, y & 0xFFFF, z, uint32_t{adc} << 15};
    std::memcpy(q.data(), w, 16);
    return q;
}
inline uint64_t Lo(const std::array<uint8_t, 16>& q)
{
    uint64_t v;
    std::memcpy(&v, q.data(), 8);
    return v;
}
inline uint64_t Hi(const std::array<uint8_t, 16>& q)
{
    uint64_t v;
    std::memcpy(&v, q.data() + 8, 8);
    return v;
}

// One run group: ST (with Q), RGBAQ, XYZF2 or XYZ2.
struct RunVertex {
    float s, t;
    uint32_t qBits;
    uint8_t rgba[4];
    uint32_t x, y, z, f;
    bool adc;
};
inline void AppendGroup(gsstate::GifStream& g, const RunVertex& v, bool fog)
{
    uint32_t st[4], rgba[4] = {v.rgba[0], v.rgba[1], v.rgba[2], v.rgba[3]};
    std::memcpy(&st[0], &v.s, 4);
    std::memcpy(&st[1], &v.t, 4);
    st[2] = v.qBits;
    st[3] = 0;
    uint64_t lo, hi;
    std::memcpy(&lo, st, 8);
    std::memcpy(&hi, st + 2, 8);
    g.Unit(lo, hi);
    std::memcpy(&lo, rgba, 8);
    std::memcpy(&hi, rgba + 2, 8);
    g.Unit(lo, hi);
    const auto q = fog ? PackedXyzf2(v.x, v.y, v.z, v.f, v.adc) : PackedXyz2(v.x, v.y, v.z, v.adc);
    g.Unit(Lo(q), Hi(q));
}
// Whole run tags of groups: ST, RGBAQ, XYZF2 (fog) or XYZ2; NLOOP holds 15
// bits, so a long list takes several tags.
inline void AppendRunTag(gsstate::GifStream& g, const std::vector<RunVertex>& vs, bool fog)
{
    constexpr size_t kMaxLoops = 30000;
    for (size_t at = 0; at < vs.size(); at += kMaxLoops) {
        const size_t n = std::min(kMaxLoops, vs.size() - at);
        g.Tag(static_cast<uint32_t>(n), false, 0, 3, fog ? 0x412 : 0x512);
        for (size_t k = 0; k < n; k++)
            AppendGroup(g, vs[at + k], fog);
    }
}

// The fixture of the vertex-kick tests: a recording GS fed through PATH3,
// with the active settings put back after each test.
class KickTest : public ::testing::Test {
protected:
    using Writes = std::vector<std::pair<uint8_t, uint64_t>>;

    void SetUp() override { saved = ActiveGSConfig; }
    void TearDown() override
    {
        gs.reset();
        ActiveGSConfig = saved;
    }
    // Makes the GS after the settings are set; scissor 0-639 x 0-447, offset 0.
    void Make()
    {
        gs = std::make_unique<KickRecorder>();
        gsstate::GifStream s;
        gsstate::BasicSetup(s);
        Feed(s);
    }
    void Feed(const gsstate::GifStream& s) { gs->TransferGIFPath3(s.Data(), s.Units()); }
    void AD(const Writes& w)
    {
        if (w.empty())
            return;
        gsstate::GifStream s;
        s.AD(w);
        Feed(s);
    }
    void Packed(uint32_t code, const std::array<uint8_t, 16>& q)
    {
        gsstate::GifStream s;
        s.Tag(1, false, 0, 1, code);
        s.Unit(Lo(q), Hi(q));
        Feed(s);
    }
    GSConfig saved;
    std::unique_ptr<KickRecorder> gs;
};

}  // namespace gskick
