/*
 * Wraps chosen guest functions in steps that print their arguments and results, picked by the
 * words in LY1_TRACE. Installing walks the words in order, saves the function now at each matching
 * row's address and puts that row's own entry in its place. When the guest calls the address,
 * runTraceHook collects the registers, runs the before step, the saved function and then the after
 * step. Call and line counts sit in HookSlots, and what the steps remember between calls sits in
 * TraceState; neither is locked.
 */
#include "TraceHooks.h"

#include "BeneathRoot.h"
#include "PS2Runtime.h"
#include "ThreadsDump.h"
#include "TraceOutput.h"
#include "stubs/GuestMemory.h"

#include "common/TraceWords.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <utility>

namespace lyr {
namespace {

// The trace words, looked for as substrings of LY1_TRACE in this order.
enum TraceWord : std::uint32_t {
    kScores = 1u << 0,
    kSdr = 1u << 1,
    kFiles = 1u << 2,
    kCheats = 1u << 3,
    kModal = 1u << 4,
    kUi = 1u << 5,
    kDraw = 1u << 6,
    kPad = 1u << 7,
    kLibpad = 1u << 8,
    kPadmode = 1u << 9,
    kHeap = 1u << 10,
    kStack = 1u << 11,
    kThreads = 1u << 12,
};

// This is also the order of installation, which decides the nesting where two rows share an
// address: "stack" comes after "draw", so at 0x19AF38 stackChain runs before drawFrame.
constexpr std::pair<const char*, TraceWord> kWordOrder[] = {
    {"scores", kScores}, {"sdr", kSdr},       {"files", kFiles},     {"cheats", kCheats}, {"modal", kModal},
    {"ui", kUi},         {"draw", kDraw},     {"pad", kPad},         {"libpad", kLibpad}, {"padmode", kPadmode},
    {"heap", kHeap},     {"stack", kStack},   {"threads", kThreads},
};

// Guest data of this release that the traces read.
constexpr std::uint32_t kRingSource = 0x1AD1FC0;   // the SIF ring the ring dump saves
constexpr std::uint32_t kRingBytes = 0xC000;
constexpr std::uint32_t kRingDumpMatch = 6;        // the matching SifSetDma call that saves it
constexpr std::uint32_t kCheatTableWord = 0x3DE7B0;
constexpr std::uint32_t kHeapDescriptors = 0x421E84;
// The lower bound keeps small integers and flags from being taken for text pointers.
constexpr std::uint32_t kTextPointerFirst = 0x100001;  // where the game's texts can lie
constexpr std::uint32_t kTextPointerLast = 0x1FFFFFF;
// The scan reads the instruction 8 bytes before a return address, so this lowest one still reads
// at 0x100000.
constexpr std::uint32_t kCodeFirst = 0x100008;     // return addresses the stack scan accepts
constexpr std::uint32_t kCodeEnd = 0x466694;
constexpr std::size_t kTextBytes = 256;

// The registers of one hooked call, as they were at entry.
struct TraceCall {
    std::uint8_t* rdram;
    R5900Context* ctx;
    PS2Runtime* runtime;
    std::uint64_t tick;
    // Copied before the wrapped function runs, so an after step still sees the arguments even when
    // the call has overwritten the registers.
    std::uint32_t a0, a1, a2, a3, t0, t1, t2, ra, sp;
    std::uint32_t call;    // this hook's call number, from 1
    // Refers to the slot in HookSlots, so the count lasts from call to call although TraceCall
    // itself does not.
    std::uint32_t& lines;  // lines this hook has printed
    std::uint32_t v0 = 0;  // after the wrapped function (kind C)
};

using TraceStep = void (*)(TraceCall&);

// Kind T and N hooks work before the wrapped function, kind C after it.
struct TraceHook {
    std::uint32_t address;
    // A mask, since one row can serve several words: the scePadInfoMode row belongs to both
    // kLibpad and kPadmode.
    std::uint32_t words;  // the words that install it
    TraceStep before;
    TraceStep after;
};

// Indexed by PadFunction, as padSignatures is, so the names and the enumerators must stay in the
// same order.
constexpr const char* kPadFunctionNames[] = {"scePadRead",        "scePadGetState", "scePadInfoMode",
                                             "scePadSetMainMode", "scePadPortOpen", "scePadGetReqState"};
enum PadFunction { kPadRead, kPadGetState, kPadInfoMode, kPadSetMainMode, kPadPortOpen, kPadGetReqState };

enum DrawCounter { kDrawShowing, kDrawFaces, kMultiMesh, kRndText, kStartDecode, kEndDecode, kSetFrame, kStreamChunk };

// Touched by the game thread only, like the hooks.
struct TraceState {
    std::string ringDumpPath;
    std::uint32_t ringMatches = 0;
    std::uint32_t sifLines = 0;
    // Shared by the three dialog hooks, so their limit counts all of them together, unlike the
    // per-hook lines.
    std::uint32_t modalLines = 0;
    std::uint64_t readAsyncCalls = 0;
    // Keyed by the guest address of the file object. A new file at an old address replaces the
    // name; entries are otherwise kept until the reset.
    std::map<std::uint32_t, std::string> fileNames;
    bool cheatsListed = false;
    std::array<std::uint32_t, 8> drawCounters{};
    std::uint32_t panelsLoadedCalls = 0;
    std::array<std::uint32_t, 3> lastPoll{};  // state, current, next
    std::array<std::uint64_t, std::size(kPadFunctionNames)> padSignatures{};
    std::uint8_t lastMode = 0;
    std::uint8_t lastStick = 0;
};

TraceState& state()
{
    static TraceState s;
    return s;
}

// ---- Guest reads ----

std::uint8_t guestByte(std::uint8_t* rdram, std::uint32_t address)
{
    const GuestSpan span = resolveGuestSpan(rdram, address);
    return span && !span.unmapped ? span.data[0] : 0;
}

std::string guestText(std::uint8_t* rdram, std::uint32_t address, std::size_t maxBytes = kTextBytes)
{
    return readGuestStringInRegion(rdram, address, maxBytes);
}

// The members of a guest object that point at readable texts.
std::string describe(std::uint8_t* rdram, std::uint32_t object)
{
    if (object == 0)
        return "(null)";
    std::string out;
    const GuestSpan span = resolveGuestSpan(rdram, object);
    if (!span || span.unmapped)
        return out;
    // Looks at no more than the first 64 bytes of the object, and at fewer where its region ends
    // sooner.
    const std::uint32_t words = std::min<std::uint32_t>(16, span.size / 4);
    for (std::uint32_t i = 0; i < words; ++i) {
        std::uint32_t member;
        // Copied bytewise because the object's address need not be aligned to 4.
        std::memcpy(&member, span.data + 4 * i, 4);
        if (member < kTextPointerFirst || member > kTextPointerLast)
            continue;
        const std::string text = guestText(rdram, member);
        const bool printable = std::all_of(text.begin(), text.end(), [](char ch) { return ch >= 32 && ch <= 126; });
        // Three printable characters at least, to drop most words that merely look like pointers.
        // A member at byte 20 that points at "main" adds " +20='main'".
        if (text.size() >= 3 && printable)
            appendf(out, " +%u='%s'", 4 * i, text.substr(0, 32).c_str());
    }
    return out;
}

// Counts a line against a limit; false once the limit is reached.
bool takeLine(std::uint32_t& lines, std::uint32_t limit)
{
    // The count stops at the limit, so it cannot wrap round and start the printing again. A limit
    // of 40 gives exactly 40 lines.
    if (lines >= limit)
        return false;
    ++lines;
    return true;
}

// ---- "scores" ----

void scoresSetEntry(TraceCall& c)
{
    if (!takeLine(c.lines, 601))
        return;
    emitTracef("[scores] %llu Set entry %x name '%s' score %d ra %x\n", ull(c.tick), c.a0,
               guestText(c.rdram, c.a1, 31).c_str(), std::int32_t(c.a2), c.ra);
}

void scoresSongHighScores(TraceCall& c)
{
    if (!takeLine(c.lines, 201))
        return;
    emitTracef("[scores] %llu SongHighScores(%x, '%s') ra %x\n", ull(c.tick), c.a0,
               guestText(c.rdram, c.a1, 47).c_str(), c.ra);
}

void scoresAddHighScore(TraceCall& c)
{
    emitTracef("[scores] %llu HighScoreDB::AddHighScore(%x, name %x, %d) ra %x\n", ull(c.tick), c.a0, c.a1,
               std::int32_t(c.a2), c.ra);
}

void scoresCheckHighScore(TraceCall& c)
{
    emitTracef("[scores] %llu HighScoreDB::CheckHighScore(%x, %d) ra %x\n", ull(c.tick), c.a0,
               std::int32_t(c.a1), c.ra);
}

void scoresCurrentList(TraceCall& c)
{
    if (!takeLine(c.lines, 41))
        return;
    emitTracef("[scores] %llu HighScoreDB::CurrentList(%x) ra %x\n", ull(c.tick), c.a0, c.ra);
}

// ---- "sdr" ----

void sdrRemote(TraceCall& c)
{
    if (!takeLine(c.lines, 400))
        return;
    emitTracef("[sdr] %llu ra %x sceSdRemote(%x, cmd %x, %x, %x, %x, %x, %x) -> %x\n", ull(c.tick), c.ra, c.a0,
               c.a1, c.a2, c.a3, c.t0, c.t1, c.t2, c.v0);
}

void writeRingDump(std::uint8_t* rdram, const std::string& path)
{
    const std::uint8_t* ring = resolveGuestBytes(rdram, kRingSource, kRingBytes);
    if (!ring)
        return;
    // Only a regular file: a FIFO would block the guest thread in open().
    std::FILE* file = beneath::openRegularStream(path, "wb");
    if (!file)
        return;  // a dump that cannot be made is no reason to disturb the game
    std::fwrite(ring, 1, kRingBytes, file);
    std::fclose(file);
}

void sdrSifSetDma(TraceCall& c)
{
    TraceState& s = state();
    const std::int32_t records = std::int32_t(c.a1);
    // The order of the tests matters: ringMatches rises only for a call whose first record has the
    // ring as its source, and stops at 6. The dump is therefore tried once, at the sixth such
    // call, and before the wrapped function runs.
    if (!s.ringDumpPath.empty() && records > 0 && loadGuestWord(c.rdram, c.a0) == kRingSource &&
        s.ringMatches < kRingDumpMatch && ++s.ringMatches == kRingDumpMatch)
        writeRingDump(c.rdram, s.ringDumpPath);
    // records is signed, so zero or a negative count prints nothing. takeLine stands last so that
    // the line limit is charged only for a record that is really printed.
    for (std::int32_t i = 0; i < std::min(records, 4) && takeLine(s.sifLines, 300); ++i) {
        const std::uint32_t record = c.a0 + 16 * std::uint32_t(i);
        const std::uint32_t source = loadGuestWord(c.rdram, record);
        emitTracef("[sdr] %llu ra %x SifSetDma src %x dst %x size %x attr %x data %08x %08x %08x %08x\n", ull(c.tick),
                   c.ra, source, loadGuestWord(c.rdram, record + 4), loadGuestWord(c.rdram, record + 8),
                   loadGuestWord(c.rdram, record + 12), loadGuestWord(c.rdram, source),
                   loadGuestWord(c.rdram, source + 4), loadGuestWord(c.rdram, source + 8),
                   loadGuestWord(c.rdram, source + 12));
    }
}

// 32-bit FNV-1a of the data bytes, as many as the region holds.
std::uint32_t fnv1a(std::uint8_t* rdram, std::uint32_t address, std::uint32_t length)
{
    // This start value is also the result when there is nothing to hash, so "fnv 811c9dc5" in a
    // trace means an unmapped address or a length of 0.
    std::uint32_t hash = 0x811C9DC5u;
    const GuestSpan span = resolveGuestSpan(rdram, address);
    if (!span || span.unmapped)
        return hash;
    // The cap bounds the time that a bad length could cost the game thread, and span.size keeps
    // the loop inside the region.
    const std::uint32_t count = std::min({length, std::uint32_t(65536), span.size});
    for (std::uint32_t i = 0; i < count; ++i)
        hash = (hash ^ span.data[i]) * 0x01000193u;
    return hash;
}

void sdrStreamCallback(TraceCall& c)
{
    if (!takeLine(c.lines, 60))
        return;
    const std::uint32_t record = c.a1;
    // The record holds the data's guest address at byte 8 and its length at byte 12; the line
    // prints the first three data words and a hash over the data.
    const std::uint32_t data = loadGuestWord(c.rdram, record + 8);
    const std::uint32_t length = loadGuestWord(c.rdram, record + 12);
    emitTracef("[sdr] %llu StreamPCM cb %x: %x %x data %x len %x %x %x bytes %08x %08x %08x fnv %08x\n", ull(c.tick),
               record, loadGuestWord(c.rdram, record), loadGuestWord(c.rdram, record + 4), data, length,
               loadGuestWord(c.rdram, record + 16), loadGuestWord(c.rdram, record + 20), loadGuestWord(c.rdram, data),
               loadGuestWord(c.rdram, data + 4), loadGuestWord(c.rdram, data + 8), fnv1a(c.rdram, data, length));
}

void sdrDecoderEndPut(TraceCall& c)
{
    if (!takeLine(c.lines, 40))
        return;
    std::string line;
    appendf(line, "[sdr] %llu audioDecEndPut ad %x size %x words", ull(c.tick), c.a0, c.a1);
    for (std::uint32_t i = 0; i < 24; ++i)
        appendf(line, " %x", loadGuestWord(c.rdram, c.a0 + 4 * i));
    line += '\n';
    emitTraceText(line);
}

void sdrDecoderReset(TraceCall& c)
{
    emitTracef("[sdr] %llu audioDecReset ad %x ra %x\n", ull(c.tick), c.a0, c.ra);
}

// ---- "files" ----

const char* fileName(std::uint32_t object)
{
    // The returned pointer belongs to the map's string and holds only until that entry changes, so
    // callers print it at once. An object that filesArkFile has not seen gives "?".
    const auto& names = state().fileNames;
    const auto it = names.find(object);
    return it == names.end() ? "?" : it->second.c_str();
}

void filesArkFile(TraceCall& c)
{
    // The reference creates the entry when the address is new, and the assignment below overwrites
    // the name of an earlier object there.
    std::string& name = state().fileNames[c.a0];
    name = guestText(c.rdram, c.a1);
    emitTracef("[ly2 files] ArkFile %s mode %u\n", name.c_str(), c.a2);
}

void filesDataReadFile(TraceCall& c)
{
    emitTracef("[ly2 files] DataReadFile %s\n", guestText(c.rdram, c.a0).c_str());
}

void filesReadAsync(TraceCall& c)
{
    const std::uint64_t call = ++state().readAsyncCalls;
    // Calls 1 to 2999 are all printed, after that only multiples of 20000, so a long session still
    // shows that reads go on.
    if (call >= 3000 && call % 20000 != 0)
        return;
    emitTracef("[ly2 files] ReadAsync %s bytes %u tick %llu ra %x buf %x #%llu\n", fileName(c.a0), c.a2,
               ull(c.tick), c.ra, c.a1, ull(call));
}

void filesReadDone(TraceCall& c)
{
    if (!takeLine(c.lines, 4000))
        return;
    emitTracef("[ly2 files] ReadDone? %s\n", fileName(c.a0));
}

// ---- "cheats" ----

void listLongCheats(std::uint8_t* rdram, std::uint32_t table)
{
    // The table keeps the start and end addresses of an array of 20-byte entries. The test end >
    // first keeps the unsigned subtraction from wrapping; a distance of 60 gives 3 entries, and 64
    // is the most listed.
    const std::uint32_t first = loadGuestWord(rdram, table + 40);
    const std::uint32_t end = loadGuestWord(rdram, table + 44);
    const std::uint32_t entries = end > first ? std::min<std::uint32_t>((end - first) / 20, 64) : 0;
    for (std::uint32_t i = 0; i < entries; ++i) {
        const std::uint32_t entry = first + 20 * i;
        const std::uint32_t from = loadGuestWord(rdram, entry);
        const std::uint32_t to = loadGuestWord(rdram, entry + 4);
        // Each entry starts with the start and end of its own word list, bounded in the same way
        // but at 16 words.
        const std::uint32_t words = to > from ? std::min<std::uint32_t>((to - from) / 4, 16) : 0;
        std::string line = "[ly2 cheats] long cheat:";
        for (std::uint32_t k = 0; k < words; ++k)
            appendf(line, " %d", std::int32_t(loadGuestWord(rdram, from + 4 * k)));
        line += '\n';
        emitTraceText(line);
    }
}

void cheatsButton(TraceCall& c)
{
    TraceState& s = state();
    // The flag is set only once the table address is nonzero, so a press that comes too early
    // leaves the listing to a later one.
    if (!s.cheatsListed) {
        if (const std::uint32_t table = loadGuestWord(c.rdram, kCheatTableWord)) {
            s.cheatsListed = true;
            listLongCheats(c.rdram, table);
        }
    }
    // Two loads, because a1 points at a word that holds the address of the button pointer.
    const std::uint32_t button = loadGuestWord(c.rdram, loadGuestWord(c.rdram, c.a1));
    emitTracef("[ly2 cheats] button %d pad %d tick %llu\n", std::int32_t(loadGuestWord(c.rdram, button + 16)),
               std::int32_t(loadGuestWord(c.rdram, button + 24)), ull(c.tick));
}

void cheatsEntered(TraceCall& c)
{
    emitTracef("[ly2 cheats] cheat entered, script %x tick %llu\n", c.a1, ull(c.tick));
}

// ---- "modal" ----

void modalDialog(TraceCall& c)
{
    if (!takeLine(state().modalLines, 20))
        return;
    emitTraceText("[ly2 modal] " + guestText(c.rdram, c.a1) + "\n");
}

// ---- "ui" ----

void uiEnter(TraceCall& c)
{
    emitTraceText("[ly2 ui] Enter" + describe(c.rdram, c.a0) + " from" + describe(c.rdram, c.a1) + "\n");
}

void uiPushScreen(TraceCall& c)
{
    emitTraceText("[ly2 ui] PushScreen" + describe(c.rdram, c.a1) + "\n");
}

void uiPopScreen(TraceCall& c)
{
    emitTraceText("[ly2 ui] PopScreen" + describe(c.rdram, c.a1) + "\n");
}

void uiDraw(TraceCall& c)
{
    // Prints calls 1, 121, 241 and so on, so the first draw is shown at once.
    if ((c.call - 1) % 120 != 0)
        return;
    std::string line;
    appendf(line, "[ly2 ui] Draw #%u", c.call);
    emitTraceText(line + describe(c.rdram, c.a0) + "\n");
}

void uiGotoScreen(TraceCall& c)
{
    std::string line;
    appendf(line, " flags %u,%u\n", c.a2, c.a3);
    emitTraceText("[ly2 ui] GotoScreen" + describe(c.rdram, c.a1) + line);
}

void uiPoll(TraceCall& c)
{
    TraceState& s = state();
    const std::array<std::uint32_t, 3> words = {loadGuestWord(c.rdram, c.a0 + 128), loadGuestWord(c.rdram, c.a0 + 100),
                                                loadGuestWord(c.rdram, c.a0 + 116)};
    // Prints when one of the three words changes, and on every 600th call as a sign of life while
    // nothing does.
    if (words == s.lastPoll && c.call % 600 != 0)
        return;
    s.lastPoll = words;
    emitTracef("[ly2 ui] Poll #%u this=%x state=%x current=%x next=%x ArePanelsLoaded calls=%u\n", c.call, c.a0,
               words[0], words[1], words[2], s.panelsLoadedCalls);
}

void uiPanelsLoaded(TraceCall&)
{
    // Only counts; uiPoll prints the running total, which is not cleared between its lines.
    ++state().panelsLoadedCalls;
}

// ---- "draw" ----

template <DrawCounter Counter>
void drawCount(TraceCall&)
{
    // The counter is a template argument because a TraceStep gets nothing that tells it which
    // table row it serves.
    ++state().drawCounters[Counter];
}

void drawFrame(TraceCall& c)
{
    // Unlike uiDraw this waits for call 120, since the line sums up the counts gathered since the
    // last one; they are cleared after printing.
    if (c.call % 120 != 0)
        return;
    auto& n = state().drawCounters;
    std::string line;
    appendf(line,
            "[ly2 draw] frame %u PsMesh::DrawShowing=%u DrawFaces=%u PsMultiMesh=%u RndText=%u | PsMovie "
            "StartDecode=%u EndDecode=%u SetFrame=%u StreamChunk=%u\n",
            c.call, n[kDrawShowing], n[kDrawFaces], n[kMultiMesh], n[kRndText], n[kStartDecode], n[kEndDecode],
            n[kSetFrame], n[kStreamChunk]);
    emitTraceText(line);
    n.fill(0);
}

// ---- "pad" ----

void padDown(TraceCall& c)
{
    emitTracef("[ly2 pad] down tick %llu msg %x\n", ull(c.tick), c.a1);
}

void padUp(TraceCall& c)
{
    emitTracef("[ly2 pad] up tick %llu\n", ull(c.tick));
}

void padClientPoll(TraceCall& c)
{
    if (c.call % 30 != 0)
        return;
    emitTracef("[ly2 pad] JoypadClientPoll #%u tick %llu\n", c.call, ull(c.tick));
}

void padSystemPoll(TraceCall& c)
{
    if (c.call % 30 != 0)
        return;
    emitTracef("[ly2 pad] SystemPoll #%u tick %llu\n", c.call, ull(c.tick));
}

void padClientObjectPoll(TraceCall& c)
{
    if (c.call % 300 != 0)
        return;
    emitTracef("[ly2 pad] JoypadClient::Poll #%u this %x tick %llu\n", c.call, c.a0, ull(c.tick));
}

// ---- "libpad" and "padmode" ----

// Prints a pad-library result only when it differs from the function's last
// one for the same arguments.
template <PadFunction Function>
void libpadResult(TraceCall& c)
{
    // The arguments are mixed in with the result, so the same result for another port counts as a
    // change too. The stored value starts at 0, so a first call whose arguments and result are all
    // 0 prints nothing.
    const std::uint64_t signature = std::uint64_t(c.v0) ^ (std::uint64_t(c.a2) << 20) ^
                                    (std::uint64_t(c.a0) << 48) ^ (std::uint64_t(c.a1) << 40);
    std::uint64_t& last = state().padSignatures[Function];
    if (signature == last)
        return;
    last = signature;
    emitTracef("[ly2 libpad] tick %llu %s(%u, %u, %x) = %d\n", ull(c.tick), kPadFunctionNames[Function], c.a0,
               c.a1, c.a2, std::int32_t(c.v0));
}

// The first port's mode byte and left-stick vertical byte after each read.
void padmodeRead(TraceCall& c)
{
    if (c.a0 != 0)
        return;
    TraceState& s = state();
    // Runs as an after step, so the buffer at a2 already holds what this read put there.
    const std::uint8_t mode = guestByte(c.rdram, c.a2 + 1);
    const std::uint8_t stick = guestByte(c.rdram, c.a2 + 7);
    // A change of stick alone is printed only if the old or the new value is below 96. So 128 to
    // 40 and back to 128 both print, while jitter from 128 to 120 stays silent.
    if (mode != s.lastMode || (stick != s.lastStick && (stick < 96 || s.lastStick < 96))) {
        emitTracef("[ly2 libpad] tick %llu read mode %x ly %x\n", ull(c.tick), mode, stick);
    }
    // Updated on silent reads too, so each read is compared with the one just before it, not with
    // the last one printed.
    s.lastMode = mode;
    s.lastStick = stick;
}

// ---- "heap" ----

void heapCompact(TraceCall& c)
{
    // Prints calls 1, 101, 201 and so on, and besides these every call where the first word at a0
    // is 0.
    if ((c.call - 1) % 100 != 0 && loadGuestWord(c.rdram, c.a0) != 0)
        return;
    std::string line;
    appendf(line, "[ly2 heap] Compact heap %x words", c.a0);
    for (std::uint32_t i = 0; i < 8; ++i)
        appendf(line, " %x", loadGuestWord(c.rdram, c.a0 + 4 * i));
    line += " | heaps";
    for (std::uint32_t i = 0; i < 4; ++i) {
        // Shows the first two words of four descriptors that lie 32 bytes apart.
        const std::uint32_t heap = kHeapDescriptors + 32 * i;
        appendf(line, " [%x %x]", loadGuestWord(c.rdram, heap), loadGuestWord(c.rdram, heap + 4));
    }
    appendf(line, " max %u tick %llu\n", c.a1, ull(c.tick));
    emitTraceText(line);
}

bool heapBlockCallShown(std::uint32_t call)
{
    // Shows the first 40 calls and then one in 5000, so a function called very often does not
    // flood the trace.
    return call <= 40 || call % 5000 == 0;
}

void heapMove(TraceCall& c)
{
    if (!heapBlockCallShown(c.call))
        return;
    emitTracef("[ly2 heap] move #%u a0 %x a1 %x a2 %x a3 %x tick %llu\n", c.call, c.a0, c.a1, c.a2, c.a3,
               ull(c.tick));
}

void heapCopy(TraceCall& c)
{
    if (!heapBlockCallShown(c.call))
        return;
    emitTracef("[ly2 heap] copy #%u from %x to %x words %u tick %llu\n", c.call, c.a0, c.a1, c.a2, ull(c.tick));
}

// ---- "stack" ----

bool isCallSite(std::uint8_t* rdram, std::uint32_t returnAddress)
{
    // The range test comes before the load, so an arbitrary stack word does not lead to a read
    // outside the code.
    if (returnAddress < kCodeFirst || returnAddress >= kCodeEnd || returnAddress % 4 != 0)
        return false;
    // A MIPS call returns behind its delay slot, so the call instruction lies 8 bytes before the
    // return address.
    const std::uint32_t instruction = loadGuestWord(rdram, returnAddress - 8);
    // The JALR mask ignores the two register fields, so a call through any register matches:
    // 0x0040F809 masked gives 9.
    return (instruction >> 26) == 3 || (instruction & 0xFC1F07FFu) == 9;  // JAL, JALR
}

void stackChain(TraceCall& c)
{
    if ((c.call - 1) % 120 != 0)
        return;
    std::string line;
    appendf(line, "[ly2 stack] ra=%x chain", c.ra);
    const GuestSpan span = resolveGuestSpan(c.rdram, c.sp);
    // The scan ends where the stack's region does.
    const std::uint32_t words = span && !span.unmapped ? std::min<std::uint32_t>(2048, span.size / 4) : 0;
    int found = 0;
    for (std::uint32_t i = 0; i < words && found < 24; ++i) {
        std::uint32_t word;
        std::memcpy(&word, span.data + 4 * i, 4);
        // No frames are followed: each stack word that lies just behind a call instruction is
        // taken. Return addresses left over from finished calls can therefore appear in the chain.
        if (isCallSite(c.rdram, word)) {
            appendf(line, " %x", word);
            ++found;
        }
    }
    line += '\n';
    emitTraceText(line);
}

// ---- The hook table ----

constexpr TraceHook kHooks[] = {
    {0x13C498, kScores, scoresSetEntry, nullptr},
    {0x13CC20, kScores, scoresSongHighScores, nullptr},
    {0x13D198, kScores, scoresAddHighScore, nullptr},
    {0x13D140, kScores, scoresCheckHighScore, nullptr},
    {0x13D0C0, kScores, scoresCurrentList, nullptr},
    {0x2F6920, kSdr, nullptr, sdrRemote},
    {0x2F74A0, kSdr, sdrSifSetDma, nullptr},
    {0x21B980, kSdr, sdrStreamCallback, nullptr},
    {0x21CFA8, kSdr, sdrDecoderEndPut, nullptr},
    {0x21CEB0, kSdr, sdrDecoderReset, nullptr},
    {0x2ACA50, kFiles, filesArkFile, nullptr},
    {0x2B2928, kFiles, filesDataReadFile, nullptr},
    {0x2ACC10, kFiles, filesReadAsync, nullptr},
    {0x2ACEA0, kFiles, filesReadDone, nullptr},
    {0x2C9790, kCheats, cheatsButton, nullptr},
    {0x2C9500, kCheats, cheatsEntered, nullptr},
    {0x105A88, kModal, modalDialog, nullptr},
    {0x2A2538, kModal, modalDialog, nullptr},
    {0x1997A0, kModal, modalDialog, nullptr},
    {0x212F40, kUi, uiEnter, nullptr},
    {0x215060, kUi, uiPushScreen, nullptr},
    {0x215120, kUi, uiPopScreen, nullptr},
    {0x213140, kUi, uiDraw, nullptr},
    {0x214D48, kUi, uiGotoScreen, nullptr},
    {0x214510, kUi, uiPoll, nullptr},
    {0x213590, kUi, uiPanelsLoaded, nullptr},
    {0x3D88D8, kDraw, drawCount<kDrawShowing>, nullptr},
    {0x3D8768, kDraw, drawCount<kDrawFaces>, nullptr},
    {0x1A2F00, kDraw, drawCount<kMultiMesh>, nullptr},
    {0x1DC380, kDraw, drawCount<kRndText>, nullptr},
    {0x19ECB0, kDraw, drawCount<kStartDecode>, nullptr},
    {0x19EC20, kDraw, drawCount<kEndDecode>, nullptr},
    {0x19EEB0, kDraw, drawCount<kSetFrame>, nullptr},
    {0x19EB08, kDraw, drawCount<kStreamChunk>, nullptr},
    {0x19AF38, kDraw, drawFrame, nullptr},
    {0x2A69A8, kPad, padDown, nullptr},
    {0x2A6CC0, kPad, padUp, nullptr},
    {0x2A6738, kPad, padClientPoll, nullptr},
    {0x2A85D0, kPad, padSystemPoll, nullptr},
    {0x2A66D0, kPad, padClientObjectPoll, nullptr},
    {0x2F2C48, kLibpad, nullptr, libpadResult<kPadRead>},
    {0x2F2CC0, kLibpad, nullptr, libpadResult<kPadGetState>},
    {0x2F2F78, kLibpad | kPadmode, nullptr, libpadResult<kPadInfoMode>},
    {0x2F30B0, kLibpad | kPadmode, nullptr, libpadResult<kPadSetMainMode>},
    {0x2F2908, kLibpad | kPadmode, nullptr, libpadResult<kPadPortOpen>},
    {0x2F2DF8, kLibpad, nullptr, libpadResult<kPadGetReqState>},
    {0x2F2C48, kPadmode, nullptr, padmodeRead},
    {0x2CEF78, kHeap, heapCompact, nullptr},
    {0x2CF4C8, kHeap, heapMove, nullptr},
    {0x2CEF40, kHeap, heapCopy, nullptr},
    {0x19AF38, kStack, stackChain, nullptr},
};
constexpr std::size_t kHookCount = std::size(kHooks);

// Keeps the row order and its repeats: 0x2F2C48 and 0x19AF38 each appear twice because two rows
// hook them.
constexpr auto kHookAddresses = [] {
    std::array<std::uint32_t, kHookCount> addresses{};
    for (std::size_t i = 0; i < kHookCount; ++i)
        addresses[i] = kHooks[i].address;
    return addresses;
}();

// Per hook: the function it wraps, its calls and its lines.
struct HookSlots {
    bool installed = false;
    // Indexed by table row and not by address, so two rows on one address each keep the function
    // they wrapped.
    std::array<GuestFunction, kHookCount> saved{};
    std::array<std::uint32_t, kHookCount> calls{};
    std::array<std::uint32_t, kHookCount> lines{};
};

HookSlots& slots()
{
    static HookSlots s;
    return s;
}

std::uint32_t reg(const R5900Context* ctx, int index)
{
    // Guest addresses and the printed arguments are 32 bits wide, so the low word of the register
    // is enough.
    return ctx->gpr[index].u32[0];
}

void runTraceHook(std::size_t id, std::uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime)
{
    HookSlots& h = slots();
    const TraceHook& hook = kHooks[id];
    // The initializers follow the order of TraceCall's fields, and v0 keeps its default. The
    // counter is raised before it is copied, which makes the first call number 1; without a
    // runtime the tick is 0.
    TraceCall call{rdram,        ctx,          runtime,      runtime ? runtime->memory.vblankCount() : 0,
                   reg(ctx, 4),  reg(ctx, 5),  reg(ctx, 6),  reg(ctx, 7),
                   reg(ctx, 8),  reg(ctx, 9),  reg(ctx, 10), reg(ctx, 31),
                   reg(ctx, 29), ++h.calls[id], h.lines[id]};
    if (hook.before)
        hook.before(call);
    // The call record is a local, so a guest function that enters its own hook again does not
    // disturb the outer call's values. With no saved function only the steps run.
    if (const GuestFunction saved = h.saved[id])
        saved(rdram, ctx, runtime);
    if (hook.after) {
        // Register 2 carries the MIPS return value and is read only now that the wrapped function
        // has set it.
        call.v0 = reg(ctx, 2);
        hook.after(call);
    }
}

// A table entry is a plain function pointer, so each hook gets its own.
template <std::size_t Id>
void traceEntry(std::uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime)
{
    runTraceHook(Id, rdram, ctx, runtime);
}

template <std::size_t... Ids>
constexpr std::array<GuestFunction, sizeof...(Ids)> makeEntries(std::index_sequence<Ids...>)
{
    return {&traceEntry<Ids>...};
}
// Entry i is traceEntry<i> and belongs to row i of kHooks; installing and calling both rely on
// that match.
constexpr auto kEntries = makeEntries(std::make_index_sequence<kHookCount>{});

void installHooksOf(PS2Runtime& runtime, std::uint32_t word)
{
    HookSlots& h = slots();
    for (std::size_t id = 0; id < kHookCount; ++id) {
        if (!(kHooks[id].words & word))
            continue;
        // This may already be another row's entry. Saving it makes a chain: with "draw" and
        // "stack" both on, the call at 0x19AF38 passes through stackChain, then drawFrame, then
        // the function they wrap.
        const GuestFunction current = runtime.lookupFunction(kHooks[id].address);
        if (current == kEntries[id])
            continue;  // saved as its own wrapped function, the hook would call itself for ever
        // Saved before the replacement, so the new entry has its function to call from the moment
        // it can be reached.
        h.saved[id] = current;
        runtime.replaceFunction(kHooks[id].address, kEntries[id]);
    }
}

}  // namespace

void installTraceHooks(PS2Runtime& runtime)
{
    // Without the variable nothing is installed and the function table stays as it is, so a normal
    // run pays nothing for the hooks.
    const char* words = std::getenv("LY1_TRACE");
    if (!words)
        return;
    detail::TraceSettings settings;
    settings.words = words;
    if (const char* ring = std::getenv("LY1_RINGDUMP"))
        settings.ringDumpPath = ring;
    detail::installTraceHooks(runtime, settings);
}

void stopTraceHooks()
{
    // Ends only the dump thread, which reads the runtime; the wrapped functions stay in the table.
    threadsDump().stop();
}

namespace detail {

void installTraceHooks(PS2Runtime& runtime, const TraceSettings& settings)
{
    // A second installation would save the first one's hooks as the
    // functions they wrap, and each would then call itself.
    HookSlots& h = slots();
    // Holds for different settings as well: until resetTraceHooks runs, only the first call
    // counts, even if none of its words matched.
    if (h.installed)
        return;
    h.installed = true;
    state().ringDumpPath = settings.ringDumpPath;
    const auto has = [&](const char* word) { return TraceTextHas(settings.words.c_str(), word); };
    for (const auto& [text, word] : kWordOrder) {
        // "padmode" takes the place of "libpad" when both are asked for. The three rows they share
        // are then still installed, but the results of scePadRead, scePadGetState and
        // scePadGetReqState are not printed.
        if (!has(text) || (word == kLibpad && has("padmode")))
            continue;
        // No row of kHooks carries this word; it starts the dump thread instead of wrapping a
        // function.
        if (word == kThreads)
            threadsDump().start(runtime, settings.dumpPeriod);
        else
            installHooksOf(runtime, word);
    }
}

void resetTraceHooks()
{
    // The dump is joined first, then the counts and saved functions are dropped. The runtime's
    // function table is not restored: an entry still in it would find no saved function and skip
    // the wrapped call, so that runtime must not run hooked guest code after this.
    threadsDump().stop();
    slots() = HookSlots{};
    state() = TraceState{};
}

std::span<const std::uint32_t> traceHookAddresses()
{
    // The span views a constant with static lifetime, so callers may keep it.
    return kHookAddresses;
}

std::uint64_t threadsDumpRounds()
{
    // Counts over the whole process: neither a restart of the dump nor resetTraceHooks sets it
    // back to 0, so compare two readings instead of expecting a fixed value.
    return threadsDump().rounds();
}

}  // namespace detail

}  // namespace lyr
