/*
 * Renders the guest's printf-style formats into host strings. One parser walks the format and
 * pulls arguments through a common interface, backed either by the guest's registers and stack or
 * by a va_list in guest memory. Each parsed directive is rebuilt as a host format and given to
 * snprintf with a value of matching host type; pointers are rendered by hand. Arguments are
 * consumed strictly in directive order, so a directive that takes the wrong number of slots shifts
 * those after it.
 */
#include "GuestFormat.h"

#include "GuestMemory.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>

namespace {

// The limit handed to readGuestStringArg for the text of a %s argument.
constexpr size_t kStringArgumentLimit = 512;
// Slots 0 to 7 are the registers a0 to t3; slot 8 is the first word on the stack.
constexpr uint32_t kFirstStackSlot = 8;
constexpr uint32_t kStackArgumentOffset = 16;
constexpr int kPointerDigits = 16;

// Where a directive's arguments come from.
class ArgumentSource {
public:
    virtual ~ArgumentSource() = default;
    // Both calls consume what they return, so they must be made once per argument and in the
    // format's order.
    virtual uint32_t next32() = 0;
    virtual uint64_t next64() = 0;
};

// Works on the caller's cursor by reference, so the caller's index has moved past the consumed
// slots afterwards.
class RegisterArguments final : public ArgumentSource {
public:
    explicit RegisterArguments(FormatArgCursor& cursor) : cursor_(cursor) {}

    uint32_t next32() override { return fetchPrintArgument(cursor_, cursor_.index++); }

    // A 64-bit value sits in an even pair of slots, low half first.
    uint64_t next64() override
    {
        // Rounds up to an even slot, skipping one if needed: from index 3 the value is read from
        // slots 4 and 5 and the index becomes 6.
        cursor_.index = (cursor_.index + 1) & ~1u;
        const uint64_t low = fetchPrintArgument(cursor_, cursor_.index);
        const uint64_t high = fetchPrintArgument(cursor_, cursor_.index + 1);
        cursor_.index += 2;
        return low | (high << 32);
    }

private:
    FormatArgCursor& cursor_;
};

// Walks a private copy of the address; the guest's own va_list pointer is not advanced.
class VaListArguments final : public ArgumentSource {
public:
    VaListArguments(uint8_t* rdram, PS2Runtime* runtime, uint32_t address)
        : rdram_(rdram), runtime_(runtime), address_(address)
    {
    }

    uint32_t next32() override
    {
        uint32_t word = 0;
        readGuestWord(rdram_, runtime_, address_, word);
        address_ += 4;
        return word;
    }

    // 64-bit values are 8-byte aligned in the va_list.
    uint64_t next64() override
    {
        // From 0x1004 the value is read at 0x1008, and the next argument is at 0x1010.
        address_ = (address_ + 7) & ~7u;
        uint32_t low = 0, high = 0;
        readGuestWord(rdram_, runtime_, address_, low);
        readGuestWord(rdram_, runtime_, address_ + 4, high);
        address_ += 8;
        return uint64_t(low) | (uint64_t(high) << 32);
    }

private:
    uint8_t* rdram_;
    PS2Runtime* runtime_;
    uint32_t address_;
};

// T must be the type the host format expects, since snprintf cannot check it. An empty result
// means snprintf failed, and callers then fall back to a simpler form.
template <typename T>
std::optional<std::string> renderHost(const std::string& spec, T value)
{
    // Most conversions are short: one call into a local buffer does.
    char local[128];
    const int length = std::snprintf(local, sizeof(local), spec.c_str(), value);
    if (length < 0)
        return std::nullopt;
    // The length leaves out the terminator: 127 characters fit the local buffer, while 128 need
    // the second call. Building the string from the length also keeps a zero byte printed by %c.
    if (size_t(length) < sizeof(local))
        return std::string(local, size_t(length));
    std::vector<char> buffer(size_t(length) + 1);
    if (std::snprintf(buffer.data(), buffer.size(), spec.c_str(), value) < 0)
        return std::nullopt;
    return std::string(buffer.data(), size_t(length));
}

// The fallback without flags, width or precision. Text beyond 63 characters is cut.
template <typename T>
std::string plain(const char* form, T value)
{
    char text[64];
    std::snprintf(text, sizeof(text), form, value);
    return text;
}

// The console's C library prints a pointer as sixteen upper-case digits; the
// host's differs, so it is done here.
std::string renderPointer(const ConversionSpec& spec, uint32_t value)
{
    // The 32-bit address is extended with zeros: 0x100000 prints as 0000000000100000. Precision
    // and flags other than '-' have no effect.
    char digits[kPointerDigits + 1];
    std::snprintf(digits, sizeof(digits), "%016llX", static_cast<unsigned long long>(value));
    std::string text = digits;
    if (!spec.widthGiven)
        return text;
    // A negative width, which can come from '*', means left alignment in its absolute value. Width
    // 20 adds four spaces, on the right if left-aligned and otherwise in front.
    const bool left = spec.width < 0 || spec.flags.find('-') != std::string::npos;
    const size_t width = size_t(spec.width < 0 ? -int64_t(spec.width) : spec.width);
    if (text.size() < width)
        text.insert(left ? text.end() : text.begin(), width - text.size(), ' ');
    return text;
}

bool isFlag(char c)
{
    return c == '-' || c == '+' || c == ' ' || c == '#' || c == '0';
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Widths and precisions come from guest formats and arguments; unbounded,
// one directive could make the host build a string of gigabytes. No console
// output line comes near this.
constexpr int kMaxFieldLength = 4096;

// Negative values keep their sign, as it stands for left alignment: -2147483648 from a '*' becomes
// -4096.
int boundedField(int value)
{
    return std::clamp(value, -kMaxFieldLength, kMaxFieldLength);
}

// Leaves i on the first character that is not a digit. The sum is held at INT_MAX in 64 bits, so a
// long run of digits cannot overflow; no digits give 0, which makes "%.f" a precision of 0.
int readNumber(const std::string& format, size_t& i)
{
    int64_t value = 0;
    while (i < format.size() && isDigit(format[i])) {
        value = std::min<int64_t>(value * 10 + (format[i] - '0'), INT_MAX);
        ++i;
    }
    return int(value);
}

// Takes the value from args and appends the rendered text. The value is fetched before rendering,
// so the fallbacks use the same one and consume nothing more.
void renderConversion(std::string& out, const ConversionSpec& spec, char conversion, ArgumentSource& args,
                      uint8_t* rdram, PS2Runtime* runtime, const std::string& directive)
{
    const bool wide = spec.length == FormatLength::Wide64;
    switch (conversion) {
    case 'd':
    case 'i': {
        // A 32-bit value is sign-extended so that one "ll" host format serves both sizes. The word
        // 0xFFFFFFFF prints as -1 here, but as 4294967295 with %u, which extends with zeros.
        const int64_t value = wide ? int64_t(args.next64()) : int64_t(int32_t(args.next32()));
        const auto text = renderHost(buildConversionSpec(spec, conversion, "ll"), static_cast<long long>(value));
        out += text ? *text : plain("%lld", static_cast<long long>(value));
        return;
    }
    case 'o':
    case 'u':
    case 'x':
    case 'X': {
        const uint64_t value = wide ? args.next64() : uint64_t(args.next32());
        const auto text =
            renderHost(buildConversionSpec(spec, conversion, "ll"), static_cast<unsigned long long>(value));
        if (text) {
            out += *text;
            return;
        }
        const char* form = conversion == 'o' ? "%llo" : conversion == 'x' ? "%llx" : conversion == 'X' ? "%llX" : "%llu";
        out += plain(form, static_cast<unsigned long long>(value));
        return;
    }
    case 'a':
    case 'A':
    case 'e':
    case 'E':
    case 'f':
    case 'F':
    case 'g':
    case 'G': {
        // Floating-point arguments take 64 bits whatever the length modifier, including the
        // alignment next64 applies.
        const uint64_t bits = args.next64();
        double value;
        std::memcpy(&value, &bits, sizeof(value));
        // The console's "L" values are doubles. The host's long double is
        // wider, and "%La" would print other hexadecimal digits than "%a", so
        // "L" is rendered without the modifier.
        const auto text = renderHost(buildConversionSpec(spec, conversion, ""), value);
        out += text ? *text : plain("%f", value);
        return;
    }
    case 'c': {
        // Just the low byte counts, as C converts the argument to unsigned char.
        const int value = uint8_t(args.next32());
        const auto text = renderHost(buildConversionSpec(spec, conversion, ""), value);
        out += text ? *text : std::string(1, char(value));
        return;
    }
    case 's': {
        const uint32_t address = args.next32();
        // A null pointer prints as text and still obeys the precision: "%.3s" gives "(nu".
        const std::string value =
            address == 0 ? std::string("(null)") : readGuestStringArg(rdram, runtime, address, kStringArgumentLimit);
        const auto text = renderHost(buildConversionSpec(spec, conversion, ""), value.c_str());
        out += text ? *text : value;
        return;
    }
    case 'p':
        out += renderPointer(spec, args.next32());
        return;
    // The argument is consumed all the same, so later directives find theirs.
    case 'n':
        // The guest's count is not stored: guest memory stays untouched.
        args.next32();
        return;
    // An unknown conversion is copied as written and takes no value, though a '*' before it has
    // already consumed one.
    default:
        out += directive;
        return;
    }
}

// Alternates between literal runs, copied whole up to the next '%', and directives parsed as
// flags, width, precision, length and conversion.
std::string formatWith(const std::string& format, ArgumentSource& args, uint8_t* rdram, PS2Runtime* runtime)
{
    std::string out;
    const size_t n = format.size();
    size_t i = 0;
    while (i < n) {
        const char c = format[i];
        if (c != '%') {
            const size_t next = format.find('%', i);
            const size_t end = next == std::string::npos ? n : next;
            out.append(format, i, end - i);
            i = end;
            continue;
        }
        const size_t start = i++;
        // Only an adjacent pair prints one '%'. "%5%" goes through the parser and comes out as
        // typed.
        if (i < n && format[i] == '%') {
            out += '%';
            ++i;
            continue;
        }
        ConversionSpec spec;
        while (i < n && isFlag(format[i]))
            spec.flags += format[i++];
        // The width's '*' is fetched before the precision's, and both before the value, as C
        // orders them.
        if (i < n && format[i] == '*') {
            spec.widthGiven = true;
            spec.width = boundedField(int32_t(args.next32()));
            ++i;
        } else if (i < n && isDigit(format[i])) {
            spec.widthGiven = true;
            spec.width = boundedField(readNumber(format, i));
        }
        if (i < n && format[i] == '.') {
            spec.precisionGiven = true;
            ++i;
            if (i < n && format[i] == '*') {
                // C: a negative precision argument is taken as if there were none.
                const int32_t precision = int32_t(args.next32());
                spec.precisionGiven = precision >= 0;
                spec.precision = precision < 0 ? 0 : boundedField(precision);
                ++i;
            } else {
                spec.precision = boundedField(readNumber(format, i));
            }
        }
        if (i < n) {
            // Only "ll" and "j" make an integer 64 bits wide; a single "l", "z" and "t" stay at
            // 32. "h" and "hh" are skipped without narrowing, so "%hd" of 0x12345 prints 74565.
            switch (format[i]) {
            case 'h':
                ++i;
                if (i < n && format[i] == 'h')
                    ++i;
                break;
            case 'l':
                ++i;
                if (i < n && format[i] == 'l') {
                    spec.length = FormatLength::Wide64;
                    ++i;
                }
                break;
            case 'j':
                spec.length = FormatLength::Wide64;
                ++i;
                break;
            case 'z':
            case 't':
                ++i;
                break;
            case 'L':
                spec.length = FormatLength::LongDouble;
                ++i;
                break;
            default:
                break;
            }
        }
        if (i >= n) {
            // A directive cut short by the end of the format is kept as typed.
            out.append(format, start, std::string::npos);
            break;
        }
        const char conversion = format[i++];
        // The directive's own text goes along for the case of an unknown conversion.
        renderConversion(out, spec, conversion, args, rdram, runtime, format.substr(start, i - start));
    }
    return out;
}

}  // namespace

// firstSlot skips the named arguments: when the format is in a0, the variable ones start at slot
// 1.
FormatArgCursor FormatArgCursor::forCall(uint8_t* rdram, const R5900Context* ctx, PS2Runtime* runtime,
                                         uint32_t firstSlot)
{
    return {rdram, ctx, runtime, ctx->gpr[guest_reg::sp].u32[0] + kStackArgumentOffset, firstSlot};
}

// Reads a slot without moving the cursor. Registers give their low 32 bits; slot 9 is the second
// stack word, at sp + 20.
uint32_t fetchPrintArgument(const FormatArgCursor& cursor, uint32_t slot)
{
    static constexpr int kRegisters[kFirstStackSlot] = {guest_reg::a0, guest_reg::a1, guest_reg::a2, guest_reg::a3,
                                                        guest_reg::t0, guest_reg::t1, guest_reg::t2, guest_reg::t3};
    if (slot < kFirstStackSlot)
        return cursor.ctx->gpr[kRegisters[slot]].u32[0];
    uint32_t word = 0;
    readGuestWord(cursor.rdram, cursor.runtime, cursor.stackBase + 4 * (slot - kFirstStackSlot), word);
    return word;
}

// Puts the parts in the order printf requires. Width -8 with conversion 'd' and length "ll"
// becomes "%-8lld".
std::string buildConversionSpec(const ConversionSpec& spec, char conversion, const char* lengthText)
{
    std::string text = "%";
    // The sign of the width turns into a '-' flag, unless the format already has one.
    if (spec.widthGiven && spec.width < 0 && spec.flags.find('-') == std::string::npos)
        text += '-';
    text += spec.flags;
    if (spec.widthGiven)
        text += std::to_string(spec.width < 0 ? -int64_t(spec.width) : int64_t(spec.width));
    if (spec.precisionGiven)
        text += "." + std::to_string(spec.precision < 0 ? 0 : spec.precision);
    if (lengthText)
        text += lengthText;
    text += conversion;
    return text;
}

// The cursor is left after the last consumed argument, so the caller can go on from there; an
// empty format does not move it.
std::string formatGuestArgs(const std::string& format, FormatArgCursor& cursor, uint8_t* rdram, PS2Runtime* runtime)
{
    if (format.empty())
        return {};
    RegisterArguments args(cursor);
    return formatWith(format, args, rdram, runtime);
}

// For a single call: the cursor is local, so its final position is dropped.
std::string formatGuestCall(const std::string& format, uint8_t* rdram, const R5900Context* ctx, PS2Runtime* runtime,
                            uint32_t firstSlot)
{
    FormatArgCursor cursor = FormatArgCursor::forCall(rdram, ctx, runtime, firstSlot);
    return formatGuestArgs(format, cursor, rdram, runtime);
}

// vaList is the guest address of the next argument itself, not of a variable holding that address.
std::string formatGuestVarargs(uint8_t* rdram, PS2Runtime* runtime, const std::string& format, uint32_t vaList)
{
    VaListArguments args(rdram, runtime, vaList);
    return formatWith(format, args, rdram, runtime);
}
