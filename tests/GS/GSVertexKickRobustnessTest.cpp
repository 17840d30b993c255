// Random vertex streams over every type and register form, under the
// sanitizers: the queue stays in bounds with bounded buffers, and the
// primitives drawn are those of a small reference model that keeps every
// vertex with 32-bit indices. Each vertex carries its sequence number as Z.
// Also: run tags and the same quadwords one register at a time draw the same.
#include "GSVertexKickSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>

using namespace gsstate;
using namespace gskick;

namespace {

// Builds random vertex streams and checks what the GS draws from them. RunStream makes each vertex
// once, encodes it into a GifStream in one of six forms and hands it to Model at the same time;
// the stream then goes to Recorder in random pieces. Recorder turns queued indices back into Z
// values, so the two lists can be compared whatever places the queue gave the vertices. The last
// test uses no model: it feeds one stream whole and in small pieces and compares the resulting
// vertices byte for byte.
struct Pos {
    int32_t x, y;
};

// The reference culling, on 12.4 positions (offset 0, the scissor of
// BasicSetup, native resolution, no AA1).
constexpr int32_t kSub[4] = {-8, -8, 639 * 16 + 8, 447 * 16 + 8};

// The box is half-open. One wholly outside collapses when clamped: 20000 and 20001 both become
// 10232, so the width is 0.
bool HasArea(int32_t x0, int32_t y0, int32_t x1, int32_t y1)
{
    x0 = std::clamp(x0, kSub[0], kSub[2]);
    x1 = std::clamp(x1, kSub[0], kSub[2]);
    y0 = std::clamp(y0, kSub[1], kSub[3]);
    y1 = std::clamp(y1, kSub[1], kSub[3]);
    return x1 > x0 && y1 > y0;
}

// Apart from the coincident-corner test this looks at the bounding box only, so a triangle counts
// as visible when its box meets the scissor, even if its corners lie on one slanted line.
bool Visible(uint32_t prim, const std::vector<Pos>& p)
{
    int32_t x0 = INT32_MAX, y0 = INT32_MAX, x1 = INT32_MIN, y1 = INT32_MIN;
    for (const Pos& q : p) {
        x0 = std::min(x0, q.x);
        y0 = std::min(y0, q.y);
        x1 = std::max(x1, q.x);
        y1 = std::max(y1, q.y);
    }
    // A point has no extent, so 1 is added to give the half-open box something to hold.
    if (prim == GS_POINTLIST)
        return HasArea(x0, y0, x0 + 1, y0 + 1);
    // The added 1 keeps horizontal and vertical lines, whose box is otherwise flat.
    if (prim == GS_LINELIST || prim == GS_LINESTRIP)
        return HasArea(x0, y0, x1 + 1, y1 + 1);
    // Triangles and sprites cover a pixel only at its whole position, so the low edge rounds up
    // and the high edge falls back to the last whole position below it, plus 1. From 17 to 30
    // gives 32 and 17, which is empty; from 0 to 16 gives 0 and 1, which holds one pixel.
    x0 = (x0 + 15) & ~15;
    y0 = (y0 + 15) & ~15;
    x1 = ((x1 - 1) & ~15) | 1;
    y1 = ((y1 - 1) & ~15) | 1;
    // Two equal corners leave no area although the box may have some, as with (0, 0), (0, 0),
    // (160, 160). Equal sprite corners already fail the box test.
    if (prim != GS_SPRITE)
        for (size_t i = 0; i < p.size(); i++)
            for (size_t j = i + 1; j < p.size(); j++)
                if (p[i].x == p[j].x && p[i].y == p[j].y)
                    return false;
    return x1 > x0 && y1 > y0 && HasArea(x0, y0, x1 + 1, y1 + 1);
}

// The reference model: the waiting vertices of the current primitive.
struct Model {
    uint32_t prim = 0;
    std::vector<std::pair<Pos, uint32_t>> live;  // position, Z
    // The Z values of each accepted primitive, in drawing order; Restart leaves them alone.
    std::vector<std::vector<uint32_t>> drawn;

    void Restart(uint32_t p)
    {
        prim = p;
        live.clear();
    }
    // A dropped vertex still joins the waiting ones and moves a strip or fan on; drop only keeps
    // the primitive it completes from being drawn.
    void Vertex(Pos pos, uint32_t z, bool drop)
    {
        if (prim == GS_INVALID)
            return;
        live.push_back({pos, z});
        const size_t vpp = static_cast<size_t>(kGSVerticesPerPrim[prim]);
        if (live.size() < vpp)
            return;
        std::vector<std::pair<Pos, uint32_t>> prims;
        // A fan joins its centre, the previous vertex and the new one; the other types take the
        // newest vertices in order.
        if (prim == GS_TRIANGLEFAN)
            prims = {live[0], live[live.size() - 2], live.back()};
        else
            prims.assign(live.end() - static_cast<long>(vpp), live.end());
        std::vector<Pos> ps;
        std::vector<uint32_t> zs;
        for (auto& [p, zz] : prims) {
            ps.push_back(p);
            zs.push_back(zz);
        }
        if (!drop && Visible(prim, ps))
            drawn.push_back(zs);
        // This runs for culled and dropped primitives too. A triangle strip keeps two vertices, so
        // A B C D gives ABC and BCD; a line strip keeps one; a fan keeps its centre and newest
        // vertex; lists start afresh.
        if (prim == GS_LINESTRIP || prim == GS_TRIANGLESTRIP)
            live.erase(live.begin(), live.end() - static_cast<long>(vpp - 1));
        else if (prim == GS_TRIANGLEFAN)
            live = {live[0], live.back()};
        else
            live.clear();
    }
};

// Stands in for a real renderer: the base class queues and culls, and each draw it issues adds to
// one list, so it does not matter where the stream was split into draws.
class Recorder final : public GSRenderer {
public:
    Recorder() { SetInUse(this); }
    ~Recorder() override { SetInUse(nullptr); }
    GSTexture* RenderDisplayOutput(int, float&, int&) override { return nullptr; }
    void DrawPrimitives() override
    {
        const uint32_t prim = static_cast<uint32_t>(*primAttributes & 7);
        const uint32_t vpp = static_cast<uint32_t>(kGSVerticesPerPrim[prim]);
        // Bad indices are counted rather than asserted, and RunStream expects the count to be 0 at
        // the end.
        for (uint32_t i = 0; i < indexQueue->count; i++)
            if (indexQueue->buffer[i] >= vertexQueue->tail)
                badIndices++;
        for (uint32_t i = 0; i + vpp <= indexQueue->count; i += vpp) {
            std::vector<uint32_t> zs;
            for (uint32_t k = 0; k < vpp; k++)
                zs.push_back(vertexQueue->buffer[indexQueue->buffer[i + k]].Z);
            drawn.push_back(zs);
        }
    }
    std::vector<std::vector<uint32_t>> drawn;
    int badIndices = 0;
};

// A random stream in every form, fed in random pieces, against the model.
void RunStream(uint32_t seed, uint32_t prim, uint32_t vertices, bool culledRun)
{
    // This one generator picks positions, forms and later the cuts, so adding or moving a draw
    // changes the rest of the stream for that seed.
    std::mt19937 rng(seed);
    Recorder gs;
    Model model;
    GifStream setup;
    BasicSetup(setup);
    setup.AD({{kPRIM, prim}});
    gs.TransferGIFPath3(setup.Data(), setup.Units());
    model.Restart(prim);

    GifStream s;
    uint32_t z = 1;
    const auto position = [&]() -> Pos {
        // These lie right of the scissor edge at 10232 and share y = 16, so triangles made from
        // them are flat as well.
        if (culledRun)
            return {20000 + static_cast<int32_t>(rng() % 4000), 16};
        const uint32_t r = rng() % 8;
        // A coarse grid of 64 by 4 whole pixels makes coincident corners and flat shapes likely.
        if (r == 0)
            return {static_cast<int32_t>(rng() % 64) * 16, static_cast<int32_t>(rng() % 4) * 16};
        // These start beyond the right edge; the range below it reaches just past the right and
        // bottom edges, so some primitives straddle them.
        if (r == 1)
            return {12000 + static_cast<int32_t>(rng() % 20000), static_cast<int32_t>(rng() % 65536)};
        return {static_cast<int32_t>(rng() % 11000), static_cast<int32_t>(rng() % 8000)};
    };
    std::vector<RunVertex> run;
    const auto flushRun = [&] {
        if (!run.empty())
            AppendRunTag(s, run, false);
        run.clear();
    };
    for (uint32_t i = 0; i < vertices; i++) {
        // The visible first vertex becomes the fan's centre. It has y = 16 like the rest, so the
        // fan's triangles still have no height.
        const Pos p = culledRun && i == 0 ? Pos{16, 16} : position();
        const uint32_t form = rng() % 6;
        // Drawn for each vertex, but only forms 2 and 5 use it.
        const bool adc = rng() % 8 == 0;
        // Waiting run vertices must be written before any other form, or the stream would hold
        // them in a different order from the model. Neighbouring vertices of form 5 share one tag.
        if (form != 5)
            flushRun();
        bool drop = false;
        switch (form) {
        case 0: s.AD({{kXYZ2, Xyz(p.x, p.y, z)}}); break;
        case 1: s.AD({{kXYZ3, Xyz(p.x, p.y, z)}}), drop = true; break;
        case 2: {
            const auto q = PackedXyz2(p.x, p.y, z, adc);
            s.Tag(1, false, 0, 1, 5).Unit(Lo(q), Hi(q));
            drop = adc;
            break;
        }
        case 3: {
            const auto q = PackedXyz2(p.x, p.y, z);
            s.Tag(1, false, 0, 1, 0xD).Unit(Lo(q), Hi(q));
            drop = true;
            break;
        }
        case 4: s.Tag(1, false, 1, 2, 0xF5).Unit(Xyz(p.x, p.y, z), 0); break;  // REGLIST XYZ2, NOP
        default:
            run.push_back({0, 0, 0x3F800000, {}, static_cast<uint32_t>(p.x), static_cast<uint32_t>(p.y), z, 0, adc});
            drop = adc;
            break;
        }
        model.Vertex(p, z, drop);
        z++;
    }
    // Vertices of a run that ends the stream are still waiting here.
    flushRun();
    // A piece is 1 to 64 units of 16 bytes and may end between a tag and its data, so the transfer
    // has to resume in mid-tag.
    for (uint32_t at = 0; at < s.Units();) {
        const uint32_t n = std::min<uint32_t>(1 + rng() % 64, s.Units() - at);
        gs.TransferGIFPath3(s.Data() + 16 * at, n);
        at += n;
    }
    // Primitives still queued reach the recorder only through this flush.
    gs.FlushForReason(GSFlushIdle);
    EXPECT_EQ(gs.badIndices, 0);
    EXPECT_LE(gs.vertexCapacity, 100000u);
    // Guards against two empty lists passing as a match. The invalid type draws nothing, and a
    // culled run may draw nothing.
    if (!culledRun && prim != GS_INVALID) {
        EXPECT_FALSE(model.drawn.empty());
    }
    ASSERT_EQ(gs.drawn.size(), model.drawn.size());
    EXPECT_EQ(gs.drawn, model.drawn);
}

}  // namespace

TEST(VertexKickRobustness, RandomStreamsMatchTheReferenceModel)
{
    // Type 7 is the invalid one, for which both lists must stay empty. The seeds do not collide:
    // 31 to 38, 62 to 69 and 93 to 100.
    for (uint32_t prim = 0; prim < 8; prim++)
        for (uint32_t seed = 1; seed <= 3; seed++) {
            SCOPED_TRACE(testing::Message() << "prim " << prim << " seed " << seed);
            RunStream(seed * 31 + prim, prim, 6000, false);
        }
}

TEST(VertexKickRobustness, LongCulledStripsAndFans)
{
    for (uint32_t prim : {GS_LINESTRIP, GS_TRIANGLESTRIP, GS_TRIANGLEFAN}) {
        SCOPED_TRACE(prim);
        // 70000 vertices are more than a 16-bit index can number, so the queue has to reuse its
        // places.
        RunStream(prim, prim, 70000, true);
    }
}

// A run tag and the same quadwords one register at a time give the same
// draws (Q is neither 0 nor NaN here, where the two differ).
TEST(VertexKickRobustness, RunsAndSingleRegistersDrawTheSame)
{
    for (uint32_t prim = 0; prim < 7; prim++) {
        SCOPED_TRACE(prim);
        std::mt19937 rng(prim + 100);
        GifStream s;
        BasicSetup(s);
        s.AD({{kPRIM, prim}});
        for (int t = 0; t < 20; t++) {
            std::vector<RunVertex> vs;
            const uint32_t n = 1 + rng() % 40;
            for (uint32_t i = 0; i < n; i++) {
                // Q runs from 0.5 to 10.4.
                const float q = 0.5f + static_cast<float>(rng() % 100) / 10.0f;
                uint32_t qb;
                std::memcpy(&qb, &q, 4);
                vs.push_back({static_cast<float>(rng() % 100), static_cast<float>(rng() % 100), qb,
                              {static_cast<uint8_t>(rng()), 2, 3, 4}, static_cast<uint32_t>(rng() % 11000),
                              static_cast<uint32_t>(rng() % 8000), static_cast<uint32_t>(rng()),
                              static_cast<uint32_t>(rng() % 256), rng() % 6 == 0});
            }
            AppendRunTag(s, vs, rng() % 2 == 0);
        }
        std::vector<std::vector<GSDrawVertex>> results[2];
        for (int split = 0; split < 2; split++) {
            KickRecorder gs;
            // The cuts have their own generator, and the stream is already complete, so both
            // passes feed the same bytes.
            std::mt19937 cut(prim);
            for (uint32_t at = 0; at < s.Units();) {
                // Whole stream, or pieces that end inside the tags.
                const uint32_t n = split ? std::min<uint32_t>(1 + cut() % 7, s.Units() - at) : s.Units();
                gs.TransferGIFPath3(s.Data() + 16 * at, n);
                at += n;
            }
            gs.FlushForReason(GSFlushIdle);
            for (const KickDraw& d : gs.draws) {
                std::vector<GSDrawVertex> vs;
                // Indices are resolved to whole vertices, so the comparison does not depend on
                // where the queue placed them.
                for (uint16_t i : d.indices)
                    vs.push_back(d.vertices[i]);
                results[split].push_back(vs);
            }
        }
        ASSERT_EQ(results[0].size(), results[1].size());
        ASSERT_FALSE(results[0].empty());
        for (size_t d = 0; d < results[0].size(); d++) {
            // Equal sizes must be established first, because memcmp reads the length of the first
            // list from both.
            ASSERT_EQ(results[0][d].size(), results[1][d].size());
            EXPECT_EQ(std::memcmp(results[0][d].data(), results[1][d].data(),
                                  results[0][d].size() * sizeof(GSDrawVertex)),
                      0);
        }
    }
}
