// A runtime whose function table covers the game's whole code range, with a
// stand-in for the game's function at each address the game layer hooks: each
// stand-in notes its address and returns to $ra. Hooks are called through
// the table the way generated code calls them.
#pragma once

#include "GameAddresses.h"
#include "PS2Runtime.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace game_test {

inline constexpr std::uint32_t kTableBase = 0x100000, kTableEnd = 0x3D9010;
// The return address of the test's calls.
inline constexpr std::uint32_t kCaller = 0x180000;
inline constexpr std::uint32_t kSoundRemote = 0x2F6920;

// The game functions that ran, in order.
inline std::vector<std::uint32_t> gameCalls;

template <std::uint32_t Entry>
void gameFunction(std::uint8_t*, R5900Context* ctx, PS2Runtime*)
{
    gameCalls.push_back(Entry);
    ctx->pc = ctx->gpr[31].u32[0];
}

// Sets an environment variable (null: unsets it) for a scope, then puts
// back what was there.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name(name)
    {
        if (const char* old = std::getenv(name))
            previous = old, hadValue = true;
        set(value);
    }
    ~ScopedEnv() { set(hadValue ? previous.c_str() : nullptr); }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    void set(const char* value)
    {
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    const char* name;
    std::string previous;
    bool hadValue = false;
};

class GameTable : public ::testing::Test {
protected:
    void SetUp() override
    {
        gameCalls.clear();
        table.assign((kTableEnd - kTableBase) / 4, nullptr);
        place<lyr::kGameAddresses.synthPoll>();
        place<lyr::kGameAddresses.screenChange>();
        place<kSoundRemote>();
        place<lyr::kVenueDrawEntry>();
        place<lyr::kScreenDrawEntry>();
        place<lyr::kLateReadEntry>();
        runtime = std::make_unique<PS2Runtime>(GuestModuleDescriptor{
            table.data(), kTableBase, kTableEnd, std::uint32_t(table.size()), "game"});
        ASSERT_TRUE(runtime->memory.initialize());
        ASSERT_TRUE(runtime->syncCoreSubsystems());
        rdram = runtime->memory.rdram;
    }

    template <std::uint32_t Entry>
    void place()
    {
        table[(Entry - kTableBase) / 4] = &gameFunction<Entry>;
    }

    // Calls what the table holds at an entry with $a0, $a1, ... and $ra;
    // answers the pc it left.
    std::uint32_t call(std::uint32_t entry, std::initializer_list<std::uint32_t> args, std::uint32_t ra = kCaller)
    {
        R5900Context& ctx = runtime->context;
        int reg = 4;
        for (std::uint32_t value : args)
            ctx.gpr[reg++].u64[0] = std::uint64_t(std::int64_t(std::int32_t(value)));
        ctx.gpr[31].u64[0] = ra;
        ctx.pc = entry;
        runtime->lookupFunction(entry)(rdram, &ctx, runtime.get());
        return ctx.pc;
    }
    std::int64_t v0() const { return std::int64_t(runtime->context.gpr[2].u64[0]); }

    void putWord(std::uint32_t address, std::uint32_t value) { std::memcpy(rdram + address, &value, 4); }
    void putText(std::uint32_t address, const char* text) { std::memcpy(rdram + address, text, std::strlen(text) + 1); }

    std::vector<GuestFunction> table;
    std::unique_ptr<PS2Runtime> runtime;
    std::uint8_t* rdram = nullptr;
};

}  // namespace game_test
