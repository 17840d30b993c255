// Rendering of the guest's printf-family format strings. Arguments come from
// the caller's registers and stack (register form) or from a guest va_list;
// each conversion is rendered by the host C library from a rebuilt host
// directive, so widths, signs and digits match the C library.
#pragma once

#include "R5900Context.h"

#include <cstdint>
#include <string>

class PS2Runtime;

// The register form's argument cursor: slots 0-7 are $a0-$a3 and $t0-$t3, slot
// 8 on are the words from the caller's $sp + 16.
struct FormatArgCursor {
    uint8_t* rdram = nullptr;
    const R5900Context* ctx = nullptr;
    PS2Runtime* runtime = nullptr;
    uint32_t stackBase = 0;
    uint32_t index = 0;

    // A cursor whose first variable argument is slot `firstSlot` (the number of
    // fixed arguments, the format included).
    static FormatArgCursor forCall(uint8_t* rdram, const R5900Context* ctx, PS2Runtime* runtime, uint32_t firstSlot);
};

enum class FormatLength { None, Wide64, LongDouble };

// One "%" directive as typed.
struct ConversionSpec {
    std::string flags;
    bool widthGiven = false;
    int width = 0;
    bool precisionGiven = false;
    int precision = 0;
    FormatLength length = FormatLength::None;
};

// How much of a printf-like call's format is read, and of its text printed.
inline constexpr size_t kGuestFormatLimit = 1024;
inline constexpr size_t kGuestPrintLimit = 2048;

// Format text read from guest memory, rendered with register-form arguments.
std::string formatGuestArgs(const std::string& format, FormatArgCursor& cursor, uint8_t* rdram, PS2Runtime* runtime);
// The same with the arguments of the call in ctx from slot `firstSlot` on.
std::string formatGuestCall(const std::string& format, uint8_t* rdram, const R5900Context* ctx, PS2Runtime* runtime,
                            uint32_t firstSlot);
// The same with arguments from the guest va_list at vaList.
std::string formatGuestVarargs(uint8_t* rdram, PS2Runtime* runtime, const std::string& format, uint32_t vaList);
// The host form of a directive: "%", flags, width, precision, length, conversion.
std::string buildConversionSpec(const ConversionSpec& spec, char conversion, const char* lengthText);
// Register-form slot reader; 0 for a stack word that cannot be read.
uint32_t fetchPrintArgument(const FormatArgCursor& cursor, uint32_t slot);
