// The texture pool: matching and limits, ageing, allocation failure, pending
// clears, the depth-as-colour helper and ResizeTexture.
#include "EmuLog.h"
#include "GSDeviceTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace {

using PF = GSTexture::PixelFormat;

// The list lives for the whole process and is shared by the tests, so a test has to clear it
// before counting lines.
std::vector<std::string>& LogLines()
{
    static std::vector<std::string> lines;
    return lines;
}

// The text is copied into a string because a string_view does not keep its characters alive after
// the call.
void CaptureLog(int, int, std::string_view text) { LogLines().emplace_back(text); }

// Fills the texture pool with n plain 4 x 4 textures, all last used at the
// given frame.
void FillTexturePool(RecordingDevice& d, uint32_t n, uint32_t frame)
{
    // A texture is stamped with the device's frame number, so the number is moved for the duration
    // of the fill and put back at the end. CreateTextureObject is called directly, not PoolFetch,
    // so that n separate textures result and none is taken back out of the pool.
    const uint32_t now = d.FrameNumber;
    d.FrameNumber = frame;
    std::vector<GSTexture*> made;
    for (uint32_t i = 0; i < n; i++)
        made.push_back(d.CreateTextureObject(0, 4, 4, 1, PF::Color));
    for (GSTexture* t : made)
        d.ReturnToPool(t);
    d.FrameNumber = now;
}

} // namespace

TEST(GSTexturePool, FetchCases)
{
    // The rows pin the reuse rule: a texture last used in the current frame is refused unless
    // takeAny is set or the pool has reached 300 entries. With 299 entries a new one is made, with
    // 300 one is taken. The size must match in either case, as the 4 x 8 row shows.
    struct Case {
        const char* what;
        int32_t w, h;
        bool takeAny;
        uint32_t pooled;          // 4 x 4 textures already in the pool
        uint32_t pooledAtFrame;   // their last-used frame (device frame is 50)
        bool reused;              // the fetch takes a pooled texture
        int32_t gotW, gotH;
    } cases[] = {
        {"0 x 0 becomes 1 x 1", 0, 0, false, 0, 0, false, 1, 1},
        {"negative becomes 1 x 1", -7, 1, false, 0, 0, false, 1, 1},
        {"above the maximum is clamped", 100000, 9000, false, 0, 0, false, 8192, 8192},
        {"unused this frame is taken", 4, 4, false, 1, 49, true, 4, 4},
        {"used this frame: a new one", 4, 4, false, 1, 50, false, 4, 4},
        {"used this frame, take any", 4, 4, true, 1, 50, true, 4, 4},
        {"used this frame, pool of 299", 4, 4, false, 299, 50, false, 4, 4},
        {"used this frame, pool of 300", 4, 4, false, 300, 50, true, 4, 4},
        {"other size: a new one", 4, 8, true, 3, 49, false, 4, 8},
    };
    for (const Case& c : cases) {
        RecordingDevice d;
        d.FrameNumber = 50;
        FillTexturePool(d, c.pooled, c.pooledAtFrame);
        // Both counters are read after the pool is filled, so only the fetch itself shows in the
        // differences.
        const int createsBefore = d.creates;
        const uint64_t bytesBefore = d.PoolBytes;
        GSTexture* t = d.PoolFetch(0, c.w, c.h, 1, PF::Color, false, c.takeAny);
        ASSERT_NE(t, nullptr) << c.what;
        EXPECT_EQ(t->width, c.gotW) << c.what;
        EXPECT_EQ(t->height, c.gotH) << c.what;
        // A fetch that did not raise the creation count must have been served from the pool.
        EXPECT_EQ(d.creates == createsBefore, c.reused) << c.what;
        EXPECT_EQ(d.texturePool.size(), c.pooled - (c.reused ? 1 : 0)) << c.what;
        // One 4 x 4 Color texture counts 4 * 4 * 4 = 64 bytes, which leave the pool's total when
        // it is taken.
        EXPECT_EQ(d.PoolBytes, bytesBefore - (c.reused ? 64 : 0)) << c.what;
        d.ReturnToPool(t);
    }
    // A request above the maximum matches pooled textures of the clamped size.
    RecordingDevice d;
    // 9000 and 8200 are both cut to 8192 before the lookup, so the second request finds the first
    // texture. The frame has to advance in between, because takeAny is false and a texture used
    // this frame would be refused.
    GSTexture* big = d.PoolFetch(2, 9000, 10, 1, PF::Color, false, false);
    d.ReturnToPool(big);
    d.FrameNumber++;
    EXPECT_EQ(d.PoolFetch(2, 8200, 10, 1, PF::Color, false, false), big);
    d.ReturnToPool(big);
}

TEST(GSTexturePool, MatchingIsExact)
{
    RecordingDevice d;
    // takeAny is true for the fetches here, so the frame of last use plays no part and a mismatch
    // can only come from the properties.
    GSTexture* t = d.PoolFetch(2, 16, 16, 1, PF::Color, false, true);
    d.ReturnToPool(t);
    // Usage, format, size and levels all have to match.
    for (GSTexture* other : {d.PoolFetch(6, 16, 16, 1, PF::Color, false, true),
                             d.PoolFetch(2, 16, 16, 1, PF::ColorHQ, false, true),
                             d.PoolFetch(2, 16, 16, 2, PF::Color, false, true),
                             d.PoolFetch(2, 16, 15, 1, PF::Color, false, true)}) {
        // All four fetches are done before the loop body runs. The results are deleted, not
        // returned, so that t stays the only texture in the pool for the fetch after the loop.
        EXPECT_NE(other, t);
        delete other;
    }
    EXPECT_EQ(d.PoolFetch(2, 16, 16, 1, PF::Color, false, true), t);
    // Returned to the target pool, counted 4 bytes a pixel; UNorm8 1.
    d.ReturnToPool(t);
    EXPECT_EQ(d.targetPool.size(), 1u);
    EXPECT_EQ(d.PoolBytes, 16u * 16 * 4);
    // A 10 x 10 UNorm8 texture adds 100 bytes to the 1024 of the 16 x 16 Color one, giving 1124
    // for both pools together.
    GSTexture* grey = d.AcquireTexture(10, 10, 1, PF::UNorm8);
    d.ReturnToPool(grey);
    EXPECT_EQ(d.PoolBytes, 16u * 16 * 4 + 100);
    d.PurgePool();
    EXPECT_EQ(d.PoolBytes, 0u);
    // Also proves that the four mismatched textures deleted above were counted out.
    EXPECT_EQ(d.texturesAlive, 0);
}

// The table checks trimming when a texture is returned to a pool holding more than 300; the second
// half checks ageing by frame, where the pool's size does not matter.
TEST(GSTexturePool, TrimmingAndAgeing)
{
    // One old texture and 300 fresh ones make 301. A plain texture aged 9 frames survives and all
    // 301 stay, while one aged 10 is dropped and leaves 300. For targets the step lies between 19
    // and 20.
    struct Case {
        bool targets;
        uint32_t oldestAge;
        uint32_t left;
    } cases[] = {
        {false, 9, 301}, {false, 10, 300}, {true, 19, 301}, {true, 20, 300},
    };
    for (const Case& c : cases) {
        RecordingDevice d;
        d.FrameNumber = 100;
        const uint8_t usage = c.targets ? 2 : 0;
        // The usage decides which pool ReturnToPool picks, so the reference has to follow the same
        // choice.
        FastList<GSTexture*>& pool = c.targets ? d.targetPool : d.texturePool;
        // The old texture is created and returned under an earlier frame number, which gives it
        // its age once the number goes back to 100.
        d.FrameNumber = 100 - c.oldestAge;
        d.ReturnToPool(d.CreateTextureObject(usage, 4, 4, 1, PF::Color));
        d.FrameNumber = 100;
        // These carry the current frame, so the first texture is the only one old enough to be
        // trimmed. The limit is passed only by the last return.
        for (int i = 0; i < 300; i++)
            d.ReturnToPool(d.CreateTextureObject(usage, 4, 4, 1, PF::Color));
        EXPECT_EQ(pool.size(), c.left) << c.targets << " " << c.oldestAge;
        EXPECT_EQ(d.texturesAlive, static_cast<int>(c.left));
        EXPECT_EQ(d.PoolBytes, uint64_t{c.left} * 64);
    }
    // AgePool: plain textures go after 10 frames, targets after 20.
    RecordingDevice d;
    d.ReturnToPool(d.CreateTextureObject(0, 4, 4, 1, PF::Color));
    d.ReturnToPool(d.CreateTextureObject(2, 4, 4, 1, PF::Color));
    // Each AgePool call counts as one frame. Nine calls keep the plain texture and the tenth drops
    // it.
    for (int i = 0; i < 9; i++)
        d.AgePool();
    EXPECT_EQ(d.texturePool.size(), 1u);
    d.AgePool();
    EXPECT_EQ(d.texturePool.size(), 0u);
    EXPECT_EQ(d.targetPool.size(), 1u);
    // With the ten calls before, this makes twenty, the limit for the target.
    for (int i = 0; i < 10; i++)
        d.AgePool();
    EXPECT_EQ(d.targetPool.size(), 0u);
    EXPECT_EQ(d.PoolBytes, 0u);
    EXPECT_EQ(d.texturesAlive, 0);
}

// A failed creation empties the pool and is tried once more. With one failure the retry succeeds
// and one line is logged; with two, the fetch returns null and logs a second line.
TEST(GSTexturePool, AllocationFailurePurgesAndRetries)
{
    // The callback is global to the process. It is taken off at the end so that later tests do not
    // add to the captured lines.
    EmuLog::setHostCallback(1, CaptureLog);
    for (int failures : {1, 2}) {
        LogLines().clear();
        RecordingDevice d;
        // The pool is filled before the failures are armed, otherwise making these textures would
        // use them up. Being 4 x 4, they cannot serve the 32 x 16 request, which forces a
        // creation.
        FillTexturePool(d, 3, 0);
        d.failCreates = failures;
        GSTexture* t = d.PoolFetch(2, 32, 16, 1, PF::Color, true, false);
        EXPECT_EQ(d.texturePool.size(), 0u);  // purged either way
        EXPECT_EQ(d.PoolBytes, 0u);
        // Guards the index below: without a line the test stops here instead of reading past the
        // end.
        ASSERT_GE(LogLines().size(), 1u);
        EXPECT_EQ(LogLines()[0], "GS: Memory allocation failure for 32x16 texture. Purging pool and retrying.");
        if (failures == 1) {
            ASSERT_NE(t, nullptr);
            EXPECT_EQ(LogLines().size(), 1u);
            d.ReturnToPool(t);
        } else {
            EXPECT_EQ(t, nullptr);
            ASSERT_EQ(LogLines().size(), 2u);
            EXPECT_EQ(LogLines()[1], "GS: Memory allocation failure for 32x16 texture after purging pool.");
        }
    }
    EmuLog::setHostCallback(0, nullptr);
}

TEST(GSTexturePool, ClearStateOfFetchedTextures)
{
    RecordingDevice d;
    // The last argument asks for a pending clear. No pixels need to be written for it: the state
    // and the clear value are what is checked.
    GSTexture* cleared = d.AcquireRenderTarget(8, 8, PF::Color, true);
    EXPECT_EQ(cleared->state, GSTexture::ContentState::Cleared);
    EXPECT_EQ(cleared->clearColor, 0u);
    GSTexture* dirty = d.AcquireDepthStencil(8, 8, false);
    EXPECT_EQ(dirty->state, GSTexture::ContentState::Dirty);
    EXPECT_EQ(dirty->usage, GSTexture::UsageDepthStencil);
    // With the feature on, the same call adds the feedback usage, so depth textures made before
    // and after the switch do not match each other in the pool.
    d.features.depthFeedback = 1;
    GSTexture* feedback = d.AcquireDepthStencil(8, 8);
    EXPECT_EQ(feedback->usage, GSTexture::UsageDepthStencil | GSTexture::UsageFeedback);
    // A plain texture keeps the state it was pooled with.
    GSTexture* plain = d.AcquireTexture(8, 8, -1, PF::Color);
    // A level count of -1 asks for the full chain: 8, 4, 2 and 1 texels make four levels.
    EXPECT_EQ(plain->mipLevels, 4);
    // Set by hand to a state the fetch would not choose, so that finding it again shows the fetch
    // left it untouched.
    plain->state = GSTexture::ContentState::Cleared;
    d.ReturnToPool(plain);
    // The final true lets the pool hand back a texture returned in this same frame; the test needs
    // the very same object.
    GSTexture* again = d.AcquireTexture(8, 8, -1, PF::Color, true);
    EXPECT_EQ(again, plain);
    EXPECT_EQ(again->state, GSTexture::ContentState::Cleared);
    for (GSTexture* t : {cleared, dirty, feedback, again})
        d.ReturnToPool(t);
}

// The arguments are the source, the destination and whether the whole texture is replaced. Without
// the last, the result only tells whether both hold an equal pending clear; with it, the
// destination takes the clear.
TEST(GSTexturePool, TakeOverClearState)
{
    RecordingDevice d;
    GSTexture* ds = d.AcquireDepthStencil(4, 4, false);
    GSTexture* src = d.AcquireDepthStencil(4, 4, false);
    GSTexture* rt = d.AcquireRenderTarget(4, 4, PF::Color, false);
    GSTexture* rtSrc = d.AcquireRenderTarget(4, 4, PF::Color, false);
    // NaN is unequal to itself as a float, so two depth textures cleared to it do not count as
    // equal. In colour targets the same bits do match, which is why the expectation there is
    // worked out from clearColor.
    const float nan = std::nanf("");
    struct Case {
        float destination, source;
        bool equal;
    } cases[] = {{0.5f, 0.5f, true}, {0.0f, -0.0f, true}, {-0.0f, 0.0f, true}, {0.5f, 0.25f, false},
                 {nan, nan, false}, {nan, 0.0f, false}};
    for (const Case& c : cases) {
        GSDevice::SetPendingClearDepth(ds, c.destination);
        GSDevice::SetPendingClearDepth(src, c.source);
        EXPECT_EQ(GSDevice::TakeOverClearState(src, ds, false), c.equal) << c.destination << " " << c.source;
        // Colour targets compare bit patterns: -0.0 and 0.0 differ there.
        GSDevice::SetPendingClearDepth(rt, c.destination);
        GSDevice::SetPendingClearDepth(rtSrc, c.source);
        EXPECT_EQ(GSDevice::TakeOverClearState(rtSrc, rt, false), rt->clearColor == rtSrc->clearColor);
    }
    // Not cleared: never the same.
    GSDevice::SetContentsDirty(rt);
    EXPECT_FALSE(GSDevice::TakeOverClearState(rtSrc, rt, false));
    // Whole: the clear moves over.
    GSDevice::SetPendingClearColor(rtSrc, 0x80FF00FF);
    EXPECT_TRUE(GSDevice::TakeOverClearState(rtSrc, rt, true));
    EXPECT_EQ(rt->state, GSTexture::ContentState::Cleared);
    EXPECT_EQ(rt->clearColor, 0x80FF00FFu);
    for (GSTexture* t : {ds, src, rt, rtSrc})
        d.ReturnToPool(t);
}

namespace {

// The strips the helper copied, in depth-texture pixels.
std::vector<GSRect> CopiedStrips(const RecordingDevice& d, size_t from)
{
    std::vector<GSRect> strips;
    for (size_t i = from; i < d.stretches.size(); i++) {
        const GSRectF& r = d.stretches[i].destinationRect;
        EXPECT_EQ(ConvertCopyShader(d.stretches[i].word), ShaderConvert::DEPTH_COPY);
        EXPECT_EQ(ConvertCopyWriteMask(d.stretches[i].word), 0xFu);
        strips.push_back({static_cast<int32_t>(r.x0), static_cast<int32_t>(r.y0), static_cast<int32_t>(r.x1),
                          static_cast<int32_t>(r.y1)});
    }
    return strips;
}

// The width is widened before the multiplication so the product is formed in 64 bits.
int64_t Area(const GSRect& r) { return int64_t{r.Width()} * r.Height(); }

// Rectangles exclude their right and bottom edges, so ones that merely touch do not overlap: with
// a.x1 and b.x0 both 64, the test 64 < 64 fails.
bool Overlap(const GSRect& a, const GSRect& b)
{
    return a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1;
}

} // namespace

TEST(GSTexturePool, DepthAsColourCopiesOnce)
{
    RecordingDevice d;
    GSTexture* ds = d.AcquireDepthStencil(512, 256, false);
    // The request is widened to multiples of 64: 10 goes down to 0 and 70 up to 128. That is 128 /
    // 512 = 0.25 of the width and 128 / 256 = 0.5 of the height in the source rectangle.
    d.GetDepthAsColorTarget(ds, {10, 10, 70, 70});
    ASSERT_NE(d.held.helper, nullptr);
    EXPECT_EQ(d.held.helper->format, PF::DepthColor);
    EXPECT_EQ(d.held.helper->usage, 6);
    EXPECT_EQ(CopiedStrips(d, 0), (std::vector<GSRect>{{0, 0, 128, 128}}));
    // The source rectangle is normalised by the depth texture's size.
    EXPECT_EQ(d.stretches[0].sourceRect, (GSRectF{0, 0, 0.25f, 0.5f}));
    EXPECT_EQ(d.stretches[0].source, ds);
    // The area is already covered by the held helper, so a second copy would be wasted work and
    // the count stays at 1.
    d.GetDepthAsColorTarget(ds, {10, 10, 70, 70});
    EXPECT_EQ(d.stretches.size(), 1u);

    // A cleared depth texture: nothing drawn, the helper takes the clear.
    GSTexture* cleared = d.AcquireDepthStencil(64, 64, false);
    GSDevice::SetPendingClearDepth(cleared, 0.75f);
    // Asking for another depth texture moves the helper over to it. A clear holds for every pixel,
    // so the whole 64 x 64 counts as copied though only 8 x 8 was requested.
    d.GetDepthAsColorTarget(cleared, {0, 0, 8, 8});
    EXPECT_EQ(d.stretches.size(), 1u);
    EXPECT_EQ(d.held.depth, cleared);
    EXPECT_EQ(d.held.helper->state, GSTexture::ContentState::Cleared);
    EXPECT_EQ(d.held.helper->clearDepth, 0.75f);
    EXPECT_EQ(d.held.copied, (GSRect{0, 0, 64, 64}));

    // Returning or destroying the mirrored texture gives the helper back.
    d.ReturnToPool(cleared);
    EXPECT_EQ(d.held.helper, nullptr);
    // Nothing is held at this point, so ds gets a helper anew and the explicit release has
    // something to let go of.
    d.GetDepthAsColorTarget(ds, {0, 0, 8, 8});
    ASSERT_NE(d.held.helper, nullptr);
    d.ReleaseHeldTexture();
    EXPECT_EQ(d.held.depth, nullptr);
    d.ReturnToPool(ds);
}

// Random requests against one depth texture, each growing the mirrored area. After each step the
// new strips must fill exactly what the union adds to the old area, so nothing is copied twice or
// left out. The fixed seed makes a failing round repeatable.
TEST(GSTexturePool, DepthAsColourStripsTileTheUnion)
{
    std::mt19937 random(1234);
    std::uniform_int_distribution<int32_t> coord(0, 1000);
    for (int round = 0; round < 200; round++) {
        // A new device each round, so that the first step starts with nothing mirrored.
        RecordingDevice d;
        GSTexture* ds = d.AcquireDepthStencil(1024, 1024, false);
        GSRect covered = {0, 0, 0, 0};
        for (int step = 0; step < 4; step++) {
            int32_t x0 = coord(random), x1 = coord(random), y0 = coord(random), y1 = coord(random);
            if (x0 > x1)
                std::swap(x0, x1);
            if (y0 > y1)
                std::swap(y0, y1);
            // Adding 1 keeps the rectangle from being empty when both coordinates are equal. The
            // largest end is 1001, which aligns to 1024 and stays inside the texture.
            const GSRect r = {x0, y0, x1 + 1, y1 + 1};
            const size_t before = d.stretches.size();
            d.GetDepthAsColorTarget(ds, r);
            const std::vector<GSRect> strips = CopiedStrips(d, before);
            // The same alignment as the helper's, outwards to 64: x from 100 to 130 becomes 64 to
            // 192.
            const GSRect aligned = {r.x0 & ~63, r.y0 & ~63, (r.x1 + 63) & ~63, (r.y1 + 63) & ~63};
            // This is the bounding box, so it can take in ground nobody asked for: 0 to 64 joined
            // with 128 to 192 gives 0 to 192.
            const GSRect u = covered.IsEmpty() ? aligned
                                               : GSRect{std::min(covered.x0, aligned.x0), std::min(covered.y0, aligned.y0),
                                                        std::max(covered.x1, aligned.x1), std::max(covered.y1, aligned.y1)};
            // The strips and the old area tile the union without overlap.
            int64_t area = covered.IsEmpty() ? 0 : Area(covered);
            for (size_t i = 0; i < strips.size(); i++) {
                EXPECT_FALSE(strips[i].IsEmpty());
                if (!covered.IsEmpty()) {
                    EXPECT_FALSE(Overlap(strips[i], covered));
                }
                // Strips that are disjoint, lie inside the union and add up to its area together
                // with the old part can only be an exact tiling. No single one of these checks
                // would prove that. When the union does not grow, no strip is expected and the sum
                // is the old area.
                for (size_t j = i + 1; j < strips.size(); j++)
                    EXPECT_FALSE(Overlap(strips[i], strips[j]));
                EXPECT_GE(strips[i].x0, u.x0);
                EXPECT_LE(strips[i].x1, u.x1);
                EXPECT_GE(strips[i].y0, u.y0);
                EXPECT_LE(strips[i].y1, u.y1);
                area += Area(strips[i]);
            }
            EXPECT_EQ(area, Area(u)) << "round " << round << " step " << step;
            EXPECT_EQ(d.held.copied, u);
            covered = u;
        }
        d.ReturnToPool(ds);
    }
}

// The arguments after the size are keep, which carries the old pixels over, and recycle, which
// pools the old texture instead of destroying it.
TEST(GSTexturePool, ResizeTexture)
{
    RecordingDevice d;
    // Same size, keep false: in place, Dirty.
    GSTexture* t = d.AcquireRenderTarget(4, 2, PF::Color, false);
    // Set to Valid first so that the change to Dirty can be seen.
    t->state = GSTexture::ContentState::Valid;
    // ResizeTexture rewrites the pointer it is given, so t keeps hold of the old texture for the
    // comparisons.
    GSTexture* slot = t;
    EXPECT_TRUE(d.ResizeTexture(slot, 4, 2, false, true));
    EXPECT_EQ(slot, t);
    EXPECT_EQ(t->state, GSTexture::ContentState::Dirty);

    // A new size with keep: the old pixels at the top left of the new one.
    auto* old = static_cast<RecordingTexture*>(t);
    for (int32_t y = 0; y < 2; y++)
        for (int32_t x = 0; x < 4; x++) {
            // Each pixel gets its own number, so a shifted or scaled copy would show. Pixel (3, 1)
            // holds 1 * 4 + 3 + 1 = 8.
            const uint32_t v = 0x11000000u | static_cast<uint32_t>(y * 4 + x + 1);
            std::memcpy(old->At(x, y), &v, 4);
        }
    EXPECT_TRUE(d.ResizeTexture(slot, 8, 8, true, true));
    auto* fresh = static_cast<RecordingTexture*>(slot);
    ASSERT_NE(fresh, old);
    // The old texture can still be read here because recycle was true and it sits in the pool.
    EXPECT_EQ(fresh->usage, old->usage);
    EXPECT_EQ(fresh->Pixel32(3, 1), 0x11000008u);
    EXPECT_EQ(fresh->Pixel32(0, 0), 0x11000001u);
    // Column 4 lies just outside the old width of 4, so it must hold zero and not a stretched
    // neighbour.
    EXPECT_EQ(fresh->Pixel32(4, 0), 0u);
    EXPECT_EQ(d.stretches.back().word, 0xF00u);
    EXPECT_TRUE(d.stretches.back().linear);
    EXPECT_EQ(d.targetPool.size(), 1u);  // recycled

    // No old texture: a cleared Color render target; recycle false destroys.
    GSTexture* none = nullptr;
    // keep is true, but with a null slot there is nothing to copy, and the call must still
    // succeed.
    EXPECT_TRUE(d.ResizeTexture(none, 3, 3, true, false));
    EXPECT_EQ(none->usage, GSTexture::UsageRenderTarget);
    EXPECT_EQ(none->state, GSTexture::ContentState::Cleared);
    const int alive = d.texturesAlive;
    EXPECT_TRUE(d.ResizeTexture(none, 5, 5, false, false));
    EXPECT_EQ(d.texturesAlive, alive);  // one made, one destroyed

    // Failure leaves the slot alone.
    d.failAllCreates = true;
    GSTexture* before = none;
    EXPECT_FALSE(d.ResizeTexture(none, 6, 6, true, true));
    EXPECT_EQ(none, before);
    d.failAllCreates = false;
    d.ReturnToPool(none);
    d.ReturnToPool(slot);
}
