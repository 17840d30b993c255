// The C++ set-up routine: what the generated set-up routine writes for a key,
// with the same truncations and 16-bit packing, and nothing more.
#include "GSDrawScanline.h"

#include "GSDataAccess.h"
#include "GSRegisterFields.h"

#include <cstring>

namespace {

// Lane k of record i sits k - i pixels from the span's first pixel.
float LaneOffset(int record, int lane)
{
    // Record 3 gives -3, -2, -1, 0: lanes before the first pixel get negative offsets, and lane i
    // of record i gets 0.
    return static_cast<float>(lane - record);
}

int32_t Trunc(float f)
{
    return GSFloatToInt32Truncated(f);
}

// Wraps instead of saturating: 40000 becomes -25536, which has the same low 16 bits. The generated
// code gets this by masking or by shuffling words.
int16_t Low16(int32_t v)
{
    return static_cast<int16_t>(static_cast<uint32_t>(v) & 0xFFFF);
}

// Lets an integer field carry a float's bit pattern, for texture coordinates that stay floating
// point when fst is 0.
int32_t FloatBits(float f)
{
    return static_cast<int32_t>(GSFloatToBits(f));
}

// The vertex whose constant attributes a primitive takes: its last one.
const GSVertexSW& LastVertex(const GSVertexSW* vertices, const uint16_t* index, uint32_t prim)
{
    static constexpr int kLastIndex[4] = {0, 1, 2, 1};
    return vertices[index[kLastIndex[prim]]];
}

} // namespace

// Fields the key does not need keep their old contents, as do skip records 1 to 3 under notest.
// Each skip value is a single product of gradient and offset, not a running sum; the generated
// routine multiplies in the same way, so the order of multiplying, rounding and truncating must
// stay the same in both.
void LYR_MS_ABI SetupPrimReference(const GSVertexSW* vertices, const uint16_t* index, const GSVertexSW& dscan,
                                   GSScanlineLocalData& local)
{
    // SetupKey keeps all the fields read below and drops the pixel-only ones, so draws differing
    // only in those get the same set-up.
    const GSScanlineKey key = local.params->key.SetupKey();
    const bool useDepth = key.zb() != 0;
    const bool useFog = key.fb() != 0 && key.fge;
    const bool useTexture = key.fb() != 0 && key.tfx != kTfxNone;
    // Decal with tcc takes both colour and alpha from the texture, so the vertex colour is not
    // needed.
    const bool useColor = key.fb() != 0 && !(key.tfx == kTfxDecal && key.tcc);
    const int records = key.notest ? 1 : 4;
    const bool sprite = key.prim == 3;

    if (!sprite) {
        if (useFog) {
            const float fog = dscan.t.f[3];
            for (int j = 0; j < 8; j++)
                local.step4.fog[j] = Low16(Trunc(fog * 4.0f));
            // Two 16-bit lanes serve one pixel, hence j / 2: in record 1, lanes 0 and 1 use offset
            // -1 and lanes 6 and 7 use 2.
            for (int i = 0; i < records; i++)
                for (int j = 0; j < 8; j++)
                    local.skip[i].fog[j] = Low16(Trunc(fog * LaneOffset(i, j / 2)));
        }
        if (useDepth) {
            const double dz = dscan.p.d[1];
            local.step4.z[0] = local.step4.z[1] = 4.0 * dz;
            // Rounded to float before the multiplications, as the generated code does; only
            // step4.z keeps the double.
            const float dz32 = static_cast<float>(dz);
            for (int i = 0; i < records; i++)
                for (int k = 0; k < 4; k++)
                    local.skip[i].z[k] = dz32 * LaneOffset(i, k);
        }
    } else if (useFog || useDepth) {
        const GSVertexSW& v = vertices[index[1]];
        if (useFog)
            for (int16_t& lane : local.flat.fog)
                lane = Low16(Trunc(v.p.f[3]));
        // Sprite depth is copied as an integer, so no float rounding touches it.
        if (useDepth)
            for (uint32_t& lane : local.flat.z)
                lane = v.t.u[3];
    }

    if (useTexture) {
        for (int j = 0; j < 4; j++) {
            const float step = dscan.t.f[j] * 4.0f;
            // All four components are stored, even t.f[3], which is the fog gradient, because the
            // generated code writes the whole vector.
            local.step4.stq[j] = key.fst ? Trunc(step) : FloatBits(step);
        }
        for (int i = 0; i < records; i++) {
            GSScanlineLocalData::Skip& s = local.skip[i];
            for (int k = 0; k < 4; k++) {
                const float ds = dscan.t.f[0] * LaneOffset(i, k);
                const float dt = dscan.t.f[1] * LaneOffset(i, k);
                s.s[k] = key.fst ? Trunc(ds) : FloatBits(ds);
                s.t[k] = key.fst ? Trunc(dt) : FloatBits(dt);
                // q has no use with integer coordinates, so it is left unwritten when fst is set.
                if (!key.fst)
                    s.q[k] = dscan.t.f[2] * LaneOffset(i, k);
            }
        }
    }

    if (useColor) {
        if (key.iip) {
            // With c[0] = 2.5 and c[2] = -1 the steps are 10 and -4, giving rb = 0xFFFC000A. The
            // uint16_t casts stop a negative low half from sign-extending into the upper one.
            const float* c = dscan.c.f;
            // Lane 0 (r, b) and lane 1 (g, a), packed after masking to 16 bits.
            const uint32_t rb = static_cast<uint16_t>(Low16(Trunc(c[0] * 4.0f))) |
                                static_cast<uint32_t>(static_cast<uint16_t>(Low16(Trunc(c[2] * 4.0f)))) << 16;
            const uint32_t ga = static_cast<uint16_t>(Low16(Trunc(c[1] * 4.0f))) |
                                static_cast<uint32_t>(static_cast<uint16_t>(Low16(Trunc(c[3] * 4.0f)))) << 16;
            local.step4.color[0] = local.step4.color[2] = rb;
            local.step4.color[1] = local.step4.color[3] = ga;
            for (int i = 0; i < records; i++)
                for (int k = 0; k < 4; k++) {
                    const float offset = LaneOffset(i, k);
                    local.skip[i].rb[2 * k] = Low16(Trunc(c[0] * offset));
                    local.skip[i].rb[2 * k + 1] = Low16(Trunc(c[2] * offset));
                    local.skip[i].ga[2 * k] = Low16(Trunc(c[1] * offset));
                    local.skip[i].ga[2 * k + 1] = Low16(Trunc(c[3] * offset));
                }
        } else {
            const GSVertexSW& v = LastVertex(vertices, index, key.prim);
            int16_t channel[4];
            for (int j = 0; j < 4; j++) {
                // Unsigned, so the shift below brings in zeros as psrlw does: 16384 >> 7 is 128.
                uint16_t value = static_cast<uint16_t>(Low16(Trunc(v.c.f[j])));
                // An untextured colour is kept as the plain 8-bit value.
                if (key.tfx == kTfxNone)
                    value >>= 7;
                channel[j] = static_cast<int16_t>(value);
            }
            for (int k = 0; k < 4; k++) {
                local.flat.rb[2 * k] = channel[0];
                local.flat.rb[2 * k + 1] = channel[2];
                local.flat.ga[2 * k] = channel[1];
                local.flat.ga[2 * k + 1] = channel[3];
            }
        }
    }
}
