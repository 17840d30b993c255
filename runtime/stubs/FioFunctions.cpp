// The console's file-I/O functions on the runtime's open-file table. Reads
// that look like a VAG sound file are gathered per descriptor and handed to
// the IOP's sample bank when the file is closed.
#include "FioFunctions.h"

#include "FioFileTable.h"
#include "GuestMemory.h"
#include "IopSoundBank.h"
#include "LogHistory.h"
#include "PS2Runtime.h"
#include "RomFileSet.h"
#include "StubAbi.h"
#include "Stubs.h"
#include "common/LittleEndian.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <mutex>
#include <unordered_map>

namespace fs = std::filesystem;
using stub_abi::argument;
using stub_abi::refuseCall;
using stub_abi::setResult;

namespace {

constexpr size_t kFioPathLimit = 1024;
// The most bytes gathered for one descriptor, 16 MiB; the guest's own reads are not limited by it.
constexpr size_t kVagCaptureLimit = 16 * 1024 * 1024;
constexpr uint32_t kVagTestBytes = 4;
constexpr uint32_t kIoctlClearRequest = 1;

// Mode bits are combined in encodeGuestFioStat: a writable file gets 0x10 | 0x05 | 0x02 = 0x17, a
// read-only folder 0x20 | 0x05 = 0x25.
constexpr uint32_t kStatModeFile = 0x10;
constexpr uint32_t kStatModeDirectory = 0x20;
constexpr uint32_t kStatModeReadable = 0x04 | 0x01;
constexpr uint32_t kStatModeWritable = 0x02;

struct VagCapture {
    std::vector<uint8_t> bytes;
    // The guest buffer of the read that started the capture; later reads add bytes but leave it
    // alone.
    uint32_t address = 0;
};

struct VagCaptures {
    std::mutex mutex;
    std::unordered_map<int32_t, VagCapture> byDescriptor;
};

VagCaptures& vagCaptures()
{
    // Shared by the whole process and never freed. It is keyed by descriptor alone, which is why
    // fioOpen must drop what an earlier runtime left under the same number.
    static VagCaptures* captures = new VagCaptures;
    return *captures;
}

// Accepts the four-byte mark in either byte order. It reads 4 bytes without a length, so callers
// check the size first.
bool looksLikeVag(const uint8_t* bytes)
{
    return std::memcmp(bytes, "VAGp", 4) == 0 || std::memcmp(bytes, "pGAV", 4) == 0;
}

// The call's path, its first argument: it stops at its terminator or the end
// of its region. An address that resolves to no guest memory refuses the call
// with `refusal`, and answers false.
bool pathArgument(uint8_t* rdram, R5900Context* ctx, const char* refusal, std::string& path)
{
    const uint32_t address = argument(ctx, 0);
    const GuestSpan span = resolveGuestSpan(rdram, address);
    if (!span || span.unmapped) {
        refuseCall(ctx, refusal);
        return false;
    }
    path = readGuestStringInRegion(rdram, address, kFioPathLimit);
    return true;
}

// A read or write of `count` bytes at a buffer already resolved: no bytes end
// the call with 0, and a count that runs past the end of the buffer's region
// is refused. False when the call's result is set.
bool transferFits(const char* call, R5900Context* ctx, const GuestSpan& buffer, uint32_t bufferAddress,
                  uint32_t count)
{
    // Tested before the size and before any look at the descriptor, so a transfer of no bytes
    // answers 0 even for a number that is not open.
    if (count == 0) {
        setResult(ctx, 0);
        return false;
    }
    // An oversized count is refused whole, not cut down to what fits, so no part of the buffer is
    // touched.
    if (count > buffer.size) {
        refuseCall(ctx, std::string(call) + " error: Buffer runs past the end of guest memory at 0x" +
                            stub_abi::hex(bufferAddress));
        return false;
    }
    return true;
}

}  // namespace

// Writes 8 bytes in the host's local time: byte 0 stays 0, then second, minute, hour, day, month
// and a two-byte year.
void encodeGuestDateTime(uint8_t* out, int64_t seconds)
{
    std::memset(out, 0, 8);
    const std::time_t when = std::time_t(seconds);
    std::tm local{};
    // A time that cannot be converted leaves all 8 bytes zero.
    if (!localtime_r(&when, &local))
        return;
    out[1] = uint8_t(local.tm_sec);
    out[2] = uint8_t(local.tm_min);
    out[3] = uint8_t(local.tm_hour);
    out[4] = uint8_t(local.tm_mday);
    // The C library counts months from 0 and years from 1900, the record from 1 and 0: tm_mon 2 is
    // stored as 3, and tm_year 104 becomes 2004, stored as D4 07.
    out[5] = uint8_t(local.tm_mon + 1);
    writeLeBytes(out + 6, uint64_t(local.tm_year + 1900), 2);
}

// Builds the record in a zeroed array, so the bytes not written below, such as those at offset 4,
// reach the guest as 0.
std::array<uint8_t, kGuestFioStatBytes> encodeGuestFioStat(const FioStatInfo& info)
{
    std::array<uint8_t, kGuestFioStatBytes> record{};
    uint32_t mode = (info.isDirectory ? kStatModeDirectory : kStatModeFile) | kStatModeReadable;
    if (!info.readOnly)
        mode |= kStatModeWritable;
    writeLeBytes(record.data(), mode, 4);
    // The size is split around the three times, low half at 8 and high half at 36: 0x100000010 is
    // stored as 0x10 here and 1 there.
    writeLeBytes(record.data() + 8, info.size & 0xFFFFFFFFu, 4);
    encodeGuestDateTime(record.data() + 12, info.creationTime);
    encodeGuestDateTime(record.data() + 20, info.accessTime);
    encodeGuestDateTime(record.data() + 28, info.modificationTime);
    writeLeBytes(record.data() + 36, info.size >> 32, 4);
    return record;
}

namespace ps2_stubs {

void fioOpen(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime)
{
    std::string path;
    if (!pathArgument(rdram, ctx, "fioOpen error: Invalid path address", path))
        return;
    if (!runtime) {
        setResult(ctx, -1);
        return;
    }
    // A refused open comes back as -1 and is passed to the guest as it is.
    const int32_t descriptor = runtime->fioFiles.open(path, argument(ctx, 1), currentHostPathRecord(), runtime->romFiles);
    if (descriptor >= 0) {
        // A capture left by a file never closed (a runtime torn down with it
        // open) must not collect this file's bytes.
        VagCaptures& captures = vagCaptures();
        std::lock_guard lock(captures.mutex);
        captures.byDescriptor.erase(descriptor);
    }
    setResult(ctx, descriptor);
}

// Closes the file first, then hands over what was captured. If the close fails the capture is not
// registered; it stays until the number is opened or closed with success again.
void fioClose(uint8_t*, R5900Context* ctx, PS2Runtime* runtime)
{
    const int32_t descriptor = int32_t(argument(ctx, 0));
    if (!runtime || runtime->fioFiles.close(descriptor) != 0) {
        setResult(ctx, -1);
        return;
    }
    VagCaptures& captures = vagCaptures();
    std::lock_guard lock(captures.mutex);
    if (auto it = captures.byDescriptor.find(descriptor); it != captures.byDescriptor.end()) {
        const VagCapture& capture = it->second;
        // The size is tested first because a capture can be empty, when its first read was over
        // the limit, and looksLikeVag needs 4 bytes to read.
        if (capture.bytes.size() >= kVagMinimumBytes && looksLikeVag(capture.bytes.data()))
            runtime->soundBank.registerSample(capture.bytes.data(), uint32_t(capture.bytes.size()), capture.address);
        // Erased only after registering, since capture refers into this entry.
        captures.byDescriptor.erase(it);
    }
    setResult(ctx, 0);
}

// Reads straight into guest memory, then looks at the bytes that arrived. The file table's lock is
// already released when the capture lock is taken, so the two are not nested here.
void fioRead(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime)
{
    const int32_t descriptor = int32_t(argument(ctx, 0));
    const uint32_t bufferAddress = argument(ctx, 1), count = argument(ctx, 2);
    const GuestSpan buffer = resolveGuestSpan(rdram, bufferAddress);
    // The buffer is checked before the descriptor, so a bad address is refused even for a file
    // that is not open.
    if (!buffer || buffer.unmapped) {
        refuseCall(ctx, "fioRead error: Invalid buffer address for fd " + std::to_string(descriptor));
        return;
    }
    if (!runtime) {
        refuseCall(ctx, "fioRead error: Invalid file descriptor " + std::to_string(descriptor));
        return;
    }
    if (!transferFits("fioRead", ctx, buffer, bufferAddress, count))
        return;
    const int64_t n = runtime->fioFiles.read(descriptor, buffer.data, count);
    if (n < 0) {
        setResult(ctx, -1);
        return;
    }
    VagCaptures& captures = vagCaptures();
    std::lock_guard lock(captures.mutex);
    // Once a capture exists, each later read is added without testing it, as sound data carries no
    // mark of its own. Without one, each read is tested, so the mark may turn up after the start
    // of the file.
    if (auto it = captures.byDescriptor.find(descriptor); it != captures.byDescriptor.end()) {
        std::vector<uint8_t>& bytes = it->second.bytes;
        // A read that would pass the limit is left out whole, though the guest still gets its
        // bytes.
        if (bytes.size() + uint64_t(n) <= kVagCaptureLimit)
            bytes.insert(bytes.end(), buffer.data, buffer.data + n);
    } else if (n >= int64_t(kVagTestBytes) && looksLikeVag(buffer.data)) {
        VagCapture capture;
        capture.address = bufferAddress;
        // An oversized first read still makes a capture, with its address but no bytes.
        if (uint64_t(n) <= kVagCaptureLimit)
            capture.bytes.assign(buffer.data, buffer.data + n);
        captures.byDescriptor.emplace(descriptor, std::move(capture));
    }
    // May be less than count, and is 0 at the end of the file.
    setResult(ctx, n);
}

void fioWrite(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime)
{
    const int32_t descriptor = int32_t(argument(ctx, 0));
    const uint32_t bufferAddress = argument(ctx, 1), count = argument(ctx, 2);
    const GuestSpan buffer = resolveGuestSpan(rdram, bufferAddress);
    // Unlike fioRead, a bad buffer here answers -1 without a message of its own.
    if (!buffer || buffer.unmapped || !runtime) {
        setResult(ctx, -1);
        return;
    }
    if (!transferFits("fioWrite", ctx, buffer, bufferAddress, count))
        return;
    const int64_t n = runtime->fioFiles.write(descriptor, buffer.data, count);
    setResult(ctx, n < 0 ? -1 : n);
}

void fioLseek(uint8_t*, R5900Context* ctx, PS2Runtime* runtime)
{
    // The offset is a signed 32-bit value: 0xFFFFFFF0 moves back by 16.
    const int32_t descriptor = int32_t(argument(ctx, 0)), offset = int32_t(argument(ctx, 1));
    const uint32_t whence = argument(ctx, 2);
    if (!runtime) {
        refuseCall(ctx, "fioLseek error: Invalid file descriptor " + std::to_string(descriptor));
        return;
    }
    // Held unsigned, so a negative whence is caught as well: -1 arrives as 0xFFFFFFFF.
    if (whence > 2) {
        refuseCall(ctx, "fioLseek error: Invalid whence value " + std::to_string(whence) + " for fd " +
                            std::to_string(descriptor));
        return;
    }
    const int64_t position = runtime->fioFiles.seek(descriptor, offset, int32_t(whence));
    if (position < 0) {
        setResult(ctx, -1);
        return;
    }
    // From 2^31 on, a position would look negative in a 32-bit result, so it is refused;
    // 0x7FFFFFFF is the largest answered.
    if (position >= (int64_t(1) << 31)) {
        refuseCall(ctx, "fioLseek warning: New position exceeds 32-bit for fd " + std::to_string(descriptor));
        return;
    }
    setResult(ctx, position);
}

// Differs from fioLseek in taking a full 64-bit offset, answering in two registers and giving no
// messages.
void fioLseekQuiet(uint8_t*, R5900Context* ctx, PS2Runtime* runtime)
{
    const int32_t descriptor = int32_t(argument(ctx, 0));
    const int64_t offset = ctx->gpr[guest_reg::a1].s64[0];
    const uint32_t whence = argument(ctx, 2);
    // Stays -1 when the whence or the runtime is missing or bad, so those cases answer like a
    // failed seek.
    int64_t position = -1;
    if (whence < 3 && runtime)
        position = runtime->fioFiles.seek(descriptor, offset, int32_t(whence));
    setResult(ctx, position);
    // The upper half of the position: 0x100000010 puts 1 here, and a failure puts 0xFFFFFFFF.
    ctx->gpr[guest_reg::v1].u64[0] = uint64_t(position) >> 32;
    ctx->gpr[guest_reg::v1].u64[1] = 0;
}

void fioMkdir(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime)
{
    std::string path;
    if (!pathArgument(rdram, ctx, "fioMkdir error: Invalid path address", path))
        return;
    fs::path host;
    if (!runtime || !resolveHostFilePath(path, currentHostPathRecord(), host)) {
        refuseCall(ctx, "fioMkdir error: Failed to translate path '" + sanitizeForLog(path) + "'");
        return;
    }
    const TranslatedGuestPath translated = translateGuestPath(path);
    // Refused here because a disc path can resolve to a host folder, where the folder could
    // otherwise be made.
    if (translated.kind == GuestDeviceKind::Disc) {
        refuseCall(ctx, "fioMkdir error: the disc is read-only: '" + sanitizeForLog(path) + "'");
        return;
    }
    const HostPathRecord folders = currentHostPathRecord();
    const fs::path& root = translated.kind == GuestDeviceKind::Host ? folders.hostFolder : folders.cardFolder;
    // Below its folder without following a link; one that is there already
    // counts as made.
    struct stat status {};
    const bool created = beneath::makeFolder(root, host);
    // Saved at once, as statEntry and later calls may change errno before the message is built.
    const int error = errno;
    // EEXIST alone is not enough, because a plain file of that name gives it too; the entry must
    // be a folder.
    if (created || (error == EEXIST && beneath::statEntry(root, host, status) && S_ISDIR(status.st_mode))) {
        const std::string line = "fioMkdir: Created directory '" + host.string() + "'";
        logRuntimeLine(line + "\n");
        setResult(ctx, 0);
        return;
    }
    refuseCall(ctx, "fioMkdir error: create_directory failed for '" + host.string() +
                        "': " + std::generic_category().message(error));
}

void fioGetstat(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime)
{
    std::string path;
    if (!pathArgument(rdram, ctx, "fioGetstat error: Invalid path addr", path))
        return;
    // The whole record must lie in guest memory, and this is settled before the file system is
    // asked.
    uint8_t* record = resolveGuestBytes(rdram, argument(ctx, 1), kGuestFioStatBytes);
    if (!record) {
        refuseCall(ctx, "fioGetstat error: Invalid buffer addr");
        return;
    }
    FioStatInfo info;
    // On failure the guest's record is left as it was.
    if (!runtime || !runtime->fioFiles.stat(path, currentHostPathRecord(), runtime->romFiles, info)) {
        setResult(ctx, -1);
        return;
    }
    const auto encoded = encodeGuestFioStat(info);
    std::memcpy(record, encoded.data(), encoded.size());
    setResult(ctx, 0);
}

// Ignores the descriptor and has one effect: request 1 zeroes the guest word its third argument
// points at. Other requests, and request 1 with a null address, just answer 0.
void fioIoctlStub(uint8_t* rdram, R5900Context* ctx, PS2Runtime*)
{
    const uint32_t request = argument(ctx, 1), wordAddress = argument(ctx, 2);
    if (request == kIoctlClearRequest && wordAddress != 0) {
        uint8_t* word = resolveGuestBytes(rdram, wordAddress, 4);
        if (!word) {
            setResult(ctx, -1);
            return;
        }
        std::memset(word, 0, 4);
    }
    setResult(ctx, 0);
}

}  // namespace ps2_stubs
