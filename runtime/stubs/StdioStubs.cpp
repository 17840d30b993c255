// The C library's printf family, puts and the stream functions. Texts are
// rendered by the guest formatter and written into guest memory or to the host.
#include "GuestFormat.h"
#include "GuestMemory.h"
#include "GuestStreams.h"
#include "LogHistory.h"
#include "PS2Memory.h"
#include "StubAbi.h"
#include "Stubs.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <iostream>

namespace ps2_stubs {

namespace {

using stub_abi::argument;
using stub_abi::hex;
using stub_abi::refuseCall;
using stub_abi::setResult;
using stub_abi::writeErrorLine;

// Longest text sprintf stores, without its terminator. snprintf is bounded by the guest's size
// argument instead.
constexpr size_t kSprintfTextLimit = 255;
constexpr size_t kWatchTextLimit = 64;

// sprintf calls that write near 0x1F00000 are traced: the game keeps state
// there that is worth following.
constexpr uint32_t kWatchFirst = 0x1EFFFA0;
// Start of the last 32-byte block that counts, so the window reaches up to 0x1F0019F.
constexpr uint32_t kWatchLast = 0x1F00180;
constexpr uint32_t kWatchLineLimit = 64;
std::atomic<uint32_t> watchLinesWritten{0};

bool inWatchWindow(uint32_t destination)
{
    // Compares whole 32-byte blocks: 0x1F0019C rounds down to 0x1F00180 and is traced, while
    // 0x1F001A0 is not.
    const uint32_t block = (destination & guest_memory::kRamMask) & ~31u;
    return block >= kWatchFirst && block <= kWatchLast;
}

// Shows both arguments as numbers and again as strings, whatever the format expects. An argument
// that is a plain number therefore prints whatever text is read at that address.
void writeWatchLine(uint8_t* rdram, PS2Runtime* runtime, const R5900Context* ctx)
{
    const uint32_t destination = argument(ctx, 0), format = argument(ctx, 1);
    const uint32_t arg0 = argument(ctx, 2), arg1 = argument(ctx, 3);
    auto quoted = [&](const char* label, uint32_t address) {
        return std::string(" ") + label + "\"" +
               sanitizeForLog(readGuestStringArg(rdram, runtime, address, kWatchTextLimit)) + "\"";
    };
    const std::string line = "[watch:sprintf] dest=0x" + hex(destination) + " fmt@0x" + hex(format) + " arg0=0x" +
                             hex(arg0) + " arg1=0x" + hex(arg1) + quoted("fmt=", format) + quoted("s0=", arg0) +
                             quoted("s1=", arg1) + "\n";
    std::cout << line;
    recordLogLine(line);
}

// Stores text and terminator at a guest address. A text that would run past
// the top of the address space is refused whole, so a failed call leaves guest
// memory as it was.
bool writeGuestText(uint8_t* rdram, PS2Runtime* runtime, uint32_t destination, const std::string& text)
{
    // Counted in 64 bits so that the sum cannot wrap. At 0xFFFFFFF0 a text of 15 characters and
    // its terminator just fit; one of 16 is refused.
    const uint64_t total = uint64_t(text.size()) + 1;
    if (uint64_t(destination) + total > (uint64_t(1) << 32))
        return false;
    auto byteAt = [&](uint64_t i) { return i < text.size() ? uint8_t(text[size_t(i)]) : uint8_t(0); };

    uint64_t done = 0;
    // Stores one contiguous piece at a time, resolving the address again after each, because the
    // text may cross from one span into another.
    while (done < total) {
        const GuestSpan span = resolveGuestSpan(rdram, uint32_t(destination + done));
        if (!span)
            break;
        const uint64_t chunk = std::min<uint64_t>(total - done, span.contiguous());
        // Equals chunk until the piece that holds the terminator, where it is one less. If the
        // text ended exactly at a span's end, it is 0 and that last piece is the terminator alone.
        const uint64_t fromText = done < text.size() ? std::min<uint64_t>(chunk, text.size() - done) : 0;
        std::memcpy(span.data, text.data() + done, size_t(fromText));
        if (fromText < chunk)
            span.data[fromText] = 0;
        done += chunk;
    }
    if (done == total)
        return true;

    // Somewhere the address does not resolve directly: write everything
    // through PS2Memory, which knows the other windows.
    PS2Memory* memory = guestMemoryOf(runtime);
    if (!memory)
        return false;
    try {
        // Starts again from the first byte; pieces already stored directly are written a second
        // time with the same values.
        for (uint64_t i = 0; i < total; ++i)
            memory->write8(uint32_t(destination + i), byteAt(i));
    } catch (...) {
        // A throwing write becomes false, so the caller refuses the call and no exception leaves
        // the stub.
        return false;
    }
    return true;
}

void showGuestText(const std::string& text)
{
    logRuntimeLine(text);
    std::fflush(stdout);
}

}  // namespace

void printf(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime)
{
    const uint32_t formatAddress = argument(ctx, 0);
    if (formatAddress == 0) {
        refuseCall(ctx, "printf error: Invalid format string address provided: 0x0");
        return;
    }
    const std::string format = readGuestStringArg(rdram, runtime, formatAddress, kGuestFormatLimit);
    // The last argument is the slot of the first variable argument: 1 here, 2 in sprintf and 3 in
    // snprintf, after their named arguments.
    std::string text = formatGuestCall(format, rdram, ctx, runtime, 1);
    if (text.size() > kGuestPrintLimit)
        text.resize(kGuestPrintLimit);
    showGuestText(text);
    // The guest gets the length after the cut, not the length of the full rendering.
    setResult(ctx, int64_t(text.size()));
}

void sprintf(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime)
{
    const uint32_t destination = argument(ctx, 0), formatAddress = argument(ctx, 1);
    if (formatAddress == 0) {
        refuseCall(ctx,
                   "sprintf error: Invalid format address provided. Dest: 0x" + hex(destination) + ", Format: 0x0");
        return;
    }
    const std::string format = readGuestStringArg(rdram, runtime, formatAddress, kGuestFormatLimit);
    // Traced before the text is stored, so the strings in the line are those from before this call
    // overwrites the destination.
    if (inWatchWindow(destination) && watchLinesWritten.load() < kWatchLineLimit) {
        writeWatchLine(rdram, runtime, ctx);
        watchLinesWritten.fetch_add(1);
    }
    std::string text = formatGuestCall(format, rdram, ctx, runtime, 2);
    // A rendering of 300 characters is stored as 255 plus the terminator, and 255 is also the
    // result.
    if (text.size() > kSprintfTextLimit)
        text.resize(kSprintfTextLimit);
    if (!writeGuestText(rdram, runtime, destination, text)) {
        refuseCall(ctx, "sprintf error: Failed to write destination buffer at 0x" + hex(destination));
        return;
    }
    setResult(ctx, int64_t(text.size()));
}

void snprintf(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime)
{
    const uint32_t destination = argument(ctx, 0), size = argument(ctx, 1), formatAddress = argument(ctx, 2);
    if (formatAddress == 0) {
        refuseCall(ctx, "snprintf error: Invalid address provided or size is zero. Dest: 0x" + hex(destination) +
                            ", Format: 0x0, Size: " + std::to_string(size));
        return;
    }
    const std::string format = readGuestStringArg(rdram, runtime, formatAddress, kGuestFormatLimit);
    const std::string text = formatGuestCall(format, rdram, ctx, runtime, 3);
    // Size 0 stores nothing but still answers the length. The test also keeps size - 1 from
    // wrapping to a huge count.
    if (size != 0) {
        const std::string kept = text.substr(0, std::min<size_t>(text.size(), size - 1));
        if (!writeGuestText(rdram, runtime, destination, kept)) {
            refuseCall(ctx, "snprintf error: Failed to write destination buffer at 0x" + hex(destination));
            return;
        }
    }
    // The full length, as in C, so a guest can detect the cut: 12 characters into size 8 store 7
    // and a terminator, and answer 12.
    setResult(ctx, int64_t(text.size()));
}

void puts(uint8_t* rdram, R5900Context* ctx, PS2Runtime*)
{
    const uint32_t address = argument(ctx, 0);
    const GuestSpan span = resolveGuestSpan(rdram, address);
    if (!span) {
        refuseCall(ctx, "puts error: Invalid address provided: 0x" + hex(address));
        return;
    }
    // A string that runs to the end of its region is refused rather than read
    // past the RAM buffer.
    const void* end = std::memchr(span.data, 0, span.size);
    if (!end) {
        refuseCall(ctx, "puts error: String runs past the end of guest memory at 0x" + hex(address));
        return;
    }
    const size_t length = size_t(static_cast<const uint8_t*>(end) - span.data);
    // The newline is tried only after the whole string went out. An empty string passes with 0 ==
    // 0 and prints just the newline.
    const bool ok = std::fwrite(span.data, 1, length, stdout) == length && std::fputc('\n', stdout) != EOF;
    std::fflush(stdout);
    setResult(ctx, ok ? 0 : -1);
}

void fread(uint8_t* rdram, R5900Context* ctx, PS2Runtime*)
{
    const uint32_t bufferAddress = argument(ctx, 0), itemSize = argument(ctx, 1), count = argument(ctx, 2);
    const uint32_t handle = argument(ctx, 3);
    const GuestSpan buffer = resolveGuestSpan(rdram, bufferAddress);
    std::FILE* stream = guestFileHandle(handle);
    if (!buffer || itemSize == 0 || count == 0 || !stream) {
        writeErrorLine("fread error: Invalid arguments. Ptr: 0x" + hex(bufferAddress) + " (host ptr valid: " +
                       (buffer ? "1" : "0") + "), Handle: 0x" + hex(handle) + " (file valid: " + (stream ? "1" : "0") +
                       "), Size: " + std::to_string(itemSize) + ", Count: " + std::to_string(count));
        // Answers 0 items rather than the -1 of refuseCall, which the overrun below uses.
        setResult(ctx, 0);
        return;
    }
    // A read that would run past the end of the buffer's region is refused.
    if (uint64_t(itemSize) * count > buffer.size) {
        refuseCall(ctx, "fread error: Buffer runs past the end of guest memory at 0x" + hex(bufferAddress));
        return;
    }
    // The result counts whole items, not bytes, so a short read may leave part of an item in the
    // buffer beyond that count.
    setResult(ctx, int64_t(std::fread(buffer.data, itemSize, count, stream)));
}

namespace {

// Shared body of fprintf and vfprintf. They differ in where the variable arguments come from: the
// call's own slots from 2 on, or the guest list whose address is in slot 2.
void printToStream(const char* name, uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime, bool vaListForm)
{
    const uint32_t handle = argument(ctx, 0), formatAddress = argument(ctx, 1);
    std::FILE* stream = guestFileHandle(handle);
    if (!stream || formatAddress == 0) {
        refuseCall(ctx, std::string(name) + " error: Invalid file handle or format address. Handle: 0x" + hex(handle) +
                            " (file valid: " + (stream ? "1" : "0") + "), Format: 0x" + hex(formatAddress));
        return;
    }
    const std::string format = readGuestStringArg(rdram, runtime, formatAddress, kGuestFormatLimit);
    std::string text;
    if (vaListForm) {
        text = formatGuestVarargs(rdram, runtime, format, argument(ctx, 2));
    } else {
        text = formatGuestCall(format, rdram, ctx, runtime, 2);
    }
    // Printed through "%s" so that percent signs in the rendered text are not taken as a format
    // again. The host's count, or its negative error, goes back to the guest.
    setResult(ctx, std::fprintf(stream, "%s", text.c_str()));
}

}  // namespace

void fprintf(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime)
{
    printToStream("fprintf", rdram, ctx, runtime, false);
}

void vfprintf(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime)
{
    printToStream("vfprintf", rdram, ctx, runtime, true);
}

void fflush(uint8_t*, R5900Context* ctx, PS2Runtime*)
{
    const uint32_t handle = argument(ctx, 0);
    // Handle 0 is C's null stream, which flushes every open output stream of the host process.
    if (handle == 0) {
        setResult(ctx, std::fflush(nullptr));
        return;
    }
    std::FILE* stream = guestFileHandle(handle);
    if (!stream) {
        refuseCall(ctx, "fflush error: Invalid file handle 0x" + hex(handle));
        return;
    }
    setResult(ctx, std::fflush(stream));
}

}  // namespace ps2_stubs
