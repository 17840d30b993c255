// The memory-card library's functions on host folders (see MemoryCards.h).
#include "MemoryCards.h"

#include "CardSaveFiles.h"
#include "LogHistory.h"
#include "MemoryCardDirectory.h"
#include "MemoryCardState.h"
#include "stubs/FioFileTable.h"
#include "stubs/GuestMemory.h"
#include "stubs/StubAbi.h"
#include "stubs/Stubs.h"

#include <cstring>
#include <filesystem>
#include <mutex>
#include <sstream>

namespace fs = std::filesystem;
using stub_abi::argument;
using stub_abi::setResult;

namespace {

constexpr size_t kMcNameLimit = 1024;
constexpr int32_t kMcCardType = 2;
constexpr int32_t kMcFreeClusters = 8192;

// Read as signed so that a negative port, slot or size fails the range checks instead of passing
// as a huge number.
int32_t signedArgument(const R5900Context* ctx, unsigned slot)
{
    return int32_t(argument(ctx, slot));
}

// A name stops at its terminator, 1,024 bytes or the end of its region.
std::string cardName(uint8_t* rdram, uint32_t address)
{
    return readGuestStringInRegion(rdram, address, kMcNameLimit);
}

bool validPortAndSlot(int32_t port, int32_t slot)
{
    return port >= 0 && port < kMcPortCount && slot == 0;
}

// A null result address asks for no result.
void storeResultWord(uint8_t* rdram, uint32_t address, int32_t value)
{
    if (address != 0)
        storeGuestWord(rdram, address, uint32_t(value));
}

void logCardLine(const std::string& text)
{
    logRuntimeLine(text + "\n");
}

// Card entries are reached below their port folder without following a
// link; a link reads as no entry at all.
bool entryExists(const fs::path& path)
{
    // A path that yields no port folder has nothing to be looked up beneath, and reads as no
    // entry.
    const fs::path folder = mcPortFolderOf(path);
    struct stat status {};
    return !folder.empty() && beneath::statEntry(folder, path, status);
}

// Picks the stdio mode that keeps an existing file's contents unless truncation is asked for.
// Writing to an existing file without kFioTruncate gives "r+b", because "wb" would empty it.
// Append is tested first, so with it an existing file is kept even when kFioTruncate is also set.
// openCardFileAt has already turned away a missing file without kFioCreate.
const char* mcOpenHostFile(uint32_t flags, bool exists)
{
    const bool read = flags & kFioRead, write = flags & kFioWrite;
    const bool append = flags & kFioAppend;
    const bool createsOrTruncates = (flags & kFioTruncate) || ((flags & kFioCreate) && !exists);
    if (read && write) {
        if (append)
            return exists ? "a+b" : "w+b";
        return createsOrTruncates ? "w+b" : "r+b";
    }
    if (write) {
        if (append)
            return exists ? "ab" : "wb";
        return createsOrTruncates ? "wb" : "r+b";
    }
    return "rb";
}

// A card has no room for names of our temporary files.
bool namesTemporary(const std::string& cardPath)
{
    // Without a slash, npos + 1 wraps to 0 and the whole path is taken as the name.
    const size_t slash = cardPath.rfind('/');
    return isCardTemporaryName(std::string_view(cardPath).substr(slash + 1));
}

// Temporary files do not count as contents, which is why sceMcDelete clears them out before it
// removes a folder judged empty here.
bool folderIsEmpty(const fs::path& folder)
{
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        if (!isCardTemporaryName(it->path().filename().string()))
            return false;
    return true;
}

// Closes every open file the predicate picks; with discard their writes go.
template <class Pick>
void closeOpenFiles(MemoryCardState& state, Pick pick, bool discard)
{
    // erase answers the next position, so only the branch that keeps a file advances the iterator
    // itself.
    for (auto it = state.openFiles.begin(); it != state.openFiles.end();) {
        if (!pick(it->second)) {
            ++it;
            continue;
        }
        if (discard)
            closeCardFile(it->second.stream, true);
        else
            closeUnansweredMcFile(it->second);
        it = state.openFiles.erase(it);
    }
}

// Takes the card mutex itself, unlike the helpers that work on a state already locked by recorded.
// With keepFormatted false both flags return to formatted, whatever sceMcUnformat left behind.
void resetCardState(bool keepFormatted)
{
    MemoryCardState& state = memoryCardState();
    std::lock_guard lock(state.mutex);
    // Files are closed first: their descriptors must be gone before numbering restarts at 1, and a
    // save still being written may have a temporary file that the sweep below would remove.
    closeOpenFiles(state, [](const McOpenFile&) { return true; }, false);
    state.nextDescriptor = 1;
    state.lastCommand = 0;
    state.lastResult = 0;
    state.pending = false;
    for (McPortState& port : state.ports) {
        port.cwd = "/";
        if (!keepFormatted)
            port.formatted = true;
    }
    for (int port = 0; port < kMcPortCount; ++port)
        removeStaleCardTemporaries(mcHostPath(port));
}

// The port, slot and formatted checks of the operations that name a path; 0
// when the operation may go on.
int32_t checkPathPort(const MemoryCardState& state, int32_t port, int32_t slot)
{
    if (!validPortAndSlot(port, slot))
        return kMcNoEntry;
    // The port can be used as an index only because the range check above has passed.
    return state.ports[size_t(port)].formatted ? kMcOk : kMcNotFormatted;
}

// Answers a descriptor or an error code, which the guest gets through sceMcSync. The checks run
// from the name to the entry to its parent, so an existing folder is refused whatever the flags,
// and a missing file without kFioCreate answers kMcNoEntry before anything is created.
int32_t openCardFileAt(int32_t port, const std::string& name, uint32_t flags)
{
    const std::string cardPath = mcResolvePath(port, name);
    const fs::path host = mcCardHostPath(port, cardPath);
    if (cardPath == "/" || namesTemporary(cardPath))
        return kMcRefused;
    const bool exists = entryExists(host);
    if (exists && isCardDirectory(host))
        return kMcRefused;
    if (!exists && !(flags & kFioCreate))
        return kMcNoEntry;
    // Opening never creates the folder a file belongs in; the guest has to make it with sceMcMkdir
    // first.
    if (!isCardDirectory(host.parent_path()))
        return kMcNoEntry;
    CardFileStream stream = openCardFile(mcHostPath(port), host, mcOpenHostFile(flags, exists));
    if (!stream)
        return exists ? kMcRefused : kMcNoEntry;
    const int32_t descriptor = registerMcOpenFile(stream, port, host);
    // Without a descriptor the guest could never close this stream, so it is closed here and its
    // writes are dropped.
    if (descriptor == kMcNoDescriptor)
        closeCardFile(stream, true);
    return descriptor;
}

// Shared by sceMcRead and sceMcWrite, and called with the card mutex held because it uses the
// open-file table. A size below 1 answers 0 before the descriptor is looked at, and an unknown
// descriptor is reported ahead of a bad buffer.
int32_t transfer(uint8_t* rdram, R5900Context* ctx, bool write)
{
    const int32_t descriptor = signedArgument(ctx, 0), size = signedArgument(ctx, 2);
    const uint32_t bufferAddress = argument(ctx, 1);
    if (size < 1)
        return 0;
    // The whole range is resolved before any byte moves, so a buffer that does not fit its region
    // leaves the file position alone.
    uint8_t* buffer = resolveGuestBytes(rdram, bufferAddress, uint64_t(size));
    MemoryCardState& state = memoryCardState();
    auto it = state.openFiles.find(descriptor);
    if (it == state.openFiles.end())
        return kMcNoEntry;
    if (!buffer)
        return kMcRefused;
    CardFileStream& stream = it->second.stream;
    if (write) {
        // A full disk shows here or at the flush; the save then keeps its
        // old contents when the file is closed.
        const int64_t moved = writeCardFile(stream, buffer, size_t(size));
        return moved < 0 || !flushCardFile(stream) ? int32_t(kMcRefused) : int32_t(moved);
    }
    // A short count is a normal answer at the end of the file: 100 bytes asked for with 30 left
    // answer 30, and the next read answers 0. Only ferror tells a failure from that.
    const size_t moved = std::fread(buffer, 1, size_t(size), stream.file);
    if (std::ferror(stream.file)) {
        // The error flag stays set on the stream until cleared, and would make the next successful
        // read look failed.
        std::clearerr(stream.file);
        return kMcRefused;
    }
    return int32_t(moved);
}

// Runs one recorded operation under the card mutex.
template <class Work>
void recorded(int32_t command, Work work)
{
    MemoryCardState& state = memoryCardState();
    std::lock_guard lock(state.mutex);
    // Work's answer is recorded here for sceMcSync to report; the guest call itself answers 0 even
    // when the operation failed.
    recordMcCommand(command, work(state));
}

// A command on the file the descriptor in $a0 has open; a descriptor without
// one answers kMcNoEntry.
template <typename Work>
void recordedOnOpenFile(int32_t command, R5900Context* ctx, Work work)
{
    const int32_t descriptor = signedArgument(ctx, 0);
    recorded(command, [&](MemoryCardState& state) {
        const auto it = state.openFiles.find(descriptor);
        // The iterator handed to work is good only while the mutex is held, and work may erase it,
        // as sceMcClose does.
        return it == state.openFiles.end() ? int32_t(kMcNoEntry) : work(state, it);
    });
}

// A command on the card path in $a2 of the port and slot in $a0 and $a1; a
// port that cannot take a path answers its error.
template <typename Work>
void recordedOnPath(int32_t command, uint8_t* rdram, R5900Context* ctx, Work work)
{
    const int32_t port = signedArgument(ctx, 0), slot = signedArgument(ctx, 1);
    // The name is copied out of guest memory before the lock is taken, so the mutex covers only
    // the card work.
    const std::string name = cardName(rdram, argument(ctx, 2));
    recorded(command, [&](MemoryCardState& state) {
        const int32_t check = checkPathPort(state, port, slot);
        return check != kMcOk ? check : work(state, port, name);
    });
}

}  // namespace

namespace ps2_stubs {

void sceMcInit(uint8_t*, R5900Context* ctx, PS2Runtime*)
{
    // Records no command and clears the pending flag, so a sceMcSync straight after this answers
    // -1.
    resetCardState(false);
    setResult(ctx, 0);
}

void mcResetState(uint8_t*, R5900Context* ctx, PS2Runtime*)
{
    // Keeps each port's formatted flag, so a card the game has unformatted stays that way.
    resetCardState(true);
    setResult(ctx, 0);
}

void sceMcGetInfo(uint8_t* rdram, R5900Context* ctx, PS2Runtime*)
{
    const int32_t port = signedArgument(ctx, 0), slot = signedArgument(ctx, 1);
    // These values stand for a bad port or slot: no card type, no space and kMcNoEntry. A
    // formatted card gives 2, 8192 and 1 with kMcOk; an unformatted one gives 2, 0 and 0 with
    // kMcNotFormatted.
    int32_t type = 0, free = 0, format = 0, result = kMcNoEntry;
    recorded(kMcCommandGetInfo, [&](MemoryCardState& state) {
        if (validPortAndSlot(port, slot)) {
            const bool formatted = state.ports[size_t(port)].formatted;
            type = kMcCardType;
            format = formatted ? 1 : 0;
            free = formatted ? kMcFreeClusters : 0;
            result = formatted ? kMcOk : kMcNotFormatted;
        }
        return result;
    });
    // The three words are written during this call; only the result code waits for sceMcSync.
    storeResultWord(rdram, argument(ctx, 2), type);
    storeResultWord(rdram, argument(ctx, 3), free);
    storeResultWord(rdram, argument(ctx, 4), format);
    std::ostringstream line;
    line << "[MC] GetInfo port=" << port << " type=" << type << " free=" << free << " format=" << format
         << " result=" << result;
    logCardLine(line.str());
    setResult(ctx, 0);
}

void sceMcOpen(uint8_t* rdram, R5900Context* ctx, PS2Runtime*)
{
    const uint32_t flags = argument(ctx, 3);
    recordedOnPath(kMcCommandOpen, rdram, ctx, [&](MemoryCardState&, int32_t port, const std::string& name) {
        // The new descriptor becomes the recorded result, so the guest learns it from sceMcSync
        // and not from this call.
        return openCardFileAt(port, name, flags);
    });
    setResult(ctx, 0);
}

void sceMcClose(uint8_t*, R5900Context* ctx, PS2Runtime*)
{
    recordedOnOpenFile(kMcCommandClose, ctx, [](MemoryCardState& state, auto it) {
        const bool closed = closeCardFile(it->second.stream, it->second.discardAtClose);
        // The entry goes even when closing failed, so the descriptor cannot be used or closed a
        // second time.
        state.openFiles.erase(it);
        return closed ? int32_t(kMcOk) : int32_t(kMcNoEntry);
    });
    setResult(ctx, 0);
}

void sceMcSeek(uint8_t*, R5900Context* ctx, PS2Runtime*)
{
    const int32_t offset = signedArgument(ctx, 1), origin = signedArgument(ctx, 2);
    recordedOnOpenFile(kMcCommandSeek, ctx, [&](MemoryCardState&, auto it) {
        std::FILE* file = it->second.stream.file;
        // Origins other than 1 and 2, not just 0, count from the start of the file.
        const int whence = origin == 1 ? SEEK_CUR : origin == 2 ? SEEK_END : SEEK_SET;
        if (std::fseek(file, offset, whence) != 0)
            return int32_t(kMcRefused);
        const long position = std::ftell(file);
        // The result is a signed 32-bit word whose negative values are errors, so a position past
        // 2,147,483,647 cannot be answered.
        return position < 0 || position > INT32_MAX ? int32_t(kMcRefused) : int32_t(position);
    });
    setResult(ctx, 0);
}

void sceMcRead(uint8_t* rdram, R5900Context* ctx, PS2Runtime*)
{
    // Uses recorded and not recordedOnOpenFile, because transfer looks up the descriptor itself,
    // after its size check.
    recorded(kMcCommandRead, [&](MemoryCardState&) { return transfer(rdram, ctx, false); });
    setResult(ctx, 0);
}

void sceMcWrite(uint8_t* rdram, R5900Context* ctx, PS2Runtime*)
{
    recorded(kMcCommandWrite, [&](MemoryCardState&) { return transfer(rdram, ctx, true); });
    setResult(ctx, 0);
}

void sceMcFlush(uint8_t*, R5900Context* ctx, PS2Runtime*)
{
    recordedOnOpenFile(kMcCommandFlush, ctx, [](MemoryCardState&, auto it) {
        return flushCardFile(it->second.stream) ? int32_t(kMcOk) : int32_t(kMcRefused);
    });
    setResult(ctx, 0);
}

void sceMcMkdir(uint8_t* rdram, R5900Context* ctx, PS2Runtime*)
{
    recordedOnPath(kMcCommandMkdir, rdram, ctx, [](MemoryCardState&, int32_t port, const std::string& name) {
        std::error_code ec;
        // The port's folder may not exist on the host yet, and the new folder is made beneath it.
        // A failure here is not answered directly but shows in the steps below.
        fs::create_directories(mcHostPath(port), ec);
        const std::string cardPath = mcResolvePath(port, name);
        if (namesTemporary(cardPath))
            return int32_t(kMcRefused);
        const fs::path host = mcCardHostPath(port, cardPath);
        // Making a folder that is already there succeeds; a file of that name refuses it.
        if (entryExists(host))
            return isCardDirectory(host) ? int32_t(kMcOk) : int32_t(kMcRefused);
        if (beneath::makeFolder(mcHostPath(port), host))
            return int32_t(kMcOk);
        // Tells the two failures apart: a missing parent answers kMcNoEntry, anything else
        // kMcRefused.
        return isCardDirectory(host.parent_path()) ? int32_t(kMcRefused) : int32_t(kMcNoEntry);
    });
    setResult(ctx, 0);
}

void sceMcChdir(uint8_t* rdram, R5900Context* ctx, PS2Runtime*)
{
    const int32_t port = signedArgument(ctx, 0), slot = signedArgument(ctx, 1);
    const uint32_t pathAddress = argument(ctx, 2), reportAddress = argument(ctx, 3);
    const std::string path = cardName(rdram, pathAddress);
    // This is what a bad port reports. A valid port reports its current folder even when the
    // change fails.
    std::string reported = "/";
    int32_t result = kMcOk;
    recorded(kMcCommandChdir, [&](MemoryCardState& state) {
        if (!validPortAndSlot(port, slot))
            return result = kMcNoEntry;
        McPortState& card = state.ports[size_t(port)];
        reported = card.cwd;
        if (!card.formatted)
            return result = kMcNotFormatted;
        // An empty path leaves the folder as it is, which lets the guest ask where it is.
        const std::string target = path.empty() ? card.cwd : mcResolvePath(port, path);
        // The root is accepted without looking at the host, so changing to it works even before
        // the port's folder exists.
        if (target != "/" && !isCardDirectory(mcCardHostPath(port, target)))
            return result = kMcNoEntry;
        card.cwd = reported = target;
        return result = kMcOk;
    });
    std::ostringstream line;
    line << "[MC] Chdir port=" << port << " '" << path << "' -> result=" << result << " cwd='" << reported << "'";
    logCardLine(line.str());
    // The path is written whole with its terminator or not at all, and an address that does not
    // resolve leaves the recorded result unchanged.
    if (reportAddress != 0)
        if (uint8_t* out = resolveGuestBytes(rdram, reportAddress, reported.size() + 1))
            std::memcpy(out, reported.c_str(), reported.size() + 1);
    setResult(ctx, 0);
}

void sceMcGetDir(uint8_t* rdram, R5900Context* ctx, PS2Runtime*)
{
    const int32_t port = signedArgument(ctx, 0), slot = signedArgument(ctx, 1);
    const std::string name = cardName(rdram, argument(ctx, 2));
    const int32_t maxEntries = signedArgument(ctx, 4);
    const uint32_t table = argument(ctx, 5);
    int32_t result = 0;
    recorded(kMcCommandGetDir, [&](MemoryCardState& state) {
        // Assigned to the outer variable as well as returned, because the log line below needs it
        // after the lock is gone.
        result = checkPathPort(state, port, slot);
        if (result == kMcOk)
            result = listCardDirectory(port, name, maxEntries, rdram, table);
        return result;
    });
    std::ostringstream line;
    line << "[MC] GetDir port=" << port << " '" << name << "' maxent=" << maxEntries << " -> result=" << result;
    logCardLine(line.str());
    setResult(ctx, 0);
}

void sceMcSetFileInfo(uint8_t* rdram, R5900Context* ctx, PS2Runtime*)
{
    recordedOnPath(kMcCommandSetFileInfo, rdram, ctx, [](MemoryCardState&, int32_t port, const std::string& name) {
        // Answers only whether the entry exists; nothing about the host file is changed.
        return entryExists(mcCardHostPath(port, mcResolvePath(port, name))) ? int32_t(kMcOk) : int32_t(kMcNoEntry);
    });
    setResult(ctx, 0);
}

void sceMcDelete(uint8_t* rdram, R5900Context* ctx, PS2Runtime*)
{
    recordedOnPath(kMcCommandDelete, rdram, ctx, [](MemoryCardState& state, int32_t port, const std::string& name) {
        const std::string cardPath = mcResolvePath(port, name);
        // The root can never be deleted, and a temporary name answers as if nothing were there, in
        // keeping with the listing that leaves such files out.
        if (cardPath == "/" || namesTemporary(cardPath))
            return int32_t(kMcNoEntry);
        const fs::path host = mcCardHostPath(port, cardPath);
        if (!entryExists(host))
            return int32_t(kMcNoEntry);
        const bool directory = isCardDirectory(host);
        if (directory && !folderIsEmpty(host))
            return int32_t(kMcNotEmpty);
        // folderIsEmpty passed over these files, but they would still stand in the way of removing
        // the folder.
        if (directory)
            removeCardTemporariesIn(host);
        // Open files are marked only after the removal succeeds, so a refused delete leaves them
        // able to save. For a folder, the mark also reaches the files directly inside it.
        if (!beneath::removeEntry(mcHostPath(port), host))
            return int32_t(kMcRefused);
        // A file open for writing must not bring the deleted save back.
        for (auto& [descriptor, open] : state.openFiles)
            if (open.hostPath == host || (directory && open.hostPath.parent_path() == host))
                open.discardAtClose = true;
        return int32_t(kMcOk);
    });
    setResult(ctx, 0);
}

namespace {

// Formatting and unformatting both wipe the port's host folder and differ only in the flag they
// leave. After an unformat, commands that name a path answer kMcNotFormatted until the port is
// formatted or sceMcInit runs.
void formatPort(R5900Context* ctx, int32_t command, bool formatted)
{
    const int32_t port = signedArgument(ctx, 0), slot = signedArgument(ctx, 1);
    recorded(command, [&](MemoryCardState& state) {
        if (!validPortAndSlot(port, slot))
            return int32_t(kMcNoEntry);
        // Closed with their writes dropped and before the wipe, so that no file can be saved into
        // the emptied folder afterwards. The other port's files stay open.
        closeOpenFiles(state, [&](const McOpenFile& open) { return open.port == port; }, true);
        const fs::path folder = mcHostPath(port);
        std::error_code ec;
        fs::remove_all(folder, ec);
        ec.clear();
        fs::create_directories(folder, ec);
        if (ec)
            return int32_t(kMcNoEntry);
        // The old current folder has just been deleted, so the port goes back to the root.
        state.ports[size_t(port)].cwd = "/";
        state.ports[size_t(port)].formatted = formatted;
        return int32_t(kMcOk);
    });
    setResult(ctx, 0);
}

}  // namespace

void sceMcFormat(uint8_t*, R5900Context* ctx, PS2Runtime*)
{
    formatPort(ctx, kMcCommandFormat, true);
}

void sceMcUnformat(uint8_t*, R5900Context* ctx, PS2Runtime*)
{
    formatPort(ctx, kMcCommandUnformat, false);
}

void sceMcSync(uint8_t* rdram, R5900Context* ctx, PS2Runtime*)
{
    MemoryCardState& state = memoryCardState();
    bool pending = false;
    int32_t command = 0, result = 0;
    {
        // The flag is read and cleared under one lock, so each recorded result is reported once:
        // the first call answers 1 and a repeat answers -1. Nothing is waited for, since a command
        // has finished by the time its own call returns.
        std::lock_guard lock(state.mutex);
        pending = state.pending;
        state.pending = false;
        command = state.lastCommand;
        result = state.lastResult;
    }
    if (!pending) {
        setResult(ctx, -1);
        return;
    }
    std::ostringstream line;
    line << "[MC] Sync cmd=" << command << " result=" << result;
    logCardLine(line.str());
    storeResultWord(rdram, argument(ctx, 1), command);
    storeResultWord(rdram, argument(ctx, 2), result);
    setResult(ctx, 1);
}

}  // namespace ps2_stubs

const std::array<GuestFunction, kMcRequestCount>& memoryCardRequestTable()
{
    using namespace ps2_stubs;
    // The position is the request number that runMemoryCardRequest takes: 0 is sceMcInit, 2 is
    // sceMcOpen. Reordering changes what existing requests do, and raising kMcRequestCount without
    // adding a function leaves an empty entry that passes the index check.
    static const std::array<GuestFunction, kMcRequestCount> table = {
        sceMcInit, sceMcGetInfo, sceMcOpen,        sceMcClose,  sceMcSeek,     sceMcRead,     sceMcWrite, sceMcFlush,
        sceMcChdir, sceMcGetDir, sceMcSetFileInfo, sceMcDelete, sceMcFormat, sceMcUnformat, sceMcMkdir,
    };
    return table;
}

int32_t runMemoryCardRequest(const std::array<int32_t, 6>& request, uint8_t* rdram, PS2Runtime* runtime)
{
    // The cast turns a negative number into a very large one, so the single comparison rejects
    // both ends: -1 becomes 4,294,967,295.
    const uint32_t index = uint32_t(request[0]);
    if (index >= kMcRequestCount)
        return -1;
    // The request runs on a register set of its own, so no running guest code has its registers
    // changed.
    R5900Context ctx;
    resetR5900Context(ctx);
    // The five words after the number fill argument slots 0 to 4. sceMcGetDir also reads slot 5,
    // its table address, which keeps whatever the reset gave it.
    static constexpr int kArgumentRegisters[5] = {guest_reg::a0, guest_reg::a1, guest_reg::a2, guest_reg::a3,
                                                  guest_reg::t0};
    for (size_t i = 0; i < 5; ++i) {
        // The signed 32-bit word is widened with its sign, so a negative argument stays negative
        // in the 64-bit register.
        ctx.gpr[kArgumentRegisters[i]].s64[0] = request[i + 1];
        ctx.gpr[kArgumentRegisters[i]].u64[1] = 0;
    }
    memoryCardRequestTable()[index](rdram, &ctx, runtime);
    // The handler leaves only 0 in its result register, so the real answer, such as a descriptor
    // or an error, is taken from the recorded state.
    return snapshotMemoryCards().lastResult;
}
