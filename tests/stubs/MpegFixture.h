// A runtime with a reset kernel and a fresh MPEG library for the movie tests,
// with helpers to call the library functions on the main guest thread and to
// resume that thread after a wait.
#pragma once

#include "kernel/EeKernel.h"
#include "KernelFixture.h"
#include "MpegTestStreams.h"
#include "stubs/MpegStream.h"
#include "stubs/Stubs.h"

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>

namespace mpeg_test {

// Sets up the guest addresses, the clock and the main thread that the movie tests share. A test
// places bytes in guest memory, loads the argument registers of the main thread and calls a
// library function on its context, then reads $v0 or guest memory. A call that has to wait leaves
// by an exception; the test then advances V-blanks until the thread is ready and runs its stored
// continuation. Library state is reset before and after each test.
inline constexpr uint32_t kRecord = 0x180000;
inline constexpr uint32_t kWorkArea = 0x181000;
inline constexpr uint32_t kWorkAreaSize = 0x2000;
inline constexpr uint32_t kData = 0x200000;
inline constexpr uint32_t kPictureOut = 0x300000;
inline constexpr int64_t kShortPeriodNs = 1'000'000;
// The clock units in one short period: 1 ms at 294,912,000 units a second.
inline constexpr uint64_t kShortPeriodUnits = 294912;

using StubFn = void (*)(uint8_t*, R5900Context*, PS2Runtime*);

class MpegTest : public kernel_test::KernelTest {
protected:
    // The main thread is started after the kernel reset, and main points to it. A test that resets
    // the kernel again has to fetch the pointer again.
    void SetUp() override
    {
        KernelTest::SetUp();
        kernel->setVblankPeriod(kShortPeriodNs);
        kernel->reset(rdram, *ctx);
        resetMpegState();
        main = &runMain();
    }
    void TearDown() override
    {
        resetMpegState();
        KernelTest::TearDown();
    }

    R5900Context& mainContext() { return main->context; }

    // Takes at most five values, in the order $a0 to $a3 and $t0; registers without a value keep
    // what they held. Values are sign-extended as the R5900 holds 32-bit words, so 0xFFFFFFFF
    // becomes -1.
    void setArgs(std::initializer_list<uint32_t> values)
    {
        static constexpr int kRegisters[5] = {guest_reg::a0, guest_reg::a1, guest_reg::a2, guest_reg::a3,
                                              guest_reg::t0};
        int slot = 0;
        for (uint32_t v : values)
            mainContext().gpr[kRegisters[slot++]].s64[0] = int32_t(v);
    }
    int64_t call(StubFn fn, std::initializer_list<uint32_t> values)
    {
        setArgs(values);
        fn(rdram, &mainContext(), runtime.get());
        return v0();
    }
    int64_t v0() { return mainContext().gpr[guest_reg::v0].s64[0]; }

    void put(uint32_t address, const Bytes& bytes) { std::memcpy(rdram + address, bytes.data(), bytes.size()); }
    uint32_t word(uint32_t address) const
    {
        uint32_t v;
        std::memcpy(&v, rdram + address, 4);
        return v;
    }
    uint64_t dword(uint32_t address) const
    {
        uint64_t v;
        std::memcpy(&v, rdram + address, 8);
        return v;
    }

    // sceMpegDemuxPss over bytes placed at kData.
    int64_t demux(const Bytes& bytes, uint32_t at = kData)
    {
        put(at, bytes);
        return call(ps2_stubs::sceMpegDemuxPss, {kRecord, at, uint32_t(bytes.size())});
    }

    // The lock covers the lookup only, and the reference is used after its release. The stream is
    // available even before sceMpegCreate.
    MpegStream& stream()
    {
        std::lock_guard lock(mpegLibraryState().mutex);
        return findMpegStream(kRecord);
    }

    void nextVblank()
    {
        ++vblanks;
        // The clock is set from the count, not advanced by a step, so the third call gives 884736
        // whatever ran in between.
        kernel->executedUnits = vblanks * kShortPeriodUnits;
        kernel->serviceTimers();
    }

    // The main thread, woken from its wait, runs its continuation.
    void resumeMain()
    {
        ASSERT_EQ(main->status, kThreadReady);
        kernel->ensureCurrentThread(main->context, rdram);
        // Moved out and cleared before it runs, because the continuation may wait again and store
        // a new one, which clearing afterwards would wipe.
        GuestContinuation resume = std::move(main->resumeContinuation);
        main->resumeContinuation = nullptr;
        if (resume)
            resume(main->context, main->context);
    }

    EeThread* main = nullptr;
    uint64_t vblanks = 0;
};

// A picture of one colour for queue tests.
inline MpegPicture solidPicture(uint32_t width, uint32_t height, uint8_t r, uint8_t g, uint8_t b, int64_t pts = -1,
                                int32_t repeat = 0)
{
    MpegPicture p;
    p.width = width;
    p.height = height;
    p.pts = pts;
    p.repeat = repeat;
    // Four bytes a pixel, so 16 by 16 takes 1024; the cast makes the product a size_t before it
    // can overflow 32 bits.
    p.pixels.resize(size_t(width) * height * 4);
    for (size_t i = 0; i < p.pixels.size(); i += 4) {
        p.pixels[i] = r;
        p.pixels[i + 1] = g;
        p.pixels[i + 2] = b;
        p.pixels[i + 3] = 0xFF;
    }
    return p;
}

}  // namespace mpeg_test
