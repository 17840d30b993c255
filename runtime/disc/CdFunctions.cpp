// The game's CD/DVD library functions that find files, read sectors and the
// clock, and the library's small fixed answers.
#include "CdDriveAnswers.h"
#include "CdFileRecord.h"
#include "CdFiles.h"
#include "CdStreaming.h"
#include "DiscImage.h"
#include "common/LittleEndian.h"

#include "stubs/GuestMemory.h"
#include "LogHistory.h"
#include "stubs/StubAbi.h"
#include "stubs/Stubs.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <sstream>

namespace {

using stub_abi::hex;

constexpr size_t kGuestPathLimit = 260;
// The library keeps a terminating zero after the name.
constexpr size_t kFileRecordNameChars = kCdFileRecordNameBytes - 1;
constexpr uint32_t kClockRecordBytes = 8;
// Bounds the sector count of a reordered sceCdRead call, so that a large guest address tried as a
// count is passed over. At 2048 bytes a sector, 0x8000 sectors are already 64 MiB.
constexpr uint32_t kMaxAlternateCount = 0x8000;

// These counts decide only which log lines appear, never what a call answers. lastFailed and
// lastFailedRepeats follow the latest path that was not found; another failing path starts again
// at 1.
struct CdLogCounters {
    uint32_t searchTraces = 0;
    uint32_t emptyPaths = 0;
    uint32_t emptyAfterNormalising = 0;
    uint32_t recoveries = 0;
    uint32_t unresolved = 0;
    std::string lastFailed;
    uint32_t lastFailedRepeats = 0;
};

CdLogCounters logCounters;

// True means the line is left out. Callers pass the count from before the increment, so with a
// limit of 64 the counts 0 to 63 are logged, and after that only multiples of 512.
bool rateLimited(uint32_t count, uint32_t below)
{
    return !(count < below || count % 512 == 0);
}

uint32_t reg(const R5900Context* ctx, int index)
{
    return ctx->gpr[index].u32[0];
}

std::string quotedForLog(const std::string& text)
{
    return "\"" + sanitizeForLog(text) + "\"";
}

// A sector counts as real when it lies in a file found earlier, which is how the made-up numbers
// of loose files pass, or when it is below the sector count of the disc image. Without an image,
// only sectors of files already searched for pass.
bool plausibleSector(uint32_t sector)
{
    if (findCdMappingForSector(sector))
        return true;
    uint64_t sectors = 0;
    return cdImageSectorCount(sectors) && sectors > sector;
}

struct ReadDestination {
    uint8_t* data;
    uint64_t capacity;
};

// The address is masked into RAM and the capacity is cut at the end of RAM, so clearing or filling
// that many bytes stays inside it. With 4096 bytes left and a count of 4, the capacity is 4096 and
// not 8192. The product is taken in 64 bits because a count from the guest can be any 32-bit
// value.
ReadDestination readDestination(uint8_t* rdram, uint32_t buffer, uint32_t count)
{
    const uint32_t offset = buffer & guest_memory::kRamMask;
    return {rdram + offset, std::min<uint64_t>(uint64_t(count) * kCdSectorBytes, kGuestRamBytes - offset)};
}

// The three numbers are indices into the argument array of sceCdRead, not register numbers.
struct ArgumentOrder {
    const char* label;
    int first, count, buffer;
};

}  // namespace

void encodeCdClock(const std::tm& local, uint8_t record[8])
{
    // Adds 6 for each full ten, which moves the tens digit into the upper four bits: 59 becomes 59
    // + 30 = 89, which is 0x59. This holds for 0 to 99.
    auto bcd = [](int value) { return uint8_t(value + (value / 10) * 6); };
    record[0] = 0;
    record[1] = bcd(local.tm_sec);
    record[2] = bcd(local.tm_min);
    record[3] = bcd(local.tm_hour);
    record[4] = 0;
    record[5] = bcd(local.tm_mday);
    // tm_mon counts from 0 and tm_year from 1900, so December is stored as 0x12, and the year 2024
    // (tm_year 124) as 0x24.
    record[6] = bcd(local.tm_mon + 1);
    record[7] = bcd(local.tm_year % 100);
}

namespace ps2_stubs {

void sceCdSearchFile(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime)
{
    using namespace guest_reg;
    const uint32_t fileAddress = reg(ctx, a0);
    const uint32_t pathAddress = reg(ctx, a1);
    const std::string text = readGuestStringArg(rdram, runtime, pathAddress, kGuestPathLimit);

    // Decided once for the call, so that a traced search also gets its matching ok line at the
    // end.
    const bool traced = !rateLimited(logCounters.searchTraces++, 128);
    if (traced) {
        std::ostringstream line;
        line << "[sceCdSearchFile] pc=0x" << hex(ctx->pc) << " ra=0x" << hex(reg(ctx, ra)) << " file=0x"
             << hex(fileAddress) << " pathAddr=0x" << hex(pathAddress) << " path=" << quotedForLog(text) << "\n";
        logRuntimeLine(line);
    }

    if (text.empty()) {
        if (!rateLimited(logCounters.emptyPaths++, 64)) {
            std::ostringstream line;
            line << "[sceCdSearchFile] empty path at 0x" << hex(pathAddress) << " preview=";
            const GuestSpan span = resolveGuestSpan(rdram, pathAddress);
            for (uint32_t i = 0; i < 16; ++i) {
                char byte[4];
                std::snprintf(byte, sizeof byte, "%02x", span && i < span.contiguous() ? span.data[i] : 0);
                line << (i ? " " : "") << byte;
            }
            line << " ra=0x" << hex(reg(ctx, ra));
            stub_abi::writeErrorLine(line.str());
        }
        cdDriveError = -1;
        stub_abi::setResult(ctx, 0);
        return;
    }
    // The normalised form serves the check for an empty path and the name in the record. The
    // search itself is given the guest's own text.
    const std::string normalized = normalizeCdPath(text);
    if (normalized.empty()) {
        if (!rateLimited(logCounters.emptyAfterNormalising++, 64))
            stub_abi::writeErrorLine("sceCdSearchFile failed: " + sanitizeForLog(text) +
                                     " (normalized path is empty, root: " + looseCdRoot().string() + ")");
        cdDriveError = -1;
        stub_abi::setResult(ctx, 0);
        return;
    }

    CdFileMapping mapping;
    if (!searchCdFile(text, mapping)) {
        if (text == logCounters.lastFailed) {
            ++logCounters.lastFailedRepeats;
        } else {
            logCounters.lastFailed = text;
            logCounters.lastFailedRepeats = 1;
        }
        // The count starts at 1 here, so the first 16 failures in a row of one path are logged,
        // then each 512th.
        const uint32_t repeats = logCounters.lastFailedRepeats;
        if (repeats < 17 || repeats % 512 == 0)
            stub_abi::writeErrorLine("sceCdSearchFile failed: " + sanitizeForLog(text) +
                                     " (root: " + looseCdRoot().string() + ", repeat=" + std::to_string(repeats) +
                                     ")");
        stub_abi::setResult(ctx, 0);
        return;
    }

    uint8_t* record = resolveGuestBytes(rdram, fileAddress, kCdFileRecordBytes);
    if (!record) {
        cdDriveError = -1;
        stub_abi::setResult(ctx, 0);
        return;
    }
    // Only the last path component goes into the record, in the guest's own case: "DATA/A.BIN"
    // gives "A.BIN".
    const size_t slash = normalized.rfind('/');
    std::string name = slash == std::string::npos ? normalized : normalized.substr(slash + 1);
    name.resize(std::min(name.size(), kFileRecordNameChars));
    // Clearing the whole record first also ends the name with a zero, since at most
    // kFileRecordNameChars characters are copied over it.
    std::memset(record, 0, kCdFileRecordBytes);
    writeLe32(record + kCdFileRecordSectorOffset, mapping.firstSector);
    writeLe32(record + kCdFileRecordSizeOffset, mapping.sizeBytes);
    std::memcpy(record + kCdFileRecordNameOffset, name.data(), std::min(name.size(), kFileRecordNameChars));
    // A search moves the drive to the start of the file and sets the stream's end behind its last
    // sector. resetCdStream keeps that end, while sceCdStStart works it out anew.
    cdPosition = mapping.firstSector;
    cdStreamState().endSector = mapping.firstSector + mapping.sectors;
    if (traced) {
        std::ostringstream line;
        line << "[sceCdSearchFile:ok] path=" << quotedForLog(text) << " lsn=0x" << hex(mapping.firstSector)
             << " size=0x" << hex(mapping.sizeBytes) << " sectors=0x" << hex(mapping.sectors) << "\n";
        logRuntimeLine(line);
    }
    stub_abi::setResult(ctx, 1);
}

void sceCdRead(uint8_t* rdram, R5900Context* ctx, PS2Runtime*)
{
    using namespace guest_reg;
    const uint32_t args[3] = {reg(ctx, a0), reg(ctx, a1), reg(ctx, a2)};
    const ReadDestination destination = readDestination(rdram, args[2], args[1]);
    // A count of 0 succeeds without a read and still moves the drive to the given sector.
    if (args[1] == 0 || resolveCdLbn(args[0], args[1], destination.data, destination.capacity)) {
        cdPosition = args[0] + args[1];
        stub_abi::setResult(ctx, 1);
        return;
    }
    auto registers = [&](const std::string& head) {
        std::ostringstream line;
        line << head << "pc=0x" << hex(ctx->pc) << " ra=0x" << hex(reg(ctx, ra)) << " a0=0x" << hex(args[0])
             << " a1=0x" << hex(args[1]) << " a2=0x" << hex(args[2]);
        return line.str();
    };
    // Some callers pass the arguments in another order; a first sector that
    // cannot be one tells them apart.
    if (!plausibleSector(args[0])) {
        // Each entry says which argument holds the first sector, the count and the buffer; the
        // first that works wins. If 0x200000, 16, 0x100 arrive and 0x200000 is no plausible
        // sector, "a2/a1/a0" reads 16 sectors from 0x100 into address 0x200000.
        static constexpr ArgumentOrder kOrders[] = {
            {"a2/a1/a0", 2, 1, 0}, {"a0/a2/a1", 0, 2, 1}, {"a1/a0/a2", 1, 0, 2},
            {"a1/a2/a0", 1, 2, 0}, {"a2/a0/a1", 2, 0, 1},
        };
        for (const ArgumentOrder& order : kOrders) {
            const uint32_t first = args[order.first];
            const uint32_t count = args[order.count];
            if (count > kMaxAlternateCount || !plausibleSector(first))
                continue;
            // A failed read moves on to the next order, so an earlier candidate may already have
            // written to its own buffer.
            if (count != 0) {
                const ReadDestination candidate = readDestination(rdram, args[order.buffer], count);
                if (!resolveCdLbn(first, count, candidate.data, candidate.capacity))
                    continue;
            }
            cdPosition = first + count;
            if (logCounters.recoveries++ < 16)
                logRuntimeLine(registers(std::string("[sceCdRead] recovered with alternate args ") + order.label +
                                         " (") +
                               ")\n");
            stub_abi::setResult(ctx, 1);
            return;
        }
    }
    // The guest gets zeros instead of stale data, at the buffer given by the usual argument order.
    // cdPosition stays where it was.
    std::memset(destination.data, 0, destination.capacity);
    if (logCounters.unresolved++ < 32)
        stub_abi::writeErrorLine(registers("[sceCdRead] unresolved request "));
    stub_abi::setResult(ctx, 0);
}

void sceCdReadClock(uint8_t* rdram, R5900Context* ctx, PS2Runtime*)
{
    uint8_t* record = resolveGuestBytes(rdram, reg(ctx, guest_reg::a0), kClockRecordBytes);
    if (!record) {
        stub_abi::setResult(ctx, 0);
        return;
    }
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    encodeCdClock(local, record);
    stub_abi::setResult(ctx, 1);
}

void cdInitState(uint8_t*, R5900Context* ctx, PS2Runtime*)
{
    // Only the error and the stream are reset; cdPosition and the files found so far stay.
    cdDriveError = 0;
    resetCdStream();
    stub_abi::setResult(ctx, 1);
}

void cdDiskType(uint8_t*, R5900Context* ctx, PS2Runtime*)
{
    stub_abi::setResult(ctx, kCdDiscTypePs2Dvd);
}

void cdLastError(uint8_t*, R5900Context* ctx, PS2Runtime*)
{
    // Asking does not clear the error, so repeated queries give the same answer until another call
    // changes it.
    stub_abi::setResult(ctx, cdDriveError);
}

void cdSetMediaMode(uint8_t*, R5900Context* ctx, PS2Runtime*)
{
    stub_abi::setResult(ctx, 1);
}

void cdReady(uint8_t*, R5900Context* ctx, PS2Runtime*)
{
    stub_abi::setResult(ctx, kCdDriveReady);
}

}  // namespace ps2_stubs
