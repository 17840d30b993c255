// System calls on the console's configuration words: the time-zone offset,
// and the language and display settings that the console keeps for the game.
#include "kernel/SyscallRecords.h"
#include "kernel/Syscalls.h"

#include "stubs/GuestMemory.h"
#include "stubs/StubAbi.h"

#include <algorithm>
#include <ctime>
#include <mutex>

namespace ps2_syscalls {

namespace {

using namespace guest_reg;

// osdConfigWord: bit 0, bits 1-2 (3 is never stored), bit 3, bit 4, bits
// 5-12, field H in bits 13-15 (0-2), field L in bits 16-20, the time-zone
// offset in minutes in bits 21-31.
constexpr uint32_t kWordKeptBits = 0x1F1FF9;
constexpr uint32_t kWordLowField = 0x6;
constexpr uint32_t kWordHShift = 13;
constexpr uint32_t kWordHMask = 0x7;
constexpr uint32_t kWordLShift = 16;
constexpr uint32_t kWordLMask = 0x1F;
constexpr uint32_t kWordTimeZoneShift = 21;
constexpr uint32_t kWordTimeZoneBits = 0xFFE00000u;
// Sets bits 0 and 4, field H to 1 and field L to 1. kWord2Default holds the same H and L, so the
// two words agree from the start.
constexpr uint32_t kWordDefaultFields = 0x12011;
constexpr uint32_t kWordBits0To12 = 0x1FFF;

// osdConfigWord2: byte 0 in bits 0-7, two 2-bit fields in bits 12-13 and 14-15
// (3 is never stored in the second), field H in bits 16-23, a byte in bits
// 24-31 whose low 5 bits are field L.
constexpr uint32_t kWord2KeptBits = 0x30FF;
constexpr uint32_t kWord2HighPairShift = 14;
constexpr uint32_t kWord2LowPairShift = 12;
constexpr uint32_t kWord2HShift = 16;
constexpr uint32_t kWord2LShift = 24;
constexpr uint32_t kWord2Default = 0x1010000;

// The range of the signed 11-bit field in bits 21-31.
constexpr int32_t kTimeZoneMin = -1024;
constexpr int32_t kTimeZoneMax = 1023;
constexpr uint32_t kMaxParam2Bytes = 4;

// The mutex guards all three values. Fields H and L are held in both words, so a call that sets
// them must write both. While ready is false, the words are 0 and do not yet hold the defaults.
struct OsdConfig {
    std::mutex mutex;
    uint32_t word = 0;
    uint32_t word2 = 0;
    bool ready = false;
};

// Built on first use, which C++ makes safe between threads; every call shares this one object.
OsdConfig& osdConfig()
{
    static OsdConfig config;
    return config;
}

// A 2-bit field whose value 3 the console never keeps.
uint32_t pairWithoutThree(uint32_t value)
{
    return value == 3 ? 0 : value;
}

// Field H holds 0 to 2; anything larger reads as 1.
uint32_t clampFieldH(uint32_t value)
{
    return value > 2 ? 1 : value;
}

// Breaks the same instant down as local time and as UTC, then reads both back as local time, so
// their difference is the zone's offset: 3600 seconds gives 60 minutes. Any failed conversion
// gives 0.
int32_t hostUtcOffsetMinutes()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{}, utc{};
    if (now == std::time_t(-1) || !localtime_r(&now, &local) || !gmtime_r(&now, &utc))
        return 0;
    const std::time_t localSeconds = std::mktime(&local);
    const std::time_t utcSeconds = std::mktime(&utc);
    if (localSeconds == std::time_t(-1) || utcSeconds == std::time_t(-1))
        return 0;
    const int64_t minutes = int64_t(localSeconds - utcSeconds) / 60;
    return int32_t(std::clamp<int64_t>(minutes, kTimeZoneMin, kTimeZoneMax));
}

// The defaults; the configuration mutex is held.
void makeDefaultsLocked(OsdConfig& config)
{
    if (config.ready)
        return;
    // The cast to unsigned lets the upper sign bits fall off in the shift: -300 minutes puts 0x6D4
    // in the field, and the word becomes 0xDA812011.
    config.word = (uint32_t(hostUtcOffsetMinutes()) << kWordTimeZoneShift) | kWordDefaultFields;
    config.word2 = kWord2Default;
    config.ready = true;
}

uint32_t fieldH(uint32_t word)
{
    return (word >> kWordHShift) & kWordHMask;
}

uint32_t fieldL(uint32_t word)
{
    return (word >> kWordLShift) & kWordLMask;
}

// Builds byte 1 of the Param2 calls: a first pair of 2 and a second of 1 give 0x80 | 0x10 = 0x90.
// The low 4 bits are 0, and a first pair of 3 comes out as 0.
uint8_t packedPairs(uint32_t word2)
{
    return uint8_t((pairWithoutThree((word2 >> kWord2HighPairShift) & 3) << 6) |
                   (((word2 >> kWord2LowPairShift) & 3) << 4));
}

void reportBadAddress(const char* call, uint32_t address)
{
    stub_abi::writeErrorLine(std::string("PS2 ") + call + " error: Invalid parameter address: 0x" +
                             stub_abi::hex(address));
}

// The word's host bytes; the whole word must lie in its region.
uint8_t* resolveWord(uint8_t* rdram, uint32_t address)
{
    const GuestSpan span = resolveGuestSpan(rdram, address);
    return span && span.size >= 4 ? span.data : nullptr;
}

}  // namespace

// Takes a snapshot without making the defaults, so the caller can tell from ready whether they
// exist yet.
OsdConfigWords osdConfigWords()
{
    OsdConfig& config = osdConfig();
    std::lock_guard lock(config.mutex);
    return {config.word, config.word2, config.ready};
}

// The next call that needs the defaults makes them again and reads the host's time zone anew.
void resetOsdConfig()
{
    OsdConfig& config = osdConfig();
    std::lock_guard lock(config.mutex);
    config.word = config.word2 = 0;
    config.ready = false;
}

void GetOsdConfigParam(uint8_t* rdram, R5900Context* ctx, PS2Runtime*)
{
    const uint32_t address = arg(ctx, a0);
    // Checked first, so a bad address leaves the configuration as it was, without even making the
    // defaults.
    uint8_t* target = resolveWord(rdram, address);
    if (!target) {
        reportBadAddress("GetOsdConfigParam", address);
        setResult(ctx, -1);
        return;
    }
    uint32_t word = 0;
    {
        OsdConfig& config = osdConfig();
        std::lock_guard lock(config.mutex);
        makeDefaultsLocked(config);
        // Copied out under the lock, so guest memory is written after the lock is released.
        word = config.word;
    }
    storeWord(target, 0, word);
    setResult(ctx, 0);
}

void SetOsdConfigParam(uint8_t* rdram, R5900Context* ctx, PS2Runtime*)
{
    const uint32_t address = arg(ctx, a0);
    const uint8_t* source = resolveWord(rdram, address);
    if (!source) {
        reportBadAddress("SetOsdConfigParam", address);
        setResult(ctx, -1);
        return;
    }
    const uint32_t w = loadWord(source, 0);
    const uint32_t h = clampFieldH(fieldH(w));
    OsdConfig& config = osdConfig();
    std::lock_guard lock(config.mutex);
    // Fields with barred values are cleaned one by one and the rest is kept as given: 0xE006 has 3
    // in bits 1-2 and 7 in field H, and is stored as 0x2000.
    config.word = (w & kWordKeptBits) | (pairWithoutThree((w & kWordLowField) >> 1) << 1) | (h << kWordHShift) |
                  (w & kWordTimeZoneBits);
    // Word 2 takes over H and L from the new word and keeps its other fields. No defaults are
    // needed before this, as H and L are the only fields that kWord2Default sets.
    config.word2 = (config.word2 & kWord2KeptBits) |
                   (pairWithoutThree((config.word2 >> kWord2HighPairShift) & 3) << kWord2HighPairShift) |
                   (h << kWord2HShift) | (fieldL(w) << kWord2LShift);
    config.ready = true;
    setResult(ctx, 0);
}

void GetOsdConfigParam2(uint8_t* rdram, R5900Context* ctx, PS2Runtime*)
{
    const uint32_t address = arg(ctx, a0);
    // Larger counts are cut to 4. A count of 0 writes nothing and succeeds without looking at the
    // address.
    const uint32_t count = std::min(arg(ctx, a1), kMaxParam2Bytes);
    uint8_t bytes[kMaxParam2Bytes];
    {
        OsdConfig& config = osdConfig();
        std::lock_guard lock(config.mutex);
        makeDefaultsLocked(config);
        bytes[0] = uint8_t(config.word2);
        bytes[1] = packedPairs(config.word2);
        // H and L are read from the first word, where L has 5 bits, so the upper 3 bits of word
        // 2's last byte are not returned.
        bytes[2] = uint8_t(clampFieldH(fieldH(config.word)));
        bytes[3] = uint8_t(fieldL(config.word));
    }
    for (uint32_t i = 0; i < count; ++i) {
        // Each byte is resolved by itself, so the span may cross into another region. On failure
        // the bytes before it have already been written.
        uint8_t* target = guestToHostPointer(rdram, address + i);
        if (!target) {
            reportBadAddress("GetOsdConfigParam2", address + i);
            setResult(ctx, -1);
            return;
        }
        *target = bytes[i];
    }
    setResult(ctx, 0);
}

// Copies the guest's bytes with the lock free and changes the configuration only once all are
// read, so a bad address part of the way through alters no field.
void SetOsdConfigParam2(uint8_t* rdram, R5900Context* ctx, PS2Runtime*)
{
    const uint32_t address = arg(ctx, a0);
    const uint32_t count = std::min(arg(ctx, a1), kMaxParam2Bytes);
    OsdConfig& config = osdConfig();
    {
        std::lock_guard lock(config.mutex);
        // The defaults must exist before the update, because fields the caller leaves out are
        // filled from the stored words.
        makeDefaultsLocked(config);
    }
    if (count == 0) {
        setResult(ctx, 0);
        return;
    }
    uint8_t given[kMaxParam2Bytes] = {};
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* source = guestToHostPointer(rdram, address + i);
        if (!source) {
            reportBadAddress("SetOsdConfigParam2", address + i);
            setResult(ctx, -1);
            return;
        }
        given[i] = *source;
    }
    std::lock_guard lock(config.mutex);
    const uint32_t b0 = given[0];
    // A short count changes just its leading bytes: with count 1, the pairs, H and L come from the
    // present configuration.
    const uint32_t b1 = count >= 2 ? given[1] : packedPairs(config.word2);
    const uint32_t h = clampFieldH(count >= 3 ? given[2] : fieldH(config.word));
    const uint32_t l = count >= 4 ? given[3] : fieldL(config.word);
    // Undoes packedPairs: 0xD0 gives 1 for bits 12-13, while the 3 in its top bits is stored as 0.
    // The low 4 bits of the byte are dropped.
    config.word2 = b0 | (((b1 >> 4) & 3) << kWord2LowPairShift) | (pairWithoutThree(b1 >> 6) << kWord2HighPairShift) |
                   (h << kWord2HShift) | (l << kWord2LShift);
    const uint32_t low = config.word & kWordBits0To12;
    const uint32_t lowWithoutThree = (low & ~kWordLowField) | (pairWithoutThree((low & kWordLowField) >> 1) << 1);
    // The time zone is carried over, as these four bytes have no place for it. L is cut to 5 bits
    // here but kept whole in word 2: a byte of 0xE5 is stored there as 0xE5 and here as 5.
    config.word = lowWithoutThree | (config.word & kWordTimeZoneBits) | (h << kWordHShift) |
                  ((l & kWordLMask) << kWordLShift);
    config.ready = true;
    setResult(ctx, 0);
}

}  // namespace ps2_syscalls
