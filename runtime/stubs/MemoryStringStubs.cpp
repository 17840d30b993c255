// The C library's memory and string functions, run by the host on guest memory.
// Block functions work in one host call per region crossed; the string
// functions work in place but never past the end of their region.
#include "GuestMemory.h"
#include "StubAbi.h"
#include "Stubs.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <vector>

namespace ps2_stubs {

namespace {

using stub_abi::argument;
using stub_abi::hex;
using stub_abi::returnFirstArgument;
using stub_abi::setResult;
using stub_abi::writeErrorLine;

std::string flag(const GuestSpan& span)
{
    return span ? "1" : "0";
}

// "<name> error: Invalid address provided. <first>: 0x.. (host ptr valid: f), <second>: 0x.. (...)"
void reportInvalidPair(const char* name, const char* first, uint32_t a, const GuestSpan& spanA, const char* second,
                       uint32_t b, const GuestSpan& spanB)
{
    writeErrorLine(std::string(name) + " error: Invalid address provided. " + first + ": 0x" + hex(a) +
                   " (host ptr valid: " + flag(spanA) + "), " + second + ": 0x" + hex(b) +
                   " (host ptr valid: " + flag(spanB) + ")");
}

void reportInvalidSingle(const char* name, uint32_t a)
{
    writeErrorLine(std::string(name) + " error: Invalid address provided: 0x" + hex(a));
}

// A string operation that would have run past the end of RAM or the scratchpad
// was bounded at that end.
void reportBounded(const char* name, uint32_t address)
{
    writeErrorLine(std::string(name) + " warning: string bounded at the end of guest memory region at 0x" +
                   hex(address));
}

// A copy cut short by the end of the destination's region is reported there,
// one whose source ran into the end of its region without a terminator there.
void reportCutCopy(const char* name, uint32_t dstAddress, uint32_t srcAddress, bool cutAtDestination,
                   bool srcTerminated)
{
    if (cutAtDestination)
        reportBounded(name, dstAddress);
    else if (!srcTerminated)
        reportBounded(name, srcAddress);
}

// No count: the string runs to its terminator.
constexpr uint32_t kNoCount = UINT32_MAX;

// Length of the string in its region, at most `limit`; `terminated` is false
// only when the region ends before both the terminator and the limit.
uint32_t boundedLength(const GuestSpan& span, uint32_t limit, bool& terminated)
{
    const uint32_t scan = std::min(limit, span.size);
    const void* end = std::memchr(span.data, 0, scan);
    terminated = end != nullptr || limit <= span.size;
    return end ? uint32_t(static_cast<const uint8_t*>(end) - span.data) : scan;
}

// strcmp over two regions, whose ends act as terminators.
int compareBounded(const GuestSpan& a, const GuestSpan& b, uint32_t limit)
{
    for (uint32_t i = 0; i < limit; ++i) {
        const int ca = i < a.size ? a.data[i] : 0;
        const int cb = i < b.size ? b.data[i] : 0;
        if (ca != cb)
            return ca - cb;
        if (ca == 0)
            return 0;
    }
    return 0;
}

// Appends at most `count` bytes of src to the string at dst, always leaving a
// terminator inside dst's region.
void appendBounded(const char* name, uint32_t dstAddress, const GuestSpan& dst, uint32_t srcAddress,
                   const GuestSpan& src, uint32_t count)
{
    bool dstTerminated = false;
    const uint32_t dstLength = boundedLength(dst, kNoCount, dstTerminated);
    bool srcTerminated = false;
    const uint32_t srcLength = boundedLength(src, count, srcTerminated);
    if (!dstTerminated) {
        reportBounded(name, dstAddress);
        return;
    }
    const uint32_t room = dst.size - dstLength - 1;
    const uint32_t copied = std::min(srcLength, room);
    std::memmove(dst.data + dstLength, src.data, copied);
    dst.data[dstLength + copied] = 0;
    reportCutCopy(name, dstAddress, srcAddress, copied < srcLength, srcTerminated);
}

void findResult(uint8_t* rdram, R5900Context* ctx, const void* match)
{
    setResult(ctx, match ? int64_t(hostPtrToPs2Addr(rdram, match)) : 0);
}

// strchr and strrchr: search the string at $a0, bounded by its region, for the
// byte in $a1 with the given host search.
template <typename Search>
void findCharacter(const char* name, uint8_t* rdram, R5900Context* ctx, Search search)
{
    const uint32_t address = argument(ctx, 0);
    const GuestSpan span = resolveGuestSpan(rdram, address);
    if (!span) {
        reportInvalidSingle(name, address);
        setResult(ctx, 0);
        return;
    }
    const uint8_t wanted = uint8_t(argument(ctx, 1));
    bool terminated = false;
    const uint32_t length = boundedLength(span, kNoCount, terminated);
    // Searching for the terminator finds it, as the C function does.
    const uint32_t searched = wanted == 0 && terminated ? length + 1 : length;
    findResult(rdram, ctx, search(span.data, wanted, searched));
}

// The destination ($a0) and source ($a1) of the copying string functions,
// which answer $a0 whatever happens.
struct CopyOperands {
    uint32_t dstAddress = 0;
    uint32_t srcAddress = 0;
    GuestSpan dst;
    GuestSpan src;
};

// False, with the error line, when either pointer does not resolve.
bool copyOperands(const char* name, uint8_t* rdram, R5900Context* ctx, CopyOperands& op)
{
    op.dstAddress = argument(ctx, 0);
    op.srcAddress = argument(ctx, 1);
    op.dst = resolveGuestSpan(rdram, op.dstAddress);
    op.src = resolveGuestSpan(rdram, op.srcAddress);
    returnFirstArgument(ctx);
    if (op.dst && op.src)
        return true;
    reportInvalidPair(name, "Dest", op.dstAddress, op.dst, "Src", op.srcAddress, op.src);
    return false;
}

}  // namespace

void memcpy(uint8_t* rdram, R5900Context* ctx, PS2Runtime*)
{
    uint32_t dst = argument(ctx, 0), src = argument(ctx, 1);
    uint32_t remaining = clampGuestMemoryOp(argument(ctx, 2), "memcpy");
    returnFirstArgument(ctx);
    while (rdram && remaining > 0) {
        const GuestSpan to = resolveGuestSpan(rdram, dst);
        const GuestSpan from = resolveGuestSpan(rdram, src);
        if (!to || !from)
            return;
        const uint32_t chunk = std::min({remaining, to.size, from.size});
        // The guest may hand overlapping ranges; memmove keeps that defined.
        std::memmove(to.data, from.data, chunk);
        dst += chunk;
        src += chunk;
        remaining -= chunk;
    }
}

namespace {

void fill(uint8_t* rdram, uint32_t dst, uint8_t value, uint32_t remaining)
{
    while (rdram && remaining > 0) {
        const GuestSpan to = resolveGuestSpan(rdram, dst);
        if (!to)
            return;
        const uint32_t chunk = std::min(remaining, to.size);
        std::memset(to.data, value, chunk);
        dst += chunk;
        remaining -= chunk;
    }
}

}  // namespace

void memset(uint8_t* rdram, R5900Context* ctx, PS2Runtime*)
{
    const uint32_t size = clampGuestMemoryOp(argument(ctx, 2), "memset");
    fill(rdram, argument(ctx, 0), uint8_t(argument(ctx, 1)), size);
    returnFirstArgument(ctx);
}

void memclr(uint8_t* rdram, R5900Context* ctx, PS2Runtime*)
{
    const uint32_t size = clampGuestMemoryOp(argument(ctx, 1), "memclr");
    fill(rdram, argument(ctx, 0), 0, size);
    returnFirstArgument(ctx);
}

void memmove(uint8_t* rdram, R5900Context* ctx, PS2Runtime*)
{
    const uint32_t size = clampGuestMemoryOp(argument(ctx, 2), "memmove");
    returnFirstArgument(ctx);
    if (!rdram || size == 0)
        return;
    // Read everything first, so overlapping ranges come out as the guest expects.
    std::vector<uint8_t> buffer;
    buffer.reserve(size);
    uint32_t src = argument(ctx, 1);
    while (buffer.size() < size) {
        const GuestSpan from = resolveGuestSpan(rdram, src);
        if (!from)
            break;
        const uint32_t chunk = std::min(uint32_t(size - buffer.size()), from.contiguous());
        buffer.insert(buffer.end(), from.data, from.data + chunk);
        src += chunk;
    }
    uint32_t dst = argument(ctx, 0);
    size_t written = 0;
    while (written < buffer.size()) {
        const GuestSpan to = resolveGuestSpan(rdram, dst);
        if (!to)
            break;
        const uint32_t chunk = std::min(uint32_t(buffer.size() - written), to.contiguous());
        std::memcpy(to.data, buffer.data() + written, chunk);
        dst += chunk;
        written += chunk;
    }
}

void memcmp(uint8_t* rdram, R5900Context* ctx, PS2Runtime*)
{
    uint32_t first = argument(ctx, 0), second = argument(ctx, 1);
    uint32_t remaining = clampGuestMemoryOp(argument(ctx, 2), "memcmp");
    setResult(ctx, 0);
    while (rdram && remaining > 0) {
        const GuestSpan a = resolveGuestSpan(rdram, first);
        const GuestSpan b = resolveGuestSpan(rdram, second);
        if (!a || !b) {
            setResult(ctx, a ? 1 : (b ? -1 : 0));
            return;
        }
        const uint32_t chunk = std::min({remaining, a.contiguous(), b.contiguous()});
        const auto [pa, pb] = std::mismatch(a.data, a.data + chunk, b.data);
        if (pa != a.data + chunk) {
            setResult(ctx, int(*pa) - int(*pb));
            return;
        }
        first += chunk;
        second += chunk;
        remaining -= chunk;
    }
}

void strcpy(uint8_t* rdram, R5900Context* ctx, PS2Runtime*)
{
    CopyOperands op;
    if (!copyOperands("strcpy", rdram, ctx, op))
        return;
    bool terminated = false;
    const uint32_t length = boundedLength(op.src, kNoCount, terminated);
    const uint32_t copied = std::min(length, op.dst.size - 1);
    std::memmove(op.dst.data, op.src.data, copied);
    op.dst.data[copied] = 0;
    reportCutCopy("strcpy", op.dstAddress, op.srcAddress, copied < length, terminated);
}

void strncpy(uint8_t* rdram, R5900Context* ctx, PS2Runtime*)
{
    CopyOperands op;
    if (!copyOperands("strncpy", rdram, ctx, op))
        return;
    const uint32_t count = std::min(argument(ctx, 2), op.dst.size);
    bool terminated = false;
    const uint32_t length = boundedLength(op.src, count, terminated);
    std::memmove(op.dst.data, op.src.data, length);
    std::memset(op.dst.data + length, 0, count - length);
    reportCutCopy("strncpy", op.dstAddress, op.srcAddress, count < argument(ctx, 2), terminated);
}

void strcat(uint8_t* rdram, R5900Context* ctx, PS2Runtime*)
{
    CopyOperands op;
    if (!copyOperands("strcat", rdram, ctx, op))
        return;
    appendBounded("strcat", op.dstAddress, op.dst, op.srcAddress, op.src, kNoCount);
}

void strncat(uint8_t* rdram, R5900Context* ctx, PS2Runtime*)
{
    CopyOperands op;
    if (!copyOperands("strncat", rdram, ctx, op))
        return;
    appendBounded("strncat", op.dstAddress, op.dst, op.srcAddress, op.src, argument(ctx, 2));
}

void strlen(uint8_t* rdram, R5900Context* ctx, PS2Runtime*)
{
    const uint32_t address = argument(ctx, 0);
    const GuestSpan span = resolveGuestSpan(rdram, address);
    if (!span) {
        reportInvalidSingle("strlen", address);
        setResult(ctx, 0);
        return;
    }
    bool terminated = false;
    setResult(ctx, boundedLength(span, kNoCount, terminated));
    if (!terminated)
        reportBounded("strlen", address);
}

namespace {

void compareStrings(const char* name, uint8_t* rdram, R5900Context* ctx, uint32_t limit)
{
    const uint32_t firstAddress = argument(ctx, 0), secondAddress = argument(ctx, 1);
    const GuestSpan first = resolveGuestSpan(rdram, firstAddress);
    const GuestSpan second = resolveGuestSpan(rdram, secondAddress);
    if (!first || !second) {
        reportInvalidPair(name, "Str1", firstAddress, first, "Str2", secondAddress, second);
        setResult(ctx, first ? -1 : 1);
        return;
    }
    setResult(ctx, compareBounded(first, second, limit));
}

}  // namespace

void strcmp(uint8_t* rdram, R5900Context* ctx, PS2Runtime*)
{
    compareStrings("strcmp", rdram, ctx, UINT32_MAX);
}

void strncmp(uint8_t* rdram, R5900Context* ctx, PS2Runtime*)
{
    compareStrings("strncmp", rdram, ctx, argument(ctx, 2));
}

void strchr(uint8_t* rdram, R5900Context* ctx, PS2Runtime*)
{
    findCharacter("strchr", rdram, ctx, [](const void* data, int wanted, size_t length) {
        return std::memchr(data, wanted, length);
    });
}

void strrchr(uint8_t* rdram, R5900Context* ctx, PS2Runtime*)
{
    findCharacter("strrchr", rdram, ctx, [](const void* data, int wanted, size_t length) {
        return ::memrchr(data, wanted, length);
    });
}

void strstr(uint8_t* rdram, R5900Context* ctx, PS2Runtime*)
{
    const uint32_t haystackAddress = argument(ctx, 0), needleAddress = argument(ctx, 1);
    const GuestSpan haystack = resolveGuestSpan(rdram, haystackAddress);
    const GuestSpan needle = resolveGuestSpan(rdram, needleAddress);
    if (!haystack || !needle) {
        reportInvalidPair("strstr", "Haystack", haystackAddress, haystack, "Needle", needleAddress, needle);
        setResult(ctx, 0);
        return;
    }
    bool terminated = false;
    const uint32_t haystackLength = boundedLength(haystack, kNoCount, terminated);
    const uint32_t needleLength = boundedLength(needle, kNoCount, terminated);
    findResult(rdram, ctx, ::memmem(haystack.data, haystackLength, needle.data, needleLength));
}

void strcasecmp(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime)
{
    constexpr size_t kOperandLimit = 1024;
    const std::string first = readGuestStringArg(rdram, runtime, argument(ctx, 0), kOperandLimit);
    const std::string second = readGuestStringArg(rdram, runtime, argument(ctx, 1), kOperandLimit);
    const size_t common = std::min(first.size(), second.size());
    for (size_t i = 0; i < common; ++i) {
        const int a = std::tolower(static_cast<unsigned char>(first[i]));
        const int b = std::tolower(static_cast<unsigned char>(second[i]));
        if (a != b) {
            setResult(ctx, a - b);
            return;
        }
    }
    setResult(ctx, int64_t(first.size()) - int64_t(second.size()));
}

}  // namespace ps2_stubs
