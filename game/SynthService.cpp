/*
 * Carries sound commands from the game to SynthEngine and the engine's replies back. installSynth
 * must run first: it stores the RAM pointer and the address record, which the other paths read
 * from one shared ServiceState. An RPC to the synth server goes through Synth::handleRpc,
 * walkCommands and walkSynthCommandBuffer into SynthEngine::runCommands before the call returns.
 * On a game poll, synthPollHook collects the replies, passes them to the game's handler through a
 * buffer in guest RAM, and then runs the poll function it replaced.
 */
#include "SynthService.h"

#include "AudioFrameCounter.h"
#include "AudioOutput.h"
#include "LittleEndian.h"
#include "PS2Runtime.h"
#include "SynthEngine.h"
#include "iop/IopCoreServices.h"
#include "stubs/GuestMemory.h"

#include "common/TraceWords.h"

#include <cinttypes>
#include <cstdio>
#include <memory>
#include <set>
#include <utility>
#include <vector>

namespace lyr {
namespace {

constexpr std::uint32_t kStreamDataCode = 409;  // too frequent for the command trace
constexpr std::uint32_t kPollTraceEvery = 60;
constexpr std::size_t kCommandHeaderBytes = 8;
constexpr std::size_t kTracedPayloadWords = 4;

// Process-wide: the service object is owned by the IOP core services, but its
// state lives as long as the engine. Touched only by the game thread.
struct ServiceState {
    // Not owned: the record given to installSynth must live as long as the hook is in use.
    const GameAddresses* addresses = &kGameAddresses;
    std::uint8_t* rdram = nullptr;
    GuestFunction savedPoll = nullptr;
    std::int32_t savedAudioOffsetMs = 0;
    std::set<std::uint32_t> seenCodes;
    std::vector<SynthReply> pending;
    std::uint32_t pollCount = 0;
    int pollTrace = -1;     // -1: not decided yet
    int commandTrace = -1;
};

ServiceState& state()
{
    static ServiceState s;
    return s;
}

// The answer is looked up once and kept in `decision` until resetSynthServiceState makes it
// undecided again.
bool traceContains(int& decision, const char* word)
{
    if (decision < 0)
        decision = TraceRequested(word);
    return decision != 0;
}

// Keeps only the newest status reply per sound, stream or channel, as the
// engine's poll does, so the list stays bounded while no handler is set.
void dropSupersededReplies(std::vector<SynthReply>& replies)
{
    std::set<std::pair<std::uint32_t, std::uint64_t>> seen;
    std::vector<SynthReply> kept;
    kept.reserve(replies.size());
    // Going from newest to oldest lets the first one seen win, and the reversal at the end
    // restores the order of sending. Of the stream positions (7, 100) and (7, 140), only the
    // second stays.
    for (std::size_t i = replies.size(); i-- > 0;) {
        const SynthReply& r = replies[i];
        if (r.id == kReplyStreamPosition || r.id == kReplySoundPosition) {
            if (!seen.insert({r.id, r.words[0]}).second)
                continue;
        } else if (r.id == kReplyChannelDrift) {
            // Drift belongs to a channel of a stream, so the key packs both numbers into 64 bits.
            if (!seen.insert({r.id, r.words[0] + (std::uint64_t(r.words[1]) << 32)}).second)
                continue;
        }
        kept.push_back(r);
    }
    replies.assign(kept.rbegin(), kept.rend());
}

void traceCommand(std::uint32_t code, std::int32_t length, const std::uint8_t* payload)
{
    std::fprintf(stderr, "[ly2 synthcmd] @%" PRIu64 " %u len %d", audioFrameCounter().load(), code, length);
    for (std::size_t i = 0; i < kTracedPayloadWords && (i + 1) * 4 <= std::size_t(length); ++i)
        std::fprintf(stderr, " %d", std::int32_t(readLe32(payload + i * 4)));
    std::fputc('\n', stderr);
}

void walkCommands(std::uint32_t sendAddress, std::uint32_t sendSize)
{
    ServiceState& s = state();
    const GuestSpan span = resolveGuestSpan(s.rdram, sendAddress);
    if (!span)
        return;
    // Bounded by the send buffer's own region: the rest of RAM is not the buffer.
    std::uint64_t end = sendSize;
    if (end > span.contiguous()) {
        std::fprintf(stderr, "[ly2 synth] command buffer 0x%x (%u bytes) runs past its memory; cut to %u bytes\n",
                     sendAddress, sendSize, span.contiguous());
        end = span.contiguous();
    }
    walkSynthCommandBuffer(span.data, end, [&s](std::uint32_t code, std::int32_t length, const std::uint8_t* payload) {
        if (s.seenCodes.insert(code).second)
            std::fprintf(stderr, "[ly2 synth] first command %u len %d\n", code, length);
        if (traceContains(s.commandTrace, "synthcmd") && code != kStreamDataCode)
            traceCommand(code, length, payload);
        SynthEngine::instance().runCommands(code, payload, std::size_t(length));
    });
}

void tracePoll(std::uint32_t handler)
{
    ServiceState& s = state();
    const std::uint32_t c = s.pollCount++;
    // The count starts at 0, so polls 1, 61 and 121 are printed.
    if (c % kPollTraceEvery != 0)
        return;
    std::fprintf(stderr, "[ly2 synth] poll #%u handler=%x frames=%" PRIu64 " starves=%u replies", c + 1, handler,
                 audioFrameCounter().load(), SynthEngine::instance().starveCount());
    for (const SynthReply& r : s.pending) {
        if (r.wordCount >= 2)
            std::fprintf(stderr, " %u(%u,%u)", r.id, r.words[0], r.words[1]);
        else if (r.wordCount == 1)
            std::fprintf(stderr, " %u(%u)", r.id, r.words[0]);
        else
            std::fprintf(stderr, " %u", r.id);
    }
    std::fputc('\n', stderr);
}

// On failure `value` keeps what the caller put in it. synthPollTrace starts from 0, so an
// unreadable word counts as no handler.
bool readGuest32(std::uint8_t* rdram, std::uint32_t address, std::uint32_t& value)
{
    const GuestSpan span = resolveGuestSpan(rdram, address);
    if (!span || span.contiguous() < 4)
        return false;
    value = readLe32(span.data);
    return true;
}

// These need static storage, because rpcServerIds and moduleNames return spans that only point at
// them.
constexpr std::uint32_t kServerIds[] = {kSynthServerId};
constexpr std::string_view kModuleNames[] = {"synth_s"};

}  // namespace

void walkSynthCommandBuffer(const std::uint8_t* data, std::uint64_t size, const SynthCommandVisitor& visit)
{
    std::uint64_t d = 0;
    while (d + kCommandHeaderBytes <= size) {
        const std::uint32_t code = readLe32(data + d);
        const std::int32_t length = std::int32_t(readLe32(data + d + 4));
        // The sum is formed in 64 bits, so a length near 2^31 cannot wrap around and pass the
        // check.
        if (length < 0 || d + kCommandHeaderBytes + std::uint64_t(length) > size)
            return;
        visit(code, length, data + d + kCommandHeaderBytes);
        // A 5-byte payload of a command at offset 0 ends at 13, so the next command starts at 16.
        // Even a length of 0 moves on by the 8 header bytes, so the walk always ends.
        d = (d + kCommandHeaderBytes + std::uint64_t(length) + 3) & ~std::uint64_t(3);
    }
}

std::string_view Synth::name() const { return "ly2 synth"; }
std::span<const std::uint32_t> Synth::rpcServerIds() const { return kServerIds; }
std::span<const std::string_view> Synth::moduleNames() const { return kModuleNames; }
std::uint32_t Synth::preDispatch(const RpcArgumentCandidates&) { return 0; }

void Synth::reset()
{
    SynthEngine& engine = SynthEngine::instance();
    engine.reset();
    // Set after the engine's reset, so the offset from installSynth holds whatever the reset does
    // to it. Pending replies and trace decisions are not touched.
    engine.setAudioOffsetMs(state().savedAudioOffsetMs);
}

// Whatever is sent to the synth server is taken as a command buffer. No bytes are written to the
// receive buffer; the reply only names its address.
IopRpcReply Synth::handleRpc(IopRpcRequest& request)
{
    IopRpcReply reply;
    reply.handled = request.sid == kSynthServerId;
    reply.dataAddress = request.receiveAddress;
    if (reply.handled)
        walkCommands(request.sendAddress, request.sendSize);
    return reply;
}

void synthPollTrace(std::uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime)
{
    ServiceState& s = state();
    SynthEngine::instance().poll(s.pending);
    dropSupersededReplies(s.pending);
    std::uint32_t handler = 0;
    readGuest32(rdram, s.addresses->synthHandlerWord, handler);
    if (traceContains(s.pollTrace, "synth"))
        tracePoll(handler);
    if (handler == 0)
        return;
    // The handler may send new commands, which can queue new replies: work on a copy.
    const std::vector<SynthReply> replies = std::exchange(s.pending, {});
    // The replies share one guest buffer and the next one overwrites it, so the handler must use
    // or copy the words before it returns. A reply without words passes address 0 and length 0.
    for (const SynthReply& r : replies) {
        std::uint32_t buffer = 0;
        std::uint32_t bytes = 0;
        if (r.wordCount > 0) {
            const GuestSpan span = resolveGuestSpan(rdram, s.addresses->synthReplyBuffer);
            bytes = std::uint32_t(r.wordCount) * 4;
            if (span && span.contiguous() >= bytes) {
                // Stores the words in little-endian order on any host: 0x11223344 becomes 44 33 22
                // 11.
                for (std::uint32_t i = 0; i < r.wordCount; ++i)
                    for (std::uint32_t b = 0; b < 4; ++b)
                        span.data[i * 4 + b] = std::uint8_t(r.words[i] >> (8 * b));
            }
            buffer = s.addresses->synthReplyBuffer;
        }
        runtime->callGuestFunction(rdram, ctx, handler, {std::int32_t(r.id), std::int32_t(buffer), std::int32_t(bytes)});
    }
}

void synthPollHook(std::uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime)
{
    synthPollTrace(rdram, ctx, runtime);
    if (GuestFunction saved = state().savedPoll)
        saved(rdram, ctx, runtime);
}

void installSynth(PS2Runtime& runtime, const GameAddresses& addresses, std::int32_t audioOffsetMs)
{
    ServiceState& s = state();
    s.addresses = &addresses;
    SynthEngine::instance().setAudioOffsetMs(audioOffsetMs);
    s.savedAudioOffsetMs = audioOffsetMs;
    if (audioOffsetMs != 0)
        std::fprintf(stderr, "[ly2] audio_offset = %d ms: the songs' audio %s against the notes\n", audioOffsetMs,
                     audioOffsetMs > 0 ? "later" : "earlier");
    // Set before the service is registered, since walkCommands resolves addresses against it.
    s.rdram = runtime.memory.rdram;
    // With another kind of IOP side the cast gives null; the poll hook and the audio output are
    // still set up.
    if (auto* core = dynamic_cast<vaxo::iop::IopCoreServices*>(runtime.iopSide.get()))
        core->registerService(std::make_unique<Synth>());
    else
        std::fprintf(stderr, "[ly2 synth] no IOP core services; the sound driver stays unanswered\n");
    // The lookup must come before the replacement. Afterwards it would find the hook, and
    // synthPollHook would call itself without end.
    s.savedPoll = runtime.lookupFunction(addresses.synthPoll);
    runtime.replaceFunction(addresses.synthPoll, &synthPollHook);
    openAudioDevice(&mixAudioFrames, runtime.muteAudio);
}

namespace detail {
// The addresses, the RAM pointer and the saved poll function stay, so an installed hook keeps
// working.
void resetSynthServiceState()
{
    ServiceState& s = state();
    s.pending.clear();
    s.pollCount = 0;
    s.pollTrace = -1;
    s.commandTrace = -1;
}
std::size_t pendingSynthReplyCount() { return state().pending.size(); }
}  // namespace detail

}  // namespace lyr
