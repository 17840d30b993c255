// A small generated module of our own (a function table over a few guest pcs)
// and a runtime bound to it, shared by the runtime core tests.
#pragma once

#include "PS2Runtime.h"

#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <memory>
#include <string>

namespace lyr_test {

inline constexpr uint32_t kModuleBase = 0x100000;
inline constexpr uint32_t kModuleEntries = 64;
inline constexpr uint32_t kModuleEnd = kModuleBase + 4 * kModuleEntries;

struct TestModule {
    std::array<GuestFunction, kModuleEntries> table{};
    GuestModuleDescriptor descriptor() { return {table.data(), kModuleBase, kModuleEnd, kModuleEntries, "test"}; }
};

// A runtime with guest memory set up through syncCoreSubsystems but no window.
class RuntimeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        runtime = std::make_unique<PS2Runtime>(module.descriptor());
        ASSERT_TRUE(runtime->memory.initialize());
        ASSERT_TRUE(runtime->syncCoreSubsystems());
        ctx = &runtime->context;
        rdram = runtime->memory.rdram;
    }

    void setFunction(uint32_t pc, GuestFunction fn) { ASSERT_TRUE(runtime->replaceFunction(pc, fn)); }

    TestModule module;
    std::unique_ptr<PS2Runtime> runtime;
    R5900Context* ctx = nullptr;
    uint8_t* rdram = nullptr;
};

inline uint64_t reg(const R5900Context* ctx, int r)
{
    return ctx->gpr[r].u64[0];
}

// How often a message appears in captured output.
inline size_t occurrences(const std::string& text, const std::string& what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

}  // namespace lyr_test
