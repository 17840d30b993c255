// Random, well-formed GS scenes for the renderer differentials: a frame and a
// depth buffer in every format, uploads in every texture format with their
// CLUTs, and draws of every primitive over random draw state (wrap modes,
// filters and mip levels, the 81 blends, alpha, destination-alpha and depth
// tests, scissor, FBA, dither, FBMSK, fog, AA1, context 2), local-to-local
// moves and textures read from the frame. A scene is a list of complete GIF
// packets, so any subset of them is a stream too: the shrinker drops packets.
// With `Options::singleDraw` a scene is one draw of one primitive type over a
// cleared C_32 frame, in plain state but for one feature, so that the
// per-feature shares tell which feature fails.
#pragma once

#include "GSDrawTypes.h"
#include "GSPsm.h"
#include "GSStateTestSupport.h"

#include <cstdint>
#include <algorithm>
#include <bit>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace gsscene {

using gsstate::GifStream;

// What a packet exercises, for the per-feature mismatch shares.
enum Feature : uint32_t {
    kPoint, kLine, kLineStrip, kTriangle, kTriangleStrip, kTriangleFan, kSprite,
    kGouraud, kTextured, kStq, kFractional, kSeveralPerBatch,
    kTex32, kTex24, kTex16, kTex8, kTex4, kTex8H, kTex4H, kClutCt16, kClutCsm2, kClutLoadModes,
    kRegionClamp, kRegionRepeat, kBilinear, kMipmap,
    kBlend, kColourWrap, kPabe, kAlphaTest, kDate, kDatm, kDepthTest, kDepthWrite,
    kScissor, kFba, kDither, kFbmsk, kFrame24, kFrame16, kFrame16S, kZ24, kZ16, kZ16S,
    kContext2, kFog, kAa1, kPrimFix, kMove, kTextureInFrame, kFrameUpload, kDepthUpload, kPlain,
    kFeatureCount
};

inline const char* FeatureName(uint32_t f)
{
    static const char* const names[kFeatureCount] = {
        "point", "line", "line strip", "triangle", "triangle strip", "triangle fan", "sprite",
        "Gouraud", "textured", "STQ", "fractional vertices", "several per batch",
        "texture C32", "texture C24", "texture C16", "texture P8", "texture P4", "texture P8H", "texture P4H",
        "CLUT C16", "CLUT CSM2", "CLUT load modes",
        "region clamp", "region repeat", "bilinear", "mipmap",
        "blend", "COLCLAMP 0", "PABE", "alpha test", "DATE", "DATM", "depth test", "depth write",
        "scissor", "FBA", "dither", "FBMSK", "frame C24", "frame C16", "frame C16S", "Z24", "Z16", "Z16S",
        "context 2", "fog", "AA1", "PRIM.FIX", "local move", "texture in frame", "frame upload", "depth upload",
        "plain state",
    };
    return f < kFeatureCount ? names[f] : "?";
}

constexpr uint64_t Bit(uint32_t f) { return uint64_t{1} << f; }

// A buffer the comparison decodes pixel by pixel.
struct Buffer {
    const char* what;
    uint32_t block, bw, psm;
    int width, height;
};

constexpr uint32_t kFrameBlock = 0, kFrame2Block = 0x200, kDepthBlock = 0x400;
constexpr uint32_t kTextureBlock = 0x1000, kClutBlock = 0x3800, kMoveBlock = 0x3000;
constexpr int kSide = 128;  // frames are kSide x kSide, two pages wide at 32 bits
constexpr uint32_t kBw = 2;

struct Scene {
    std::vector<std::vector<uint8_t>> packets;
    std::vector<uint64_t> features;  // by packet
    std::vector<Buffer> buffers;

    uint64_t Features() const
    {
        uint64_t all = 0;
        for (uint64_t f : features)
            all |= f;
        return all;
    }
    // The packets whose `keep` entry is set (all when empty), as one stream.
    GifStream Stream(const std::vector<bool>& keep = {}) const
    {
        GifStream s;
        for (size_t i = 0; i < packets.size(); i++)
            if (keep.empty() || keep[i])
                s.bytes.insert(s.bytes.end(), packets[i].begin(), packets[i].end());
        return s;
    }
};

inline uint32_t BitsPerPixel(uint32_t psm)
{
    switch (psm) {
    case PSM_C_16: case PSM_C_16S: case PSM_Z_16: case PSM_Z_16S: return 16;
    case PSM_P_8: return 8;
    case PSM_P_4: return 4;
    case PSM_C_24: case PSM_Z_24: return 24;
    default: return 32;
    }
}

// The primitive types as PRIM numbers them, by name for the options.
inline const char* const kPrimNames[7] = {"point", "line", "linestrip", "triangle", "tristrip", "trifan", "sprite"};
constexpr uint32_t kAllPrims = 0x7F;

// What a campaign asks of the generator beyond the seed; the defaults make
// the scenes CI's seeds were measured with.
struct Options {
    // Every vertex on whole pixels: no edge falls between pixel centres.
    bool integerCoords = false;
    // Every draw a sprite: with whole-pixel vertices no pixel lies on an
    // edge that fill rules decide.
    bool spritesOnly = false;
    // Each scene one draw of one primitive type in plain state but for one
    // feature.
    bool singleDraw = false;
    uint32_t prims = kAllPrims;  // bit n: PRIM type n may be drawn
    // Leaves out what the CPU back end draws by rules of its own rather than
    // the GS's: ZTE 0, mip levels, bilinear filtering, dither, COLCLAMP 0,
    // AA1 lines and triangles, fog, DATE on C_24 frames, textures read
    // without a TEXFLUSH since their memory changed, textured points and
    // lines, sprite texture maps other than one texel per pixel (it samples
    // at pixel centres), sprites whose two vertices differ in Q, and sprites
    // of no width or height. With `integerCoords` and `spritesOnly` what is
    // left is drawn the same.
    bool withoutCpuOwnRules = false;
    // Textures sampled texel for texel: nearest, no mip levels, clamp or
    // repeat over the whole texture, UVs that step one texel a pixel. What
    // still differs is no sampling rule.
    bool plainSampling = false;
    // No depth value beyond the 24 bits a float depth target holds: Z_32
    // buffers become Z_24.
    bool depthWithin24Bits = false;
    // A single draw's one feature, when set (one of kSingleExtras; kPlain
    // for none): a campaign on one feature alone.
    Feature singleFeature = kFeatureCount;
    // No AA1 draws (the flag's random choice still made, so the rest of each
    // scene stays): a campaign on what is not edge coverage.
    bool noAA1 = false;
    // Z_32 values over all 32 bits wherever one is drawn (the random numbers
    // drawn as without it, so the rest of each scene stays): a campaign on
    // the words a float depth does not hold.
    bool fullDepthWords = false;
};

// "triangle,sprite" as a mask of kPrimNames; 0 when a name is unknown.
inline uint32_t PrimMask(const std::string& list)
{
    uint32_t mask = 0;
    for (size_t at = 0; at <= list.size();) {
        const size_t end = std::min(list.find(',', at), list.size());
        const std::string name = list.substr(at, end - at);
        uint32_t bit = 0;
        while (bit < 7 && name != kPrimNames[bit])
            bit++;
        if (bit == 7)
            return 0;
        mask |= 1u << bit;
        at = end + 1;
    }
    return mask;
}

class Generator {
public:
    explicit Generator(uint64_t seed, Options options = {}) : rng(seed), opt(options)
    {
        if ((opt.prims & kAllPrims) == 0)
            opt.prims = kAllPrims;
    }

    Scene Make()
    {
        scene = Scene{};
        if (opt.singleDraw) {
            MakeSingle();
            return scene;
        }
        Environment();
        if (Chance(3))
            FrameUpload();
        if (Chance(5))
            DepthUpload();
        const int textures = Below(4);
        for (int t = 0; t < textures; t++)
            Texture(t);
        const int draws = 1 + Below(7);
        for (int d = 0; d < draws; d++) {
            if (Chance(8))
                Move();
            Draw();
        }
        Buffers();
        return scene;
    }

private:
    // The features one single draw may add to its plain state.
    static constexpr Feature kSingleExtras[] = {
        kFeatureCount /* none */, kGouraud, kTextured, kBlend, kAlphaTest, kDate, kDepthTest, kDepthWrite, kScissor,
        kFba, kDither, kFbmsk, kFrame24, kFrame16, kZ24, kZ16, kContext2, kFog, kAa1, kPrimFix, kFrameUpload,
    };

    void MakeSingle()
    {
        extra = Pick(kSingleExtras);
        if (opt.singleFeature != kFeatureCount)
            extra = opt.singleFeature == kPlain ? kFeatureCount : opt.singleFeature;
        Environment();
        if (extra == kFrameUpload)
            FrameUpload();
        if (extra == kTextured)
            Texture(0);
        Draw();
        Buffers();
    }

    void Buffers()
    {
        scene.buffers = {{"frame", kFrameBlock, kBw, framePsm, kSide, kSide},
                         {"frame 2", kFrame2Block, kBw, frame2Psm, kSide, kSide},
                         {"depth", kDepthBlock, kBw, depthPsm, kSide, kSide}};
    }

    // Whether a single draw has feature `f`; in mixed scenes `mixed`.
    bool With(Feature f, bool mixed) const { return opt.singleDraw ? extra == f : mixed; }

    using Writes = std::vector<std::pair<uint8_t, uint64_t>>;

    uint32_t Below(uint32_t n) { return n ? static_cast<uint32_t>(rng() % n) : 0; }
    bool Chance(uint32_t oneIn) { return Below(oneIn) == 0; }
    template <class T, size_t N> T Pick(const T (&options)[N]) { return options[Below(N)]; }

    void Packet(GifStream&& s, uint64_t features)
    {
        scene.packets.push_back(std::move(s.bytes));
        scene.features.push_back(features);
    }

    // A depth value of the buffer's range; at 32 bits mostly one a float
    // depth target holds exactly (24 significant bits), now and then any.
    uint32_t Depth()
    {
        const uint32_t z = static_cast<uint32_t>(rng()) & DepthMax();
        if (BitsPerPixel(depthPsm) < 32)
            return z;
        // A single draw holds any value only where depth is its feature.
        if (opt.singleDraw ? extra == kDepthWrite && Chance(8) : Chance(8))
            return z;
        const uint32_t shift = Below(9);
        return opt.fullDepthWords ? z : (z >> shift) & ~0xFFu;
    }

    uint32_t DepthMax() const
    {
        const uint32_t bits = BitsPerPixel(depthPsm);
        return bits == 32 ? 0xFFFFFFFFu : (1u << bits) - 1;
    }

    void Environment()
    {
        if (opt.singleDraw) {
            framePsm = extra == kFrame24 ? PSM_C_24 : extra == kFrame16 ? PSM_C_16 : PSM_C_32;
            frame2Psm = PSM_C_32;
            depthPsm = extra == kZ24 ? PSM_Z_24 : extra == kZ16 ? PSM_Z_16 : PSM_Z_32;
        } else {
            framePsm = Pick({PSM_C_32, PSM_C_32, PSM_C_24, PSM_C_16, PSM_C_16S});
            frame2Psm = Pick({PSM_C_32, PSM_C_16});
            depthPsm = Pick({PSM_Z_32, PSM_Z_32, PSM_Z_24, PSM_Z_16, PSM_Z_16S});
        }
        if (opt.depthWithin24Bits && depthPsm == PSM_Z_32)
            depthPsm = PSM_Z_24;
        uint64_t f = 0;
        f |= framePsm == PSM_C_24 ? Bit(kFrame24) : framePsm == PSM_C_16 ? Bit(kFrame16)
             : framePsm == PSM_C_16S ? Bit(kFrame16S) : 0;
        f |= depthPsm == PSM_Z_24 ? Bit(kZ24) : depthPsm == PSM_Z_16 ? Bit(kZ16) : depthPsm == PSM_Z_16S ? Bit(kZ16S) : 0;
        GifStream s;
        s.AD({{gsstate::kFRAME_1, gsstate::Frame(kFrameBlock / 32, kBw, framePsm)},
              {gsstate::kFRAME_2, gsstate::Frame(kFrame2Block / 32, kBw, frame2Psm)},
              {gsstate::kZBUF_1, uint64_t{kDepthBlock / 32} | uint64_t{depthPsm & 0xF} << 24},
              {0x4F /* ZBUF_2 */, uint64_t{kDepthBlock / 32} | uint64_t{depthPsm & 0xF} << 24},
              {gsstate::kSCISSOR_1, gsstate::Scissor(0, kSide - 1, 0, kSide - 1)},
              {gsstate::kSCISSOR_2, gsstate::Scissor(0, kSide - 1, 0, kSide - 1)},
              {gsstate::kXYOFFSET_1, 0}, {gsstate::kXYOFFSET_2, 0}, {gsstate::kPRMODECONT, 1},
              {gsstate::kTEST_1, uint64_t{1} << 16 | uint64_t{1} << 17}, {gsstate::kTEST_2, uint64_t{1} << 16 | uint64_t{1} << 17},
              {gsstate::kALPHA_1, 0}, {0x43 /* ALPHA_2 */, 0}, {gsstate::kCOLCLAMP, 1}, {gsstate::kDTHE, 0},
              {gsstate::kPABE, 0}, {gsstate::kFBA_1, 0}, {0x4B /* FBA_2 */, 0},
              {gsstate::kTEXA, uint64_t{Below(256)} | uint64_t{Below(2)} << 15 | uint64_t{Below(256)} << 32},
              {gsstate::kFOGCOL, rng() & 0xFFFFFF}, {gsstate::kDIMX, rng()}});
        Packet(std::move(s), f);
        // A clear of both buffers, often: most scenes draw over something.
        if (opt.singleDraw || !Chance(4)) {
            GifStream c;
            c.AD({{gsstate::kPRIM, GS_SPRITE}, {gsstate::kRGBAQ, rng() & 0xFFFFFFFF},
                  {gsstate::kXYZ2, gsstate::Xyz(0, 0, Depth())},
                  {gsstate::kXYZ2, gsstate::Xyz(kSide * 16, kSide * 16, Depth())}});
            Packet(std::move(c), opt.singleDraw ? 0 : Bit(kSprite));
        }
    }

    static void Upload(GifStream& s, uint32_t block, uint32_t bw, uint32_t psm, int x, int y, int w, int h,
                       std::vector<uint8_t> data)
    {
        s.AD({{gsstate::kBITBLTBUF, gsstate::Bitbltbuf(0, 0, 0, block, bw, psm)},
              {gsstate::kTRXPOS, gsstate::Trxpos(0, 0, static_cast<uint32_t>(x), static_cast<uint32_t>(y))},
              {gsstate::kTRXREG, gsstate::Trxreg(static_cast<uint32_t>(w), static_cast<uint32_t>(h))},
              {gsstate::kTRXDIR, 0}});
        s.Image(data);
    }

    std::vector<uint8_t> RandomBytes(size_t n)
    {
        std::vector<uint8_t> out(n);
        // Runs of equal texels as well as noise: flat areas show filter and
        // wrap faults that noise hides.
        const bool smooth = Chance(2);
        uint8_t run = static_cast<uint8_t>(rng());
        for (size_t i = 0; i < n; i++) {
            if (!smooth || i % 16 == 0)
                run = static_cast<uint8_t>(rng());
            out[i] = run;
        }
        return out;
    }

    void FrameUpload()
    {
        GifStream s;
        const int w = 8 * (1 + Below(16)), h = 8 * (1 + Below(16));
        const int x = 8 * Below(8), y = 8 * Below(8);
        Upload(s, kFrameBlock, kBw, framePsm, x, y, w, h, RandomBytes(size_t(w) * h * BitsPerPixel(framePsm) / 8));
        Packet(std::move(s), Bit(kFrameUpload));
    }

    void DepthUpload()
    {
        GifStream s;
        const int w = 8 * (1 + Below(16)), h = 8 * (1 + Below(16));
        Upload(s, kDepthBlock, kBw, depthPsm, 0, 0, w, h, RandomBytes(size_t(w) * h * BitsPerPixel(depthPsm) / 8));
        Packet(std::move(s), Bit(kDepthUpload));
    }

    struct Tex {
        uint32_t block, bw, psm, tw, th, cpsm, csm, levels;
    };

    void Texture(int slot)
    {
        Tex t;
        t.block = kTextureBlock + 0x200 * uint32_t(slot);
        t.psm = Pick({PSM_C_32, PSM_C_32, PSM_C_24, PSM_C_16, PSM_C_16S, PSM_P_8, PSM_P_8, PSM_P_4, PSM_P_8H,
                      PSM_P_4HL, PSM_P_4HH});
        t.tw = 3 + Below(4);
        t.th = 3 + Below(4);
        const bool paletted = t.psm == PSM_P_8 || t.psm == PSM_P_4 || t.psm == PSM_P_8H || t.psm == PSM_P_4HL ||
                              t.psm == PSM_P_4HH;
        const uint32_t w = 1u << t.tw, h = 1u << t.th;
        const bool small = t.psm == PSM_P_8 || t.psm == PSM_P_4;
        t.bw = std::max<uint32_t>(small ? 2 : 1, w / 64);
        t.cpsm = Chance(2) ? PSM_C_32 : PSM_C_16;
        t.csm = t.cpsm == PSM_C_16 && Chance(3) ? 1 : 0;
        t.levels = Chance(4) ? 1 + Below(3) : 0;
        uint64_t f = t.psm == PSM_C_32 ? Bit(kTex32) : t.psm == PSM_C_24 ? Bit(kTex24)
                     : (t.psm == PSM_C_16 || t.psm == PSM_C_16S) ? Bit(kTex16) : t.psm == PSM_P_8 ? Bit(kTex8)
                     : t.psm == PSM_P_4 ? Bit(kTex4) : t.psm == PSM_P_8H ? Bit(kTex8H) : Bit(kTex4H);
        GifStream s;
        // The H formats live in the top bits of 32-bit words: fill the word
        // first so the low 24 bits hold something.
        if (t.psm == PSM_P_8H || t.psm == PSM_P_4HL || t.psm == PSM_P_4HH)
            Upload(s, t.block, t.bw, PSM_C_32, 0, 0, int(w), int(h), RandomBytes(size_t(w) * h * 4));
        const uint32_t bpp = t.psm == PSM_P_8H ? 8 : (t.psm == PSM_P_4HL || t.psm == PSM_P_4HH) ? 4 : BitsPerPixel(t.psm);
        Upload(s, t.block, t.bw, t.psm, 0, 0, int(w), int(h), RandomBytes(size_t(w) * h * bpp / 8));
        // Mip levels follow level 0, each in its own 0x40 blocks.
        for (uint32_t l = 1; l <= t.levels; l++) {
            const uint32_t lw = std::max(8u, w >> l), lh = std::max(8u, h >> l);
            Upload(s, t.block + 0x40 * l, std::max<uint32_t>(small ? 2 : 1, lw / 64), t.psm, 0, 0, int(lw), int(lh),
                   RandomBytes(size_t(lw) * lh * bpp / 8));
        }
        if (t.levels && !opt.plainSampling)
            f |= Bit(kMipmap);
        if (paletted) {
            const uint32_t entries = (t.psm == PSM_P_8 || t.psm == PSM_P_8H) ? 256 : 16;
            const uint32_t ebytes = t.cpsm == PSM_C_32 ? 4 : 2;
            if (t.csm)
                Upload(s, kClutBlock + 0x10 * uint32_t(slot), 4, t.cpsm, 0, 0, 256, 1, RandomBytes(256 * ebytes));
            else if (entries == 256)
                Upload(s, kClutBlock + 0x10 * uint32_t(slot), 1, t.cpsm, 0, 0, 16, 16, RandomBytes(256 * ebytes));
            else
                Upload(s, kClutBlock + 0x10 * uint32_t(slot), 1, t.cpsm, 0, 0, 8, 2, RandomBytes(16 * ebytes));
            f |= t.cpsm == PSM_C_16 ? Bit(kClutCt16) : 0;
            f |= t.csm ? Bit(kClutCsm2) : 0;
        }
        Packet(std::move(s), f);
        textures.push_back(t);
    }

    // The frame (or frame 2) moved to the move area and back into the other
    // frame, or a texture moved over the frame: all in one format.
    void Move()
    {
        GifStream s;
        const uint32_t w = 8 * (1 + Below(8)), h = 8 * (1 + Below(8));
        const uint32_t sx = 8 * Below(8), sy = 8 * Below(8), dx = 8 * Below(8), dy = 8 * Below(8);
        if (Chance(2)) {
            s.AD({{gsstate::kBITBLTBUF, gsstate::Bitbltbuf(kFrameBlock, kBw, framePsm, kMoveBlock, kBw, framePsm)},
                  {gsstate::kTRXPOS, gsstate::Trxpos(sx, sy, dx, dy)}, {gsstate::kTRXREG, gsstate::Trxreg(w, h)},
                  {gsstate::kTRXDIR, 2}});
        } else {
            s.AD({{gsstate::kBITBLTBUF, gsstate::Bitbltbuf(kFrameBlock, kBw, framePsm, kFrameBlock, kBw, framePsm)},
                  {gsstate::kTRXPOS, gsstate::Trxpos(sx, sy, dx + 64, dy + 64)}, {gsstate::kTRXREG, gsstate::Trxreg(w, h)},
                  {gsstate::kTRXDIR, 2}});
        }
        Packet(std::move(s), Bit(kMove));
    }

    uint64_t TextureState(Writes& w, bool ctx2, bool fromFrame, bool& textured)
    {
        uint64_t f = 0;
        const uint8_t tex0 = ctx2 ? gsstate::kTEX0_2 : gsstate::kTEX0_1;
        const uint8_t tex1 = ctx2 ? 0x15 : gsstate::kTEX1_1, clamp = ctx2 ? 0x09 : gsstate::kCLAMP_1;
        const uint8_t miptbp1 = ctx2 ? 0x35 : gsstate::kMIPTBP1_1;
        uint32_t tw, th;
        const uint32_t tcc = Below(2), tfx = Below(4);
        // The CPU back end keeps a page of texture memory until TEXFLUSH,
        // as the GS's texture cache does; the software renderer never reads
        // stale texels.
        if (opt.withoutCpuOwnRules)
            w.push_back({gsstate::kTEXFLUSH, 0});
        if (fromFrame) {
            tw = 7, th = 7;
            w.push_back({tex0, uint64_t{kFrameBlock} | uint64_t{kBw} << 14 | uint64_t{framePsm} << 20 |
                                   uint64_t{tw} << 26 | uint64_t{th} << 30 | uint64_t{tcc} << 34 | uint64_t{tfx} << 35});
            f |= Bit(kTextureInFrame);
        } else {
            const Tex& t = textures[Below(uint32_t(textures.size()))];
            tw = t.tw, th = t.th;
            const uint32_t slot = (t.block - kTextureBlock) / 0x200;
            const uint32_t cld = Chance(4) ? Below(6) : 1;
            if (cld != 1)
                f |= Bit(kClutLoadModes);
            w.push_back({tex0, uint64_t{t.block} | uint64_t{t.bw} << 14 | uint64_t{t.psm} << 20 | uint64_t{tw} << 26 |
                                   uint64_t{th} << 30 | uint64_t{tcc} << 34 | uint64_t{tfx} << 35 |
                                   uint64_t{kClutBlock + 0x10 * slot} << 37 | uint64_t{t.cpsm} << 51 |
                                   uint64_t{t.csm} << 55 | uint64_t{cld} << 61});
            if (t.csm)
                w.push_back({gsstate::kTEXCLUT, 4});
            if (t.levels) {
                uint64_t mip = 0;
                for (uint32_t l = 1; l <= 3; l++) {
                    const uint32_t lw = std::max(8u, (1u << t.tw) >> l);
                    const bool small = t.psm == PSM_P_8 || t.psm == PSM_P_4;
                    mip |= (uint64_t{t.block + 0x40 * std::min(l, t.levels)} |
                            uint64_t{std::max<uint32_t>(small ? 2 : 1, lw / 64)} << 14) << (20 * (l - 1));
                }
                w.push_back({miptbp1, mip});
            }
            // MXL above 0 only where levels exist.
            uint32_t lcm = Below(2), mxl = t.levels ? std::min<uint32_t>(t.levels, 1 + Below(3)) : 0;
            uint32_t mmag = Below(2), mmin = t.levels ? Below(6) : Below(2);
            if (opt.withoutCpuOwnRules)
                mxl = mmag = mmin = 0;
            const uint32_t l = Below(4), k = Below(64) - 16;
            if (opt.plainSampling)
                w.push_back({tex1, uint64_t{lcm}});
            else
                w.push_back({tex1, uint64_t{lcm} | uint64_t{mxl} << 2 | uint64_t{mmag} << 5 | uint64_t{mmin} << 6 |
                                       uint64_t{l} << 19 | uint64_t{k & 0xFFF} << 32});
            f |= !opt.plainSampling && (mmag || (mmin & 1)) ? Bit(kBilinear) : 0;
        }
        if (fromFrame) {
            const uint32_t mmag = Below(2) && !opt.withoutCpuOwnRules && !opt.plainSampling;
            w.push_back({tex1, uint64_t{mmag} << 5 | uint64_t{mmag} << 6});
            f |= mmag ? Bit(kBilinear) : 0;
        }
        uint32_t wms = Below(4), wmt = Below(4);
        auto range = [&](uint32_t wm, uint32_t size, uint32_t& lo, uint32_t& hi) {
            const uint32_t n = 1u << size;
            if (wm == 2) {
                lo = Below(n / 2), hi = lo + Below(n / 2);
            } else if (wm == 3) {
                lo = (1u << Below(size + 1)) - 1;  // mask
                hi = Below(n);                     // fix
            } else {
                lo = hi = 0;
            }
        };
        uint32_t minu, maxu, minv, maxv;
        range(wms, tw, minu, maxu);
        range(wmt, th, minv, maxv);
        if (opt.plainSampling)
            wms &= 1, wmt &= 1;
        w.push_back({clamp, uint64_t{wms} | uint64_t{wmt} << 2 | uint64_t{minu} << 4 | uint64_t{maxu} << 14 |
                                uint64_t{minv} << 24 | uint64_t{maxv} << 34});
        f |= (wms == 2 || wmt == 2) ? Bit(kRegionClamp) : 0;
        f |= (wms == 3 || wmt == 3) ? Bit(kRegionRepeat) : 0;
        textured = true;
        texSize[0] = 1 << tw, texSize[1] = 1 << th;
        return f | Bit(kTextured);
    }

    uint64_t PixelState(Writes& w, bool ctx2)
    {
        uint64_t f = 0;
        const uint8_t test = ctx2 ? gsstate::kTEST_2 : gsstate::kTEST_1, alpha = ctx2 ? 0x43 : gsstate::kALPHA_1;
        const uint8_t frame = ctx2 ? gsstate::kFRAME_2 : gsstate::kFRAME_1, fba = ctx2 ? 0x4B : gsstate::kFBA_1;
        const uint8_t zbuf = ctx2 ? 0x4F : gsstate::kZBUF_1, scissor = ctx2 ? gsstate::kSCISSOR_2 : gsstate::kSCISSOR_1;
        const uint32_t ate = With(kAlphaTest, Chance(3)), atst = Below(8), aref = Below(256), afail = Below(4);
        const uint32_t psm = ctx2 ? frame2Psm : framePsm;
        // The GS draws nothing for a destination alpha test on a frame
        // without alpha; the CPU back end lets every pixel pass.
        const uint32_t date = With(kDate, Chance(5)) && !(opt.withoutCpuOwnRules && psm == PSM_C_24), datm = Below(2);
        const uint32_t zte = opt.singleDraw || !Chance(8) || opt.withoutCpuOwnRules ? 1 : 0;
        const uint32_t ztst = opt.singleDraw ? (extra == kDepthTest ? 2 + Below(2) : 1) : Chance(2) ? 1 : Below(4);
        w.push_back({test, uint64_t{ate} | uint64_t{atst} << 1 | uint64_t{aref} << 4 | uint64_t{afail} << 12 |
                               uint64_t{date} << 14 | uint64_t{datm} << 15 | uint64_t{zte} << 16 | uint64_t{ztst} << 17});
        f |= ate ? Bit(kAlphaTest) : 0;
        f |= date ? Bit(kDate) | (datm ? Bit(kDatm) : 0) : 0;
        f |= ztst > 1 ? Bit(kDepthTest) : 0;
        const uint32_t fbmsk = With(kFbmsk, Chance(6)) ? (Chance(3) ? 0xFFFFFFFFu : static_cast<uint32_t>(rng())) : 0;
        f |= fbmsk ? Bit(kFbmsk) : 0;
        w.push_back({frame, gsstate::Frame((ctx2 ? kFrame2Block : kFrameBlock) / 32, kBw, psm, fbmsk)});
        const bool zmsk = opt.singleDraw ? extra != kDepthWrite : Chance(2);
        f |= zmsk ? 0 : Bit(kDepthWrite);
        w.push_back({zbuf, uint64_t{kDepthBlock / 32} | uint64_t{depthPsm & 0xF} << 24 | uint64_t{zmsk} << 32});
        if (With(kScissor, Chance(4))) {
            const uint32_t x0 = Below(64), y0 = Below(64);
            w.push_back({scissor, gsstate::Scissor(x0, x0 + Below(80), y0, y0 + Below(80))});
            f |= Bit(kScissor);
        } else {
            w.push_back({scissor, gsstate::Scissor(0, kSide - 1, 0, kSide - 1)});
        }
        const uint32_t fbaOn = With(kFba, Chance(8));
        w.push_back({fba, fbaOn});
        f |= fbaOn ? Bit(kFba) : 0;
        const uint32_t dthe = With(kDither, Chance(6)) && !opt.withoutCpuOwnRules;
        w.push_back({gsstate::kDTHE, dthe});
        f |= dthe ? Bit(kDither) : 0;
        blend = With(kBlend, Chance(2));
        if (blend) {
            const uint64_t a = Below(3), b = Below(3), c = Below(3), d = Below(3);
            w.push_back({alpha, a | b << 2 | c << 4 | d << 6 | uint64_t{Below(256)} << 32});
            const uint32_t colclamp = !Chance(5) || opt.withoutCpuOwnRules;
            w.push_back({gsstate::kCOLCLAMP, colclamp});
            const uint32_t pabe = Chance(6);
            w.push_back({gsstate::kPABE, pabe});
            f |= Bit(kBlend) | (colclamp ? 0 : Bit(kColourWrap)) | (pabe ? Bit(kPabe) : 0);
        }
        return f;
    }

    uint64_t Colour()
    {
        const uint32_t a = Chance(3) ? 0x80 : Below(256);
        return (rng() & 0xFFFFFF) | uint64_t{a} << 24;
    }

    void Draw()
    {
        Writes w;
        const bool wantTexture = With(kTextured, Chance(2));
        const bool fromFrame = wantTexture && (textures.empty() || Chance(6));
        // The frame read as a texture is drawn into frame 2: a draw reading
        // its own pixels has no one order on a GPU.
        const bool ctx2 = fromFrame || With(kContext2, Chance(6));
        uint64_t f = ctx2 ? Bit(kContext2) : 0;
        f |= opt.singleDraw && extra == kFeatureCount ? Bit(kPlain) : 0;
        f |= PixelState(w, ctx2);
        bool textured = false;
        uint64_t tf = 0;
        if (wantTexture)
            tf = TextureState(w, ctx2, fromFrame, textured);
        const uint32_t type = Type();
        if (opt.withoutCpuOwnRules && type < GS_TRIANGLELIST)
            textured = false;
        f |= textured ? tf : 0;
        static const Feature kTypes[7] = {kPoint, kLine, kLineStrip, kTriangle, kTriangleStrip, kTriangleFan, kSprite};
        f |= Bit(kTypes[type]);
        const bool own = opt.withoutCpuOwnRules;
        const bool gouraud = With(kGouraud, Chance(2)), fog = With(kFog, Chance(8)) && !own,
                   aa1 = With(kAa1, Chance(10)) && !(own && type != GS_POINTLIST && type != GS_SPRITE) && !opt.noAA1,
                   primFix = With(kPrimFix, Chance(12));
        const bool fst = textured && ((type == GS_SPRITE ? !Chance(4) : Chance(2)) || opt.plainSampling);
        f |= gouraud ? Bit(kGouraud) : 0;
        f |= fog ? Bit(kFog) : 0;
        f |= aa1 ? Bit(kAa1) : 0;
        f |= primFix ? Bit(kPrimFix) : 0;
        f |= textured && !fst ? Bit(kStq) : 0;
        const uint64_t prim = type | uint64_t{gouraud} << 3 | uint64_t{textured} << 4 | uint64_t{fog} << 5 |
                              uint64_t{blend} << 6 | uint64_t{aa1} << 7 | uint64_t{fst} << 8 | uint64_t{ctx2} << 9 |
                              uint64_t{primFix} << 10;
        w.push_back({gsstate::kPRIM, prim});
        const uint32_t perVertex[7] = {1, 2, 1, 3, 1, 1, 2};
        const uint32_t prims = Chance(3) ? 1 + Below(6) : 1;
        if (prims > 1)
            f |= Bit(kSeveralPerBatch);
        uint32_t vertices = perVertex[type] * prims;
        if (type == GS_LINESTRIP)
            vertices += 1;
        if (type == GS_TRIANGLESTRIP || type == GS_TRIANGLEFAN)
            vertices += 2;
        const bool fractional = Chance(3) && !opt.integerCoords;
        f |= fractional ? Bit(kFractional) : 0;
        const uint32_t z = Depth();
        uint64_t colour = Colour();
        // Sprites and 1:1 texture maps in whole pixels; triangles anywhere.
        int x = int(Below(kSide)), y = int(Below(kSide));
        uint32_t lastPx = 0, lastPy = 0, lastU = 0, lastT = 0;
        float lastQ = 1.0f;
        for (uint32_t v = 0; v < vertices; v++) {
            if (gouraud || v == 0)
                colour = Colour();
            int vx, vy;
            const bool second = type == GS_SPRITE && v % 2 == 1;
            if (second) {
                vx = x + 1 + int(Below(64)), vy = y + 1 + int(Below(64));
                if (own)
                    vx = std::max(vx, 1), vy = std::max(vy, 1);
            } else {
                x = int(Below(kSide + 16)) - 8, y = int(Below(kSide + 16)) - 8;
                vx = x, vy = y;
            }
            const uint32_t fx = fractional ? Below(16) : 0, fy = fractional ? Below(16) : 0;
            const uint32_t px = uint32_t(std::max(0, vx)) * 16 + fx, py = uint32_t(std::max(0, vy)) * 16 + fy;
            if (textured) {
                // U and V in 12.4 units; a sprite's second vertex one texel
                // per pixel on from the first where the options ask.
                uint32_t u = Below(uint32_t(texSize[0]) * 2) * 16, t = Below(uint32_t(texSize[1]) * 2) * 16;
                if ((own || opt.plainSampling) && second)
                    u = lastU + (px - lastPx), t = lastT + (py - lastPy);
                lastU = u, lastT = t, lastPx = px, lastPy = py;
                if (fst) {
                    w.push_back({gsstate::kUV, (uint64_t{u} | uint64_t{t} << 16) & 0x3FFF3FFF});
                } else {
                    float q = Chance(2) ? 1.0f : 0.5f + float(Below(64)) / 32.0f;
                    if (own && second)
                        q = lastQ;
                    lastQ = q;
                    w.push_back({gsstate::kRGBAQ, colour | uint64_t{FloatBits(q)} << 32});
                    w.push_back({gsstate::kST, uint64_t{FloatBits(float(u) / 16.0f / float(texSize[0]) * q)} |
                                                  uint64_t{FloatBits(float(t) / 16.0f / float(texSize[1]) * q)} << 32});
                }
            }
            if (fst || !textured)
                w.push_back({gsstate::kRGBAQ, colour | uint64_t{FloatBits(1.0f)} << 32});
            const uint32_t vz = type == GS_SPRITE || Chance(2) ? z : Depth();
            if (fog)
                w.push_back({gsstate::kXYZF2, uint64_t{px} | uint64_t{py} << 16 | uint64_t{vz & 0xFFFFFF} << 32 |
                                                  uint64_t{Below(256)} << 56});
            else
                w.push_back({gsstate::kXYZ2, gsstate::Xyz(px, py, vz)});
        }
        GifStream s;
        s.AD(w);
        Packet(std::move(s), f);
    }

    // A PRIM type the options allow.
    uint32_t Type()
    {
        // Drawn as in the mixed scenes, so that a sprites-only scene keeps
        // the rest of its seed's draws.
        if (opt.spritesOnly) {
            Below(7);
            return GS_SPRITE;
        }
        if (opt.prims == kAllPrims)
            return Below(7);
        uint32_t n = Below(uint32_t(std::popcount(opt.prims)));
        for (uint32_t type = 0;; type++)
            if ((opt.prims >> type & 1) && n-- == 0)
                return type;
    }

    static uint32_t FloatBits(float v)
    {
        uint32_t b;
        std::memcpy(&b, &v, 4);
        return b;
    }

    std::mt19937_64 rng;
    Options opt;
    Feature extra = kFeatureCount;  // a single draw's one feature
    Scene scene;
    std::vector<Tex> textures;
    uint32_t framePsm = PSM_C_32, frame2Psm = PSM_C_32, depthPsm = PSM_Z_32;
    bool blend = false;
    int texSize[2] = {1, 1};
};

// The scene of (seed, index): each index its own stream.
inline Scene Make(uint64_t seed, uint64_t index, Options options = {})
{
    return Generator(seed * 0x9E3779B97F4A7C15ull + index, options).Make();
}

}  // namespace gsscene
