// Where the two display circuits show their pictures and which framebuffer
// pixels they read: placement, the wrap at the 2048-pixel edge of GS memory,
// merging of circuits a line or two apart, and the presentation queries.
#include "GSActiveConfig.h"
#include "GSDisplayState.h"
#include "GSLocalMemory.h"
#include "GSPsm.h"

#include <algorithm>
#include <cstdlib>

namespace {

// Circuits closer than this are taken as one picture when merging is on.
constexpr int32_t kMergeDistance = 4;
// Distance from a mode's row in the normal half of kGSVideoModeOffsets to its row in the
// alternative half: mode 1 reads row 1 or row 7.
constexpr int kModeRows = 6;

bool MergeOn() { return ActiveGSConfig.testOption(GSOptionCircuitMerge); }
bool OutputSpace() { return ActiveGSConfig.testOption(GSOptionDisplayInOutputSpace); }
// Keeps the sign of an odd line, so 3 gives 1 and -3 gives -1, where a plain v & 1 would give 1
// for both.
int32_t Parity(int32_t v) { return v >= 0 ? (v & 1) : -(v & 1); }

void MoveX(int32_t* r, int32_t d) { r[0] += d, r[2] += d; }
void MoveY(int32_t* r, int32_t d) { r[1] += d, r[3] += d; }

}  // namespace

const int32_t* GSDisplayState::TimingRow() const
{
    const int mode = TimingMode();
    return kGSVideoModeOffsets[ActiveGSConfig.testOption(GSOptionAlternativeTiming) ? mode + kModeRows : mode];
}

// DBX and DBY are left out of the comparison, so circuits reading one buffer a line apart still
// count as the same source. WrapFramebufferOffsets reads the result, so this has to run before it.
void GSDisplayState::UpdateSameSource()
{
    const GSDisplayCircuit &a = circuit[0], &b = circuit[1];
    sameSource = a.enabled && b.enabled && a.FBP == b.FBP && a.FBW == b.FBW &&
                 GSPsmSameLayout(static_cast<uint32_t>(a.PSM), static_cast<uint32_t>(b.PSM));
}

// Moves each displayRect from the 0, 0 corner SetCircuitRegisters gives it to its place on screen.
// The moves add up, so a second call without fresh registers would shift the picture twice.
void GSDisplayState::ComputeDisplayRects(bool keepApart)
{
    const int mode = TimingMode();
    const int32_t* normal = kGSVideoModeOffsets[mode];
    const int32_t* row = TimingRow();
    const int32_t divisor = kGSVideoModeDividers[mode][0] + 1;
    const int32_t xo = normal[2], yo = normal[3], in = interlaced ? 1 : 0;
    GSDisplayCircuit* c = circuit;
    const bool both = c[0].enabled && c[1].enabled;
    // Picks the circuit nearer the mode's normal origin on one axis. A tie goes to circuit 1, and
    // a circuit that is enabled alone wins outright.
    auto preferred = [&](int axis, int32_t origin) {
        if (!c[0].enabled)
            return 1;
        if (!c[1].enabled)
            return 0;
        return std::abs(c[0].displayPos[axis] - origin) >= std::abs(c[1].displayPos[axis] - origin) ? 1 : 0;
    };
    const int px = preferred(0, xo), py = preferred(1, yo << in);
    const bool merge = MergeOn();
    // Read before the merge below can lower displayPos: with DY 48 and 50 around an origin of 50,
    // t stays 50 while both positions become 48.
    const int32_t t = c[py].displayPos[1];

    if (both && merge && !keepApart && std::abs(c[0].displayPos[1] - c[1].displayPos[1]) < kMergeDistance) {
        const int32_t low = std::min(c[0].displayPos[1], c[1].displayPos[1]);
        c[0].displayPos[1] = c[1].displayPos[1] = low;
    }

    const int32_t xs = row[2], ys = row[3];
    if (OutputSpace()) {
        for (GSDisplayCircuit& k : circuit) {
            // DX counts finer steps than pixels. In mode 0, DX 682 against an origin of 642 gives
            // 40 / 4 = 10 pixels.
            MoveX(k.displayRect, (k.displayPos[0] - xs) / divisor);
            MoveY(k.displayRect, k.displayPos[1] - ys * (in + 1));
        }
        if (both && merge) {
            for (int axis = 0; axis < 2; axis++) {
                const int p = axis == 0 ? px : py;
                int32_t* np = c[1 - p].displayRect;
                const int32_t diff = np[axis] - c[p].displayRect[axis];
                // A circuit 1 to 3 pixels right of or below the preferred one slides onto it. Both
                // ends drop by diff, so its size stays the same.
                if (diff >= 1 && diff <= 3) {
                    np[axis] = c[p].displayRect[axis];
                    np[axis + 2] -= diff;
                }
            }
        }
        return;
    }

    const int32_t o = -ys * (in + 1);
    int32_t parity[2] = {0, 0};
    for (int i = 0; i < 2; i++) {
        // Near the origin only the odd line is applied at first. Interlaced with ys 25, DY 53 lies
        // 3 lines down: it moves 1 line here and the other 2 in the last step.
        if (c[i].enabled && c[i].displayPos[1] + o <= 4) {
            parity[i] = Parity(c[i].displayPos[1] + o);
            MoveY(c[i].displayRect, parity[i]);
        }
    }
    if (both) {
        const int nx = 1 - px, ny = 1 - py;
        const int32_t dx = (c[nx].displayPos[0] - c[px].displayPos[0]) / divisor;
        // The preferred circuit stays at x 0, so the other one moves by their distance. While
        // merging, a distance of 3 or less, negative ones included, is dropped and the two
        // overlap.
        if (dx > 3 || keepApart || !merge)
            MoveX(c[nx].displayRect, dx);
        const int32_t dy = c[ny].displayPos[1] - t;
        // Takes back the parity line already applied, so the total is dy: with parity 1 and dy 6
        // it moves 1 + 5 lines.
        if (dy > 3 || keepApart || !merge)
            MoveY(c[ny].displayRect, dy - parity[ny]);
    }
    // Brings the preferred circuit to t + o lines in total. An offset of 5 lines or more is not
    // applied, so that picture stays at the top.
    if (t + o != 0 && t + o < 5)
        for (int i = 0; i < 2; i++)
            MoveY(c[i].displayRect, t + o - parity[i]);
}

// Needs the rectangles from ComputeDisplayRects and the flag from UpdateSameSource. It adds the
// offsets to framebufferRect, so it runs once per register update. dispfb1 and dispfb2 are
// compared with the values the circuits held before that update.
void GSDisplayState::WrapFramebufferOffsets(bool keepApart, uint64_t dispfb1, uint64_t dispfb2)
{
    GSDisplayCircuit* c = circuit;
    for (GSDisplayCircuit& k : circuit) {
        // DBX 1600 with a right end of 640 reaches 2240 and becomes -448; DBX 1408 ends exactly on
        // 2048 and stays.
        if (k.displayOffset[0] + k.displayRect[2] > kGSCoordinateEdge)
            k.displayOffset[0] -= kGSCoordinateEdge;
        if (k.displayOffset[1] + k.displayRect[3] > kGSCoordinateEdge)
            k.displayOffset[1] -= kGSCoordinateEdge;
    }
    const bool merging = MergeOn() && !keepApart && sameSource;
    if (merging && std::abs(c[1].displayOffset[0] - c[0].displayOffset[0]) == 1 &&
        c[0].displayRect[0] == c[1].displayRect[0]) {
        const int32_t low = std::min(c[0].displayOffset[0], c[1].displayOffset[0]);
        c[0].displayOffset[0] = c[1].displayOffset[0] = low;
    }
    for (GSDisplayCircuit& k : circuit) {
        MoveX(k.framebufferRect, k.displayOffset[0]);
        MoveY(k.framebufferRect, k.displayOffset[1]);
    }
    if (!merging || std::abs(c[1].displayOffset[1] - c[0].displayOffset[1]) > 1)
        return;
    // DBY occupies bits 43 to 53 of DISPFB, so the XOR below reacts to a vertical offset change
    // and ignores a new FBP.
    constexpr uint64_t kDbyBits = 0x7FFull << 43;
    const bool changed[2] = {((c[0].previousDispfb ^ dispfb1) & kDbyBits) != 0,
                             ((c[1].previousDispfb ^ dispfb2) & kDbyBits) != 0};
    // If one circuit's DBY changed, that circuit is moved onto the one that held still. If both or
    // neither changed, the lower one moves up.
    int moved;
    if (changed[0] && changed[1])
        moved = c[1].framebufferRect[1] > c[0].framebufferRect[1] ? 1 : 0;
    else if (changed[0] != changed[1])
        moved = changed[0] ? 0 : 1;
    else
        moved = c[1].framebufferRect[1] >= c[0].framebufferRect[1] ? 1 : 0;
    int32_t* r = c[moved].framebufferRect;
    const int32_t* other = c[1 - moved].framebufferRect;
    const int32_t d = other[1] - r[1];
    if (std::abs(d) <= kMergeDistance)
        MoveY(r, d);
}

// An end equal to the edge already counts here, while WrapFramebufferOffsets subtracts only beyond
// it. Disabled circuits are included.
bool GSDisplayState::ExceedsVramEdge() const
{
    return std::max(circuit[0].framebufferRect[2], circuit[1].framebufferRect[2]) >= kGSCoordinateEdge ||
           std::max(circuit[0].framebufferRect[3], circuit[1].framebufferRect[3]) >= kGSCoordinateEdge;
}

void GSDisplayState::GetResolution(int32_t out[2]) const
{
    const int32_t* row = TimingRow();
    // The table height is that of one field for modes 0, 1 and 5, so mode 0 gives 224 << 1 = 448
    // when interlaced.
    const int shift = interlaced || ActiveGSConfig.DeinterlaceMode == 1 || frameField ? 1 : 0;
    out[0] = row[0];
    out[1] = row[1] << shift;
    if (OutputSpace())
        return;
    const GSDisplayCircuit &a = circuit[0], &b = circuit[1];
    int32_t w, h;
    if (a.enabled && b.enabled) {
        w = std::max(a.displayRect[2], b.displayRect[2]) - std::min(a.displayRect[0], b.displayRect[0]);
        h = std::max(a.displayRect[3], b.displayRect[3]) - std::min(a.displayRect[1], b.displayRect[1]);
    } else if (a.enabled || b.enabled) {
        const int32_t* r = a.enabled ? a.displayRect : b.displayRect;
        w = r[2] - r[0];
        h = r[3] - r[1];
    } else {
        return;
    }
    // The pictures can only shrink the mode's size; with no circuit enabled the table size stands.
    out[0] = std::min(out[0], w);
    out[1] = std::min(out[1], h);
}

void GSDisplayState::GetCircuitFramebufferRect(int32_t out[4], int index) const
{
    if (index == 0 || index == 1) {
        std::copy(circuit[index].framebufferRect, circuit[index].framebufferRect + 4, out);
        return;
    }
    const int32_t *a = circuit[0].framebufferRect, *b = circuit[1].framebufferRect;
    out[0] = std::min(a[0], b[0]);
    out[1] = std::min(a[1], b[1]);
    out[2] = std::max(a[2], b[2]);
    out[3] = std::max(a[3], b[3]);
}

void GSDisplayState::GetFramebufferSize(int32_t out[2], int index) const
{
    const bool halfField = interlaced && ffmd;
    const int32_t fieldHeight = halfField ? TimingRow()[1] : TimingRow()[1] << 1;
    // Converts a frame line to a field line: 5 becomes 2, and 0 stays 0 because -1 / 2 truncates
    // to 0.
    auto halve = [&](int32_t dy) { return halfField ? (dy - 1) / 2 : dy; };
    if (index == 0 || index == 1) {
        const GSDisplayCircuit& k = circuit[index];
        const int32_t* r = k.framebufferRect;
        // Below the edge this is the right end, counted from x 0: 100 to 740 gives 740. At or past
        // it, the start is subtracted: 1600 to 2240 gives 640.
        const int32_t width = r[2] - (r[2] >= kGSCoordinateEdge ? r[0] : 0);
        const int32_t limit = r[3] - (r[3] >= kGSCoordinateEdge ? r[1] : 0);
        const int32_t v = std::max(1, k.magnification[1]);
        const int32_t dy = halve(k.displayRect[1]);
        out[0] = width;
        out[1] = std::min((r[1] + fieldHeight) / v - dy, limit);
        return;
    }
    const bool hardware = GSIsHardwareRenderer();
    int32_t u[4];
    GetCircuitFramebufferRect(u, -1);
    const GSDisplayCircuit &a = circuit[0], &b = circuit[1];
    for (int axis = 0; axis < 2; axis++) {
        if (u[axis + 2] >= kGSCoordinateEdge) {
            // The hardware renderer keeps what lies past the edge and adds the larger display
            // offset back below; otherwise the larger start is subtracted and nothing is added
            // later.
            u[axis + 2] -= hardware ? kGSCoordinateEdge : std::max(a.framebufferRect[axis], b.framebufferRect[axis]);
            u[axis] = 0;
        }
    }
    const int32_t v = std::max(1, std::min(a.magnification[1], b.magnification[1]));
    const int32_t dy = halve(std::min(a.displayRect[1], b.displayRect[1]));
    if (hardware) {
        u[2] += std::max(a.displayOffset[0], b.displayOffset[0]);
        u[3] += std::max(a.displayOffset[1], b.displayOffset[1]);
    }
    out[0] = u[2];
    out[1] = std::min((u[1] + fieldHeight) / v - dy, u[3]);
}

// The first enabled circuit decides, even if the second uses another format.
int32_t GSDisplayState::GetDisplayedBitsPerPixel() const
{
    for (const GSDisplayCircuit& k : circuit)
        if (k.enabled)
            return GSLocalMemory::Format(static_cast<uint32_t>(k.PSM)).bpp;
    return 32;
}

// Hardware splits off the part before the edge and ignores index -1. Otherwise the rectangle moves
// to within one block of 0, 0 and displayRect is untouched.
void GSDisplayState::RebaseFramebufferRect(int index)
{
    if (GSIsHardwareRenderer()) {
        if (index != 0 && index != 1)
            return;
        GSDisplayCircuit& k = circuit[index];
        int32_t* fb = k.framebufferRect;
        for (int axis = 0; axis < 2; axis++) {
            if (fb[axis + 2] >= kGSCoordinateEdge) {
                // For 1600 to 2240, d is 448: the display rectangle moves right by 448 and the
                // framebuffer rectangle becomes 0 to 192.
                const int32_t d = kGSCoordinateEdge - fb[axis];
                k.displayRect[axis] += d;
                k.displayRect[axis + 2] += d;
                fb[axis] = 0;
                fb[axis + 2] -= kGSCoordinateEdge;
            }
        }
        return;
    }
    auto aligned = [](int32_t v, int32_t block) {
        block = std::max(block, 1);
        // Rounds down for negative values too: -5 with block 8 gives -8, where v - v % block would
        // give 0.
        return v - ((v % block) + block) % block;
    };
    if (index == 0 || index == 1) {
        int32_t* fb = circuit[index].framebufferRect;
        const GSPixelFormatDesc& f = GSLocalMemory::Format(static_cast<uint32_t>(circuit[index].PSM));
        MoveX(fb, -aligned(fb[0], f.blockSize[0]));
        MoveY(fb, -aligned(fb[1], f.blockSize[1]));
        return;
    }
    // Both circuits move by one common step, aligned to circuit 1's blocks, so their distance from
    // each other is kept.
    const GSPixelFormatDesc& f = GSLocalMemory::Format(static_cast<uint32_t>(circuit[1].PSM));
    const int32_t x = aligned(std::min(circuit[0].framebufferRect[0], circuit[1].framebufferRect[0]), f.blockSize[0]);
    const int32_t y = aligned(std::min(circuit[0].framebufferRect[1], circuit[1].framebufferRect[1]), f.blockSize[1]);
    for (GSDisplayCircuit& k : circuit) {
        MoveX(k.framebufferRect, -x);
        MoveY(k.framebufferRect, -y);
    }
}
