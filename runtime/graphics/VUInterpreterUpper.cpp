// The upper (FMAC) executor: the arithmetic forms on fd or ACC with their
// MAC/STATUS flags, the conversions, ABS and CLIP. Operands are clamped first;
// results are single precision under the run's rounding mode, a multiply-add
// being a rounded product and then a rounded sum, while the flags are judged
// from the double-precision value of the same operation.
#include "VUInterpreter.h"

#include "VuInstructionFields.h"

#include <bit>
#include <cmath>
#include <cstring>

using namespace vu_fields;

namespace {

// Executes one upper instruction through executeUpper, which handles conversions, ABS, CLIP and
// OPMULA directly and reduces the rest to an UpperForm, an operation plus the source of its second
// operand. A four-lane loop then computes a float to store and a double to judge. Operations that
// set flags go through writeResult or writeAccResult to landResult, which classifies the lanes,
// queues the flags and writes the masked components. The others write their destination directly.
constexpr double kLargestSingle = 3.4028234663852886e38;
constexpr double kSmallestNormal = 1.1754943508222875e-38;  // 2^-126
// One bit per condition, so the flags of several components can be ORed into one status nibble.
constexpr uint32_t kFlagZ = 1, kFlagS = 2, kFlagU = 4, kFlagO = 8;

uint32_t bitsOf(float f) { return std::bit_cast<uint32_t>(f); }
float floatOf(uint32_t b) { return std::bit_cast<float>(b); }

// Z/S/U/O of one value judged as the unit does.
uint32_t classify(double e)
{
    // Read from the sign bit, so negative zero gives both Z and S.
    const uint32_t sign = std::signbit(e) ? kFlagS : 0;
    if (e == 0.0)
        return kFlagZ | sign;
    const double magnitude = std::fabs(e);
    if (magnitude > kLargestSingle)
        return kFlagO | sign;
    // A nonzero value below the normal range sets U and Z together, as the stored result becomes
    // zero: 1e-40 gives U and Z.
    if (magnitude < kSmallestNormal)
        return kFlagU | kFlagZ | sign;
    return sign;
}

// The position of a component in the MAC flag: x = 3 .. w = 0.
constexpr uint32_t macPosition(uint32_t c) { return 3 - c; }

}  // namespace

// Corrects the selected lanes of result in place, returns the MAC flag and stores the OR of their
// flags in statusNibble. Lanes outside the mask keep their value and add no flags.
uint32_t VUInterpreter::classifyResults(uint32_t mask, float result[4], const double exact[4],
                                        uint32_t* statusNibble) const
{
    uint32_t mac = 0;
    uint32_t nibble = 0;
    for (uint32_t c = 0; c < 4; ++c) {
        if (!(mask & componentBit(c)))
            continue;
        const double e = exact[c];
        const uint32_t flags = classify(e);
        const uint32_t sign = std::signbit(e) ? 0x80000000u : 0;
        // Covers underflow too, since classify sets Z along with U; the stored zero keeps the sign
        // of the exact value.
        if (flags & kFlagZ)
            result[c] = floatOf(sign);
        else if (flags & kFlagO)
            result[c] = floatOf(sign | 0x7F7FFFFFu);
        else
            // In range by the exact value, but the single-precision steps of a
            // multiply-add can still overflow; the unit holds no infinity.
            result[c] = clampVuFloat(result[c]);
        // Each condition has its own group of four bits in MAC: Z from bit 0, S from 4, U from 8,
        // O from 12. For y the position is 2, so a result of -0 in y sets bits 2 and 6, or 0x44.
        const uint32_t p = macPosition(c);
        mac |= ((flags & kFlagZ) ? 1u : 0u) << p;
        mac |= ((flags & kFlagS) ? 1u : 0u) << (4 + p);
        mac |= ((flags & kFlagU) ? 1u : 0u) << (8 + p);
        mac |= ((flags & kFlagO) ? 1u : 0u) << (12 + p);
        nibble |= flags;
    }
    *statusNibble = nibble;
    return mac;
}

// Judges the products of a multiply-add apart from its sums, so a product that overflows or
// underflows is noticed even when the sum is in range. The conditions are merged over the selected
// components.
uint32_t VUInterpreter::productFlags(uint32_t mask, const double product[4])
{
    uint32_t flags = 0;
    for (uint32_t c = 0; c < 4; ++c)
        if (mask & componentBit(c))
            flags |= classify(product[c]);
    return flags;
}

void VUInterpreter::writeResult(uint32_t fdReg, uint32_t mask, const float result[4], const double exact[4],
                                const double product[4], bool productFlagsUsed)
{
    // VF0 is constant: only the flags land.
    landResult(fdReg == 0 ? nullptr : regs.vf[fdReg], mask, result, exact, product, productFlagsUsed);
}

void VUInterpreter::writeAccResult(uint32_t mask, const float result[4], const double exact[4],
                                   const double product[4], bool productFlagsUsed)
{
    landResult(regs.acc, mask, result, exact, product, productFlagsUsed);
}

void VUInterpreter::landResult(float* destination, uint32_t mask, const float result[4], const double exact[4],
                               const double product[4], bool productFlagsUsed)
{
    // An empty dest writes no field, but the flags still land (MAC 0).
    float fixed[4];
    // A copy is needed because classifyResults edits the lanes while the caller's array is const.
    std::memcpy(fixed, result, sizeof(fixed));
    uint32_t nibble = 0;
    const uint32_t mac = classifyResults(mask, fixed, exact, &nibble);
    // Flags are queued before the null test, so an instruction aimed at VF0 still sets them.
    queueFlags(mac, nibble, productFlagsUsed ? productFlags(mask, product) : 0);
    if (!destination)
        return;
    for (uint32_t c = 0; c < 4; ++c)
        if (mask & componentBit(c))
            destination[c] = fixed[c];
}

void VUInterpreter::executeUpper(uint32_t upper)
{
    const uint32_t opcode = upperOpcode(upper);
    const uint32_t code = extendedCode(upper);
    // Lower-only pairs carry an upper NOP: nothing to clamp or compute.
    if (opcode >= 0x3C && (code == kUpperNop || code == kUpperNop2))
        return;
    const uint32_t mask = dest(upper);
    const uint32_t fsReg = fs(upper);
    const uint32_t ftReg = ft(upper);

    float a[4];
    float acc[4];
    for (uint32_t c = 0; c < 4; ++c) {
        // Only fs and ACC are clamped here; ft is clamped where it is read, since the second
        // operand may instead be Q or I.
        a[c] = clampVuFloat(regs.vf[fsReg][c]);
        acc[c] = clampVuFloat(regs.acc[c]);
    }

    UpperForm form{};
    bool toAcc = false;
    // Opcodes below 0x30 write fd, 0x30 to 0x3B are faults, and those from 0x3C up use the
    // extended code, whose arithmetic forms write ACC.
    if (opcode < 0x30) {
        form = upperForm(opcode);
    } else if (opcode < 0x3C) {
        reportFault(Slot::Upper, upper);
        return;
    } else {
        if (code > kUpperNop2 || code == 0x2B) {
            reportFault(Slot::Upper, upper);
            return;
        }
        if (code >= kItof0 && code < kItof0 + 4) {
            // The scales stand for 0, 4, 12 and 15 fraction bits: ITOF4 turns the integer 24 into
            // 1.5.
            static constexpr float scales[4] = {1.0f, 1.0f / 16.0f, 1.0f / 4096.0f, 1.0f / 32768.0f};
            if (ftReg == 0)
                return;
            // Reads the raw register, not the clamped a: a small integer such as 1 has the bit
            // pattern of a denormal, and the clamp would turn it into 0.
            for (uint32_t c = 0; c < 4; ++c)
                if (mask & componentBit(c))
                    regs.vf[ftReg][c] =
                        float(std::bit_cast<int32_t>(bitsOf(regs.vf[fsReg][c]))) * scales[code - kItof0];
            return;
        }
        if (code >= kFtoi0 && code < kFtoi0 + 4) {
            static constexpr double scales[4] = {1.0, 16.0, 4096.0, 32768.0};
            if (ftReg == 0)
                return;
            for (uint32_t c = 0; c < 4; ++c) {
                if (!(mask & componentBit(c)))
                    continue;
                // Scaling in double cannot overflow for a clamped float, which lets the range
                // tests below work on the true value.
                const double v = double(a[c]) * scales[code - kFtoi0];
                int32_t out;
                // Values outside the int32_t range saturate before the cast, which is undefined
                // for them: 1e10 gives 0x7FFFFFFF.
                if (v >= 2147483647.0)
                    out = 0x7FFFFFFF;
                else if (v <= -2147483648.0)
                    out = int32_t(0x80000000u);
                else
                    out = int32_t(v);  // truncates toward zero
                regs.vf[ftReg][c] = floatOf(uint32_t(out));
            }
            return;
        }
        if (code == kAbs) {
            if (ftReg == 0)
                return;
            // Clears the sign of the clamped value, so a denormal becomes +0 and an infinity the
            // largest finite float.
            for (uint32_t c = 0; c < 4; ++c)
                if (mask & componentBit(c))
                    regs.vf[ftReg][c] = floatOf(bitsOf(a[c]) & 0x7FFFFFFFu);
            return;
        }
        if (code == kClip) {
            // CLIP compares raw float bits as signed integers, which orders non-negative floats
            // correctly. The limit is the magnitude of ft.w.
            uint32_t w = bitsOf(regs.vf[ftReg][3]) & 0x7FFFFFFFu;
            // A zero or denormal w becomes the largest denormal pattern, so zero and denormal
            // components never exceed the limit.
            if ((w & 0x7F800000u) == 0)
                w = 0x7FFFFF;
            const int32_t limit = int32_t(w);
            uint32_t judgement = 0;
            for (uint32_t c = 0; c < 3; ++c) {
                const uint32_t raw = bitsOf(regs.vf[fsReg][c]);
                if (int32_t(raw) > limit)
                    judgement |= 1u << (2 * c);
                // Flipping the sign makes a negative component positive, so this tests for less
                // than -|w|. With w = 2, x = -3 sets bit 1 and y = 3 sets bit 2, giving 0x6.
                if (int32_t(raw ^ 0x80000000u) > limit)
                    judgement |= 1u << (2 * c + 1);
            }
            queueClip(judgement);
            return;
        }
        if (code == kOpmula) {
            // The first half of a cross product, written to ACC. A following OPMSUB with the two
            // source registers swapped subtracts the other half.
            float result[4] = {a[1] * clampVuFloat(regs.vf[ftReg][2]), a[2] * clampVuFloat(regs.vf[ftReg][0]),
                               a[0] * clampVuFloat(regs.vf[ftReg][1]), 0.0f};
            const double exact[4] = {double(a[1]) * double(clampVuFloat(regs.vf[ftReg][2])),
                                     double(a[2]) * double(clampVuFloat(regs.vf[ftReg][0])),
                                     double(a[0]) * double(clampVuFloat(regs.vf[ftReg][1])), 0.0};
            // Nothing is accumulated here, so there is no separate product to judge.
            const double none[4] = {};
            writeAccResult(mask, result, exact, none, false);
            return;
        }
        // The extended codes left over share the decoding of the direct opcodes and differ in
        // writing ACC.
        form = upperForm(code);
        toAcc = true;
    }

    float b[4];
    for (uint32_t c = 0; c < 4; ++c) {
        switch (form.operand) {
        case UpperOperand::Broadcast: b[c] = clampVuFloat(regs.vf[ftReg][bc(upper)]); break;
        case UpperOperand::Q: b[c] = clampVuFloat(regs.q); break;
        case UpperOperand::I: b[c] = clampVuFloat(regs.i); break;
        case UpperOperand::Ft: b[c] = clampVuFloat(regs.vf[ftReg][c]); break;
        }
    }
    if (form.op == UpperOp::Opmsub) {
        // x: fs.y * ft.z, y: fs.z * ft.x, z: fs.x * ft.y.
        const float f[4] = {a[1], a[2], a[0], 0.0f};
        // Reordering both operands lets the lane loop treat OPMSUB as a plain MSUB. The copies are
        // needed because shuffling in place would overwrite components still to be read.
        const float g[4] = {b[2], b[0], b[1], 0.0f};
        std::memcpy(a, f, sizeof(a));
        std::memcpy(b, g, sizeof(b));
    }

    float result[4] = {};
    double exact[4] = {};
    double product[4] = {};
    for (uint32_t c = 0; c < 4; ++c) {
        const double da = a[c];
        const double db = b[c];
        switch (form.op) {
        case UpperOp::Add:
            result[c] = a[c] + b[c];
            exact[c] = da + db;
            break;
        case UpperOp::Sub:
            result[c] = a[c] - b[c];
            exact[c] = da - db;
            break;
        case UpperOp::Mul:
            result[c] = a[c] * b[c];
            exact[c] = da * db;
            break;
        case UpperOp::Madd: {
            // Stored as a float so that the product is rounded before the add. The unrounded
            // double goes to product, for productFlags.
            const float p = a[c] * b[c];
            result[c] = acc[c] + p;
            product[c] = da * db;
            // The unit rounds the product before the add: the flags follow
            // the sum of the rounded product (+0 from equal terms is Z).
            exact[c] = double(acc[c]) + double(p);
            break;
        }
        case UpperOp::Msub:
        case UpperOp::Opmsub: {
            const float p = a[c] * b[c];
            result[c] = acc[c] - p;
            product[c] = da * db;
            exact[c] = double(acc[c]) - double(p);
            break;
        }
        // Clamped operands hold no NaN, so a plain comparison suffices. On a tie, such as +0
        // against -0, b is taken.
        case UpperOp::Max: result[c] = a[c] > b[c] ? a[c] : b[c]; break;
        case UpperOp::Mini: result[c] = a[c] < b[c] ? a[c] : b[c]; break;
        }
    }
    // The w lane has no cross term; without this it would pass ACC.w through instead of giving
    // zero.
    if (form.op == UpperOp::Opmsub) {
        result[3] = 0.0f;
        exact[3] = 0.0;
        product[3] = 0.0;
    }

    if (!setsFlags(form.op)) {
        float* target = toAcc ? regs.acc : regs.vf[fd(upper)];
        if (!toAcc && fd(upper) == 0)
            return;
        // No correction is needed here: MAX and MINI return one of two operands that are already
        // clamped.
        for (uint32_t c = 0; c < 4; ++c)
            if (mask & componentBit(c))
                target[c] = result[c];
        return;
    }
    // Product flags count just for the forms that read ACC. For the others product stays all zero,
    // and judging it would report a false Z.
    const bool usesProduct = readsAcc(form.op);
    if (toAcc)
        writeAccResult(mask, result, exact, product, usesProduct);
    else
        writeResult(fd(upper), mask, result, exact, product, usesProduct);
}
