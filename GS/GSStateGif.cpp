// GIF transfers: the decoder of GIF tags and the data that follows them, for
// the three paths. PATH2 and PATH3 keep an unfinished packet across calls;
// PATH1 stops at the end of its first packet and drops an unfinished one.
#include "GSState.h"

#include "GSDataAccess.h"
#include "GSRegisterNumbers.h"
#include "common/GifTag.h"

#include <cstring>
#include <cstdio>
#include <cstdlib>

using namespace gs_registers;

namespace {

// Walks the list three entries at a time and reads list[k + 2], so n has to be a multiple of
// three; the callers pass 3, 9 or 12.
bool RepeatsTriple(const uint8_t* list, uint32_t n, uint8_t xyz)
{
    for (uint32_t k = 0; k < n; k += 3)
        if (list[k] != kPackedSt || list[k + 1] != kPackedRgbaq || list[k + 2] != xyz)
            return false;
    return true;
}

// Works from the saved low half of the tag, so a packet resumed in a later call still knows its
// format after the tag unit itself is gone.
uint32_t TagFlg(uint64_t tagLow) { return GifTag::fromLow(tagLow).flg(); }

}  // namespace

// Chooses, once per tag, how TransferGIF may consume the packet when all of its remaining data is
// at hand. Units taken one at a time ignore the kind and go by regList, so both routes have to
// mean the same thing.
void GSState::ClassifyTag(GifPathState& p)
{
    p.kind = kGifGeneric;
    if (TagFlg(p.tag) != kGifFlgPacked)
        return;
    bool allAD = true;
    for (uint32_t k = 0; k < p.nreg; k++)
        allAD = allAD && p.regList[k] == kPackedAd;
    if (allAD) {
        p.kind = kGifAllAD;
    } else if (p.nreg == 3 && RepeatsTriple(p.regList, 3, kPackedXyzf2)) {
        p.kind = kGifStRgbaqXyzf2;
    } else if (p.nreg == 3 && RepeatsTriple(p.regList, 3, kPackedXyz2)) {
        p.kind = kGifStRgbaqXyz2;
    } else if ((p.nreg == 9 || p.nreg == 12) && RepeatsTriple(p.regList, p.nreg, kPackedXyzf2)) {
        // Folded into the three-register form so the run member takes it whole.
        p.kind = kGifStRgbaqXyzf2;
        // The number of units stays the same: 10 loops of 9 registers become 30 loops of 3, both
        // 90 units. The list entries past the third are cleared to match the new nreg.
        p.nloop *= p.nreg / 3;
        p.nreg = 3;
        std::memset(p.regList + 3, 0, 13);
    }
}

void GSState::DecodeTag(GifPathState& p, const uint8_t* unit, bool applyPre)
{
    const GifTag tag = GifTag::read(unit);
    // The low half is kept even for an empty tag, because TransferGIF reads the end-of-packet bit
    // from it after this returns.
    p.tag = tag.lo;
    p.nloop = tag.nloop();
    // A tag without data leaves the register list, pendingQ and PRIM as they were.
    if (p.nloop == 0)
        return;
    p.nreg = tag.nreg();
    for (uint32_t k = 0; k < 16; k++)
        p.regList[k] = k < p.nreg ? static_cast<uint8_t>(tag.reg(k)) : 0;
    p.regIndex = 0;
    ClassifyTag(p);
    if (!applyPre)
        return;
    // Q goes back to 1.0 for each tag with data, whatever its format, so a packed RGBAQ that comes
    // before any packed ST in the packet gets a defined Q.
    pendingQ = 1.0f;
    if (tag.pre() && tag.flg() == kGifFlgPacked)
        ApplyPrim(tag.prim());
}

void GSState::TransferGIFPath1(const uint8_t* data, uint32_t count) { TransferGIF(0, data, count); }
void GSState::TransferGIFPath2(const uint8_t* data, uint32_t count) { TransferGIF(1, data, count); }
void GSState::TransferGIFPath3(const uint8_t* data, uint32_t count) { TransferGIF(2, data, count); }

// Here count is in units of 16 bytes. All progress lives in the path's state: nloop at zero means
// that the next unit is a tag, otherwise nloop and regIndex say where in the packet to go on.
void GSState::TransferGIF(int path, const uint8_t* data, uint32_t count)
{
    GifPathState& p = gifPath[path];
    const bool path1 = path == 0;
    // One packed unit to the register it is for, then on to the next register.
    auto packedUnit = [&] {
        Packed(p.regList[p.regIndex], data);
        data += 16;
        count--;
        if (++p.regIndex == p.nreg) {
            p.regIndex = 0;
            p.nloop--;
        }
    };
    while (count > 0) {
        if (p.nloop == 0) {
            DecodeTag(p, data, true);
            data += 16;
            count--;
            if (p.nloop == 0) {
                // The check at packetStep is not reached for an empty tag, so PATH1 needs its own
                // end-of-packet test here.
                if (path1 && GifTag::fromLow(p.tag).eop())
                    return;
                continue;
            }
            continue;
        }
        const uint32_t flg = TagFlg(p.tag);
        if (flg >= kGifFlgImage) {
            // In an image packet one loop is one unit. With nloop 100 and 30 units at hand, 480
            // bytes are passed on and nloop stays at 70 for the next call.
            const uint32_t n = p.nloop < count ? p.nloop : count;
            // Direction 0 uploads the data and 2 starts a copy inside local memory. In each case
            // the units are still consumed below, so that the decoder stays in step with the
            // stream.
            switch (env.TRXDIR & 3) {
            case 0: WriteImageData(data, static_cast<int32_t>(n * 16)); break;
            case 2: CopyLocalToLocal(); break;
            default: break;
            }
            p.nloop -= n;
            data += n * 16;
            count -= n;
        } else if (flg == kGifFlgReglist) {
            // Two 64-bit values per unit; an odd count of values ends in padding.
            while (count > 0 && p.nloop > 0) {
                // With nreg 3 and nloop 1 there are three values in two units: nloop reaches zero
                // after the first half of the second unit, and the other half is stepped over with
                // the whole unit.
                for (int half = 0; half < 2 && p.nloop > 0; half++) {
                    AD(p.regList[p.regIndex], data + 8 * half);
                    if (++p.regIndex == p.nreg) {
                        p.regIndex = 0;
                        p.nloop--;
                    }
                }
                data += 16;
                count--;
            }
        } else {
            // A loop cut off by the previous call is finished first, since the run members below
            // expect data that starts at the first register of the list.
            if (p.regIndex != 0) {
                while (count > 0 && p.regIndex != 0)
                    packedUnit();
                // Either the data ran out inside the loop or that loop was the last one. Leaving
                // here keeps the run members from being called with no vertices.
                if (p.regIndex != 0 || p.nloop == 0)
                    goto packetStep;
            }
            // Whole-packet handling needs every remaining unit. The product is compared in 64
            // bits, and once the test holds it is no larger than count, so units fits in 32.
            if (uint64_t{count} >= uint64_t{p.nloop} * p.nreg) {
                const uint32_t units = p.nloop * p.nreg;
                switch (p.kind) {
                case kGifAllAD:
                    // The target register comes from byte 8 of each unit, not from regList, and
                    // the value from its first eight bytes.
                    for (uint32_t u = 0; u < units; u++)
                        AD(data[16 * u + 8], data + 16 * u);
                    break;
                case kGifStRgbaqXyzf2: (this->*currentRunXYZF2Handler)(data, p.nloop * 3); break;
                case kGifStRgbaqXyz2: (this->*currentRunXYZ2Handler)(data, p.nloop * 3); break;
                default:
                    for (uint32_t u = 0; u < units; u++) {
                        Packed(p.regList[p.regIndex], data + 16 * u);
                        if (++p.regIndex == p.nreg)
                            p.regIndex = 0;
                    }
                    break;
                }
                p.nloop = 0;
                p.regIndex = 0;
                data += 16 * units;
                count -= units;
            } else {
                // Too little data for the whole packet: units go one by one, and regIndex and
                // nloop are left where the next call has to resume.
                while (count > 0 && p.nloop > 0)
                    packedUnit();
            }
        }
    packetStep:
        // Bit 15 of the tag is end-of-packet. PATH2 and PATH3 ignore it and read the next tag from
        // the same data.
        if (path1 && p.nloop == 0 && ((p.tag >> 15) & 1))
            return;
    }
    // Clearing nloop is enough, because the next tag with data sets the register list and regIndex
    // again.
    if (path1)
        p.nloop = 0;
}
