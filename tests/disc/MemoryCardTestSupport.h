// A memory-card root in a scratch folder, the card calls made as the guest
// makes them, and the record sceMcSync hands back.
#pragma once

#include "DiscTestFiles.h"
#include "HostPaths.h"
#include "StubTestSupport.h"
#include "disc/MemoryCardState.h"
#include "disc/MemoryCards.h"
#include "stubs/Stubs.h"

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>

namespace card_test {

// Drives the memory-card stubs through guest registers and guest RAM, against a card root inside a
// scratch folder. A call's own return value is only expected to be 0. The outcome is fetched by a
// following sceMcSync, so the helpers that make a call end in sync(). Names, file data and the
// sync words each have a fixed guest address, so a later call overwrites what an earlier one left
// there.
inline constexpr uint32_t kNameAddress = 0x100000;
inline constexpr uint32_t kBufferAddress = 0x110000;
inline constexpr uint32_t kTableAddress = 0x120000;
inline constexpr uint32_t kSyncCommandAddress = 0x130000;
inline constexpr uint32_t kSyncResultAddress = 0x130004;

inline constexpr uint32_t kRead = 0x1, kWrite = 0x2, kAppend = 0x100, kCreate = 0x200, kTruncate = 0x400;

// answer is what sceMcSync itself returns in v0; command and result are the words it stores
// through its two pointers.
struct SyncRecord {
    int64_t answer;
    int32_t command;
    int32_t result;
};

class CardTest : public StubTest {
protected:
    void SetUp() override
    {
        StubTest::SetUp();
        // Fixes local time to UTC, so time conversions do not depend on the host's zone; tzset
        // makes the change take effect.
        setenv("TZ", "UTC", 1);
        tzset();
        HostPaths paths = getHostPaths();
        paths.memcardRoot = root();
        setHostPaths(paths);
        std::filesystem::create_directories(root());
        ps2_stubs::sceMcInit(rdram, &ctx, nullptr);
    }
    void TearDown() override { ps2_stubs::sceMcInit(rdram, &ctx, nullptr); }

    std::filesystem::path root() const { return scratch.root() / "memcards"; }

    using Call = void (*)(uint8_t*, R5900Context*, PS2Runtime*);

    // Runs a card call and answers the result it recorded.
    int32_t card(Call fn, std::initializer_list<uint32_t> args)
    {
        setArgs(args);
        fn(rdram, &ctx, nullptr);
        // Checked before sync(), whose own call replaces v0.
        EXPECT_EQ(v0(), 0);
        return sync().result;
    }
    // Port, 0 and the name's address take a0 to a2, so rest may hold at most three values.
    // open("A", kWrite | kCreate) puts 0x202 in a3.
    int32_t withName(Call fn, int port, const std::string& name, std::initializer_list<uint32_t> rest = {})
    {
        putString(kNameAddress, name);
        std::vector<uint32_t> args = {uint32_t(port), 0, kNameAddress};
        args.insert(args.end(), rest.begin(), rest.end());
        setArgs({});
        for (size_t i = 0; i < args.size(); ++i) {
            static constexpr int kRegisters[6] = {guest_reg::a0, guest_reg::a1, guest_reg::a2,
                                                  guest_reg::a3, guest_reg::t0, guest_reg::t1};
            // The cast sign-extends into the 64-bit register: 0xFFFFFFFF arrives as -1.
            ctx.gpr[kRegisters[i]].s64[0] = int32_t(args[i]);
        }
        fn(rdram, &ctx, nullptr);
        EXPECT_EQ(v0(), 0);
        return sync().result;
    }
    int32_t open(const std::string& name, uint32_t flags, int port = 0)
    {
        return withName(ps2_stubs::sceMcOpen, port, name, {flags});
    }
    int32_t write(int32_t fd, const std::string& bytes)
    {
        // More than 0x10000 bytes would run on into kTableAddress.
        std::memcpy(rdram + kBufferAddress, bytes.data(), bytes.size());
        return card(ps2_stubs::sceMcWrite, {uint32_t(fd), kBufferAddress, uint32_t(bytes.size())});
    }
    std::string read(int32_t fd, uint32_t size)
    {
        const int32_t n = card(ps2_stubs::sceMcRead, {uint32_t(fd), kBufferAddress, size});
        // A failure becomes text, such as "<-4>" for -4, so a string comparison shows the code; a
        // short read gives a shorter string.
        return n < 0 ? "<" + std::to_string(n) + ">" : std::string(reinterpret_cast<char*>(rdram + kBufferAddress), size_t(n));
    }
    int32_t close(int32_t fd) { return card(ps2_stubs::sceMcClose, {uint32_t(fd)}); }

    SyncRecord sync()
    {
        setArgs({0, kSyncCommandAddress, kSyncResultAddress});
        // A word the call leaves unwritten reads back as 0xDEAD, not as the previous call's value.
        putWord(kSyncCommandAddress, 0xDEAD);
        putWord(kSyncResultAddress, 0xDEAD);
        ps2_stubs::sceMcSync(rdram, &ctx, nullptr);
        SyncRecord record{v0(), 0, 0};
        std::memcpy(&record.command, rdram + kSyncCommandAddress, 4);
        std::memcpy(&record.result, rdram + kSyncResultAddress, 4);
        return record;
    }

    // A file that can't be opened gives an empty string, just as an empty file does.
    static std::string contents(const std::filesystem::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    void put(const std::filesystem::path& relative, const std::string& text) const
    {
        const std::filesystem::path path = root() / relative;
        std::filesystem::create_directories(path.parent_path());
        // The temporary stream closes at the end of this statement, so the text is written out
        // before a card call looks for it.
        std::ofstream(path, std::ios::binary) << text;
    }

    disc_test::ScratchFolder scratch;
};

}  // namespace card_test
