// sceSdRemote answers the few commands the game needs; the sound itself is
// made by the game layer's sound driver and the IOP services.
#include "SoundRemote.h"

#include "GuestMemory.h"
#include "StubAbi.h"
#include "Stubs.h"

#include <cstring>
#include <mutex>

namespace {

using stub_abi::argument;
using stub_abi::setResult;

// Tested for one-shot commands alone: with it set they answer 0, otherwise their third value.
constexpr uint32_t kModeNoResult = 0x8;
constexpr uint32_t kModeHalfFlag = 0x10;
constexpr uint32_t kModeKindMask = 3;
constexpr uint32_t kModeKindStop = 2;
constexpr uint32_t kAddressMask = 0xFFFFFF;
constexpr uint32_t kHalfBufferBit = 0x1000000;
constexpr uint32_t kPositionStep = 1024;

// position is an offset from address. A cleared record is the idle state: its size of 0 stops the
// advance in the status command.
struct SdStreamRecord {
    uint32_t address = 0;
    uint32_t size = 0;
    uint32_t position = 0;
    bool active = false;
    bool halfFlag = false;
};

std::mutex soundMutex;
SdStreamRecord channels[2];

// Position as an address, with bit 24 marking the second half when halfFlag is set. Address
// 0x100000, size 0x2000 and position 0x1400 give 0x1101400. The 24-bit mask comes first so that
// the sum cannot carry into the flag.
uint32_t queryResult(const SdStreamRecord& record)
{
    uint32_t result = (record.position + record.address) & kAddressMask;
    if (record.halfFlag && record.size >= 2 && record.position >= record.size / 2)
        result |= kHalfBufferBit;
    return result;
}

// A stack argument, read from RAM under the 26-bit mask; a word that would
// cross the end of RAM is read byte by byte, wrapping as the mask does.
uint32_t stackArgument(const uint8_t* rdram, uint32_t sp, uint32_t offset)
{
    if (!rdram)
        return 0;
    const uint32_t at = (sp + offset) & guest_memory::kRamMask;
    uint32_t word = 0;
    if (at <= kGuestRamBytes - 4) {
        std::memcpy(&word, rdram + at, 4);
        return word;
    }
    for (uint32_t i = 0; i < 4; ++i)
        word |= uint32_t(rdram[(at + i) & guest_memory::kRamMask]) << (8 * i);
    return word;
}

// A zero register counts as not given, and the stack word at $sp + stackOffset is used instead.
uint32_t valueArgument(uint8_t* rdram, const R5900Context* ctx, unsigned slot, uint32_t stackOffset)
{
    const uint32_t value = argument(ctx, slot);
    return value != 0 ? value : stackArgument(rdram, ctx->gpr[guest_reg::sp].u32[0], stackOffset);
}

}  // namespace

void resetSdRemoteState()
{
    std::lock_guard lock(soundMutex);
    channels[0] = {};
    channels[1] = {};
}

namespace ps2_stubs {

void sceSdRemoteInit(uint8_t*, R5900Context* ctx, PS2Runtime*)
{
    resetSdRemoteState();
    setResult(ctx, 0);
}

void sceSdRemote(uint8_t* rdram, R5900Context* ctx, PS2Runtime*)
{
    const uint32_t command = argument(ctx, 1);
    // The low bit alone picks the record, so the index stays within the two channels.
    const uint32_t channel = argument(ctx, 2) & 1;
    const uint32_t mode = argument(ctx, 3);
    const uint32_t value1 = valueArgument(rdram, ctx, 4, 16);
    const uint32_t value2 = valueArgument(rdram, ctx, 5, 20);
    const uint32_t value3 = valueArgument(rdram, ctx, 6, 24);

    std::lock_guard lock(soundMutex);
    SdStreamRecord& record = channels[channel];
    uint32_t result = 0;
    switch (command) {
    case kSdRemoteOneShot:
        result = (mode & kModeNoResult) ? 0 : value3;
        break;
    case kSdRemoteStream:
        if ((mode & kModeKindMask) == kModeKindStop) {
            // The answer has to be taken before the record is cleared, or a stop would report 0.
            result = queryResult(record);
            record = {};
        } else if (value1 == 0 || value2 == 0) {
            result = uint32_t(-1);
        } else {
            record.address = value1 & kAddressMask;
            record.size = value2;
            // value3 is the starting address, with 0 meaning the buffer's start. For value1
            // 0x200000, value3 0x200800 and size 0x1000 the position is 0x800; an offset at or
            // past size falls back to 0.
            record.position = ((value3 != 0 ? value3 : value1) - value1) & kAddressMask;
            if (record.position >= record.size)
                record.position = 0;
            record.halfFlag = (mode & kModeHalfFlag) != 0;
            record.active = true;
            result = 0;
        }
        break;
    case kSdRemoteOneShotStatus:
        result = 1;
        break;
    case kSdRemoteStreamStatus:
        // With size 4096 the answers step through 1024, 2048, 3072 and 0. The size test also keeps
        // the remainder from dividing by zero.
        if (record.active && record.size != 0)
            record.position = (record.position + kPositionStep) % record.size;
        result = queryResult(record);
        break;
    default:
        break;
    }
    setResult(ctx, int32_t(result));
}

}  // namespace ps2_stubs
