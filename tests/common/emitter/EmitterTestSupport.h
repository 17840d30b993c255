// Shared fixture of the emitter tests: emits into a buffer and returns the
// bytes, with the VEX choice and far base reset around every test, and a
// recorder of assertion reports that answers Ignore.
#pragma once

#include "Assertions.h"
#include "emitter/x86Emitter.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace emitter_test {

using Bytes = std::vector<uint8_t>;
using Emission = std::function<void()>;

inline std::string Hex(const Bytes& bytes)
{
    std::string text;
    char digits[4];
    for (uint8_t b : bytes) {
        std::snprintf(digits, sizeof(digits), "%s%02X", text.empty() ? "" : " ", b);
        text += digits;
    }
    return text;
}

inline std::vector<std::string>& Reports()
{
    static std::vector<std::string> reports;
    return reports;
}

inline AssertionChoice RecordAndIgnore(const char* dialogText)
{
    Reports().emplace_back(dialogText);
    return AssertionChoice::Ignore;
}

// Static, so that static data lies within RIP-relative reach.
alignas(64) inline uint8_t g_emitBuffer[1 << 16];

class EmitterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        x86Emitter::xEmitUseVex = 0;
        x86Emitter::xSetFarBase(nullptr);
        Reports().clear();
        SetAssertionPrompt(RecordAndIgnore);
    }
    void TearDown() override
    {
        x86Emitter::xEmitUseVex = 0;
        x86Emitter::xSetFarBase(nullptr);
        SetAssertionPrompt(nullptr);
    }

    static Bytes Emit(const Emission& emission, uint8_t* at = g_emitBuffer)
    {
        x86Emitter::xSetPtr(at);
        emission();
        return Bytes(at, x86Emitter::xGetPtr());
    }
};

// One row of a byte table.
struct ByteCase {
    const char* name;
    Emission emission;
    Bytes expected;
};

inline void ExpectBytes(const std::vector<ByteCase>& cases, uint8_t* at = g_emitBuffer)
{
    for (const ByteCase& c : cases) {
        x86Emitter::xSetPtr(at);
        c.emission();
        EXPECT_EQ(Hex(Bytes(at, x86Emitter::xGetPtr())), Hex(c.expected)) << c.name;
    }
}

} // namespace emitter_test

namespace emitter_test {

// Little-endian bytes of a 32-bit displacement from end to target.
inline Bytes Rel32(const void* target, const uint8_t* end)
{
    const int64_t d = reinterpret_cast<intptr_t>(target) - reinterpret_cast<intptr_t>(end);
    const uint32_t v = static_cast<uint32_t>(d);
    return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
            static_cast<uint8_t>(v >> 24)};
}

inline Bytes Concat(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A page mapped away from the program image: beyond 32-bit reach of its
// static data, for the encodings that only apply there.
uint8_t* FarCodePage();

} // namespace emitter_test
