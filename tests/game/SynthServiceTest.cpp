// The sound-driver service in a runtime: command buffers sent by SIF RPC, the
// first-command and trace lines, IOP resets, and the poll hook handing replies
// to a guest handler.
#include "AudioFrameCounter.h"
#include "AudioOutput.h"
#include "PS2Runtime.h"
#include "SynthEngine.h"
#include "SynthService.h"
#include "stubs/GuestMemory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace lyr;

constexpr uint32_t kBase = 0x100000;
constexpr uint32_t kEntries = 64;
constexpr uint32_t kPoll = kBase + 0x10;
constexpr uint32_t kHandler = kBase + 0x20;
constexpr uint32_t kHandlerWord = 0x3000;
constexpr uint32_t kReplyBuffer = 0x3100;
constexpr uint32_t kSend = 0x200000;

constexpr GameAddresses kTestAddresses{kPoll, kHandlerWord, kReplyBuffer, 0, 0, 0, 0x14};

// One slot per guest instruction word: kPoll is slot 0x10 / 4 = 4 and kHandler slot 8. The runtime
// is given a pointer to this table, so it must outlive every runtime built here.
std::array<GuestFunction, kEntries> table{};
// Guest functions are plain function pointers without user data, so they report through globals,
// which SetUp() clears.
int gamePollCalls = 0;

struct HandlerCall {
    uint32_t id, buffer, bytes;
    std::vector<uint32_t> words;
    bool operator==(const HandlerCall&) const = default;
};
std::vector<HandlerCall> handlerCalls;

uint32_t low(const R5900Context* ctx, int r) { return ctx->gpr[r].u32[0]; }

// Takes the place of the game's own poll. Like any guest function it returns by setting pc to
// register 31, the return address.
void gamePoll(uint8_t*, R5900Context* ctx, PS2Runtime*)
{
    ++gamePollCalls;
    ctx->pc = low(ctx, 31);
}

// Arguments arrive in registers 4 to 6, as in the MIPS calling convention. The words are copied
// during the call so that later writes to guest memory cannot change the record.
void guestHandler(uint8_t* rdram, R5900Context* ctx, PS2Runtime*)
{
    HandlerCall call{low(ctx, 4), low(ctx, 5), low(ctx, 6), {}};
    for (uint32_t i = 0; i < call.bytes / 4; ++i) {
        uint32_t w = 0;
        std::memcpy(&w, rdram + call.buffer + 4 * i, 4);
        call.words.push_back(w);
    }
    handlerCalls.push_back(call);
    ctx->pc = low(ctx, 31);
}

// Little-endian command buffer.
struct Buffer {
    std::vector<uint8_t> bytes;
    Buffer& word(uint32_t v)
    {
        for (int b = 0; b < 4; ++b)
            bytes.push_back(uint8_t(v >> (8 * b)));
        return *this;
    }
    Buffer& command(uint32_t code, std::vector<uint32_t> payload) { return command(code, payload, uint32_t(4 * payload.size())); }
    // Writes the code, the length and then the payload. The length is taken as given and may
    // disagree with the payload, which is how the tests build broken framing.
    Buffer& command(uint32_t code, std::vector<uint32_t> payload, uint32_t length)
    {
        word(code).word(length);
        for (uint32_t v : payload)
            word(v);
        while (bytes.size() % 4)
            bytes.push_back(0);
        return *this;
    }
};

// Each test gets a new runtime, but the engine and the service state belong to the process and
// must be reset by hand. No audio device runs, so the engine's time moves only when a test calls
// step().
class SynthService : public ::testing::Test {
protected:
    void SetUp() override
    {
        table.fill(nullptr);
        // The guest functions must be in place before installSynth(), whose hook on kPoll still
        // calls the game's poll.
        table[(kPoll - kBase) / 4] = &gamePoll;
        table[(kHandler - kBase) / 4] = &guestHandler;
        runtime = std::make_unique<PS2Runtime>(GuestModuleDescriptor{table.data(), kBase, kBase + 4 * kEntries, kEntries, "synth"});
        ASSERT_TRUE(runtime->memory.initialize());
        ASSERT_TRUE(runtime->syncCoreSubsystems());
        rdram = runtime->memory.rdram;
        ::unsetenv("LY1_TRACE");
        detail::resetSynthServiceState();
        SynthEngine::instance().reset();
        handlerCalls.clear();
        gamePollCalls = 0;
        runtime->muteAudio = true;
        installSynth(*runtime, kTestAddresses, 0);
        closeAudioDevice();  // the tests run the engine's timeline themselves
        loadDriver();
    }
    void TearDown() override { ::unsetenv("LY1_TRACE"); }

    void loadDriver() { ASSERT_TRUE(runtime->loadIopModule("synth_s", nullptr, 0).loaded); }

    // Puts the buffer in guest RAM and sends it as the game would. A `size` of -1 means the real
    // length; any other value is what the request claims, true or not. The masked address must not
    // lie past the end of RAM, or the subtraction in the copy would wrap.
    IopRpcReply send(const std::vector<uint8_t>& bytes, uint32_t address = kSend, int64_t size = -1)
    {
        // A buffer placed near the end of RAM is written only up to the end.
        const uint32_t offset = address & 0x3FFFFFF;
        std::memcpy(rdram + offset, bytes.data(), std::min<size_t>(bytes.size(), kGuestRamBytes - offset));
        IopRpcRequest request;
        request.sid = kSynthServerId;
        request.sendAddress = address;
        request.sendSize = uint32_t(size < 0 ? int64_t(bytes.size()) : size);
        request.receiveAddress = 0x5000;
        return runtime->callIopRpc(rdram, runtime->context, request);
    }
    // The variable is set before the service state is reset, so that the reset state sees the new
    // setting. It stays set until TearDown(), so later sends in the same test are traced too.
    std::string sendTraced(const std::vector<uint8_t>& bytes, uint32_t address = kSend, int64_t size = -1)
    {
        ::setenv("LY1_TRACE", "synthcmd", 1);
        detail::resetSynthServiceState();
        ::testing::internal::CaptureStderr();
        send(bytes, address, size);
        return ::testing::internal::GetCapturedStderr();
    }
    // A zero word means that no handler is registered.
    void setHandler(uint32_t address) { std::memcpy(rdram + kHandlerWord, &address, 4); }
    // Looks the function up as guest code would, so the call goes through the installed hook. The
    // return address is an arbitrary marker that a test can look for in pc.
    void poll()
    {
        R5900Context& ctx = runtime->context;
        ctx.gpr[31].u32[0] = 0x1234560;
        runtime->lookupFunction(kPoll)(rdram, &ctx, runtime.get());
    }
    // Runs whole control steps and drops the sound; the tests want the replies that the engine
    // queues on the way.
    void step(size_t count = 1)
    {
        std::vector<float> out(2 * SynthEngine::kFramesPerControlStep * count);
        SynthEngine::instance().tick(out.data(), SynthEngine::kFramesPerControlStep * count);
    }

    std::unique_ptr<PS2Runtime> runtime;
    // Points into the memory of the runtime made by SetUp(). A test that replaces `runtime` must
    // fetch it again before using send() or poll().
    uint8_t* rdram = nullptr;
};

// Unknown codes: the engine ignores them, the trace shows what was walked.
std::string traced(uint32_t code, int32_t length, std::string words = "")
{
    // The frame number is read when the expected text is built, so it matches only if the counter
    // stands still until the send.
    return "[ly2 synthcmd] @" + std::to_string(audioFrameCounter().load()) + " " + std::to_string(code) + " len " +
           std::to_string(length) + words + "\n";
}

// Drops the once-per-process lines, whose presence depends on what ran before. Every line must end
// in a newline, the last one too, because the scan goes on from end + 1.
std::string withoutFirstLines(const std::string& text)
{
    std::string out;
    size_t at = 0;
    while (at < text.size()) {
        const size_t end = text.find('\n', at);
        const std::string line = text.substr(at, end - at + 1);
        if (line.rfind("[ly2 synth] first command", 0) != 0)
            out += line;
        at = end + 1;
    }
    return out;
}

TEST_F(SynthService, WalksCommandBuffersAsFramed)
{
    struct Case {
        const char* name;
        Buffer buffer;
        std::string expected;
    };
    // A traced command shows at most four whole words, so length 5 shows one, and its successor
    // starts 8 bytes after the payload's start. A command whose payload is not all there is
    // dropped, not shortened: length 8 with 4 bytes left yields nothing. 0x7FFFFFF8 plus the
    // 8-byte header would pass the signed 32-bit limit, so a careless end check would let it
    // through.
    const std::vector<Case> cases = {
        {"12- then 24-byte payload", Buffer().command(90001, {1, 2, 3}).command(90002, {4, 5, 6, 7, 8, 9}),
         traced(90001, 12, " 1 2 3") + traced(90002, 24, " 4 5 6 7")},
        {"length 5 rounds up to the next word", Buffer().command(90003, {-1u, 0x33}, 5).command(90004, {}),
         traced(90003, 5, " -1") + traced(90004, 0)},
        {"negative length stops the walk", Buffer().command(90005, {7}).command(90006, {}, 0xFFFFFFFF).command(90007, {}),
         traced(90005, 4, " 7")},
        {"trailing partial header", Buffer().command(90008, {}).word(90009), traced(90008, 0)},
        {"length past the end", Buffer().command(90010, {}).command(90011, {1}, 8), traced(90010, 0)},
        {"length near 2^31", Buffer().command(90012, {}).command(90013, {1}, 0x7FFFFFF8), traced(90012, 0)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(withoutFirstLines(sendTraced(c.buffer.bytes)), c.expected) << c.name;
    }
}

TEST_F(SynthService, ABufferRunningOffRamIsCutAtItsEnd)
{
    // Sixteen bytes hold exactly the two headers. The 8 payload bytes of 90021 would lie beyond
    // RAM, so only 90020 may be traced.
    const uint32_t nearEnd = kGuestRamBytes - 16;
    const Buffer b = Buffer().command(90020, {}).command(90021, {1, 2});
    const std::string out = sendTraced(b.bytes, nearEnd, 0x40);
    EXPECT_NE(out.find("runs past its memory; cut to 16 bytes\n"), std::string::npos) << out;
    EXPECT_NE(out.find(traced(90020, 0)), std::string::npos);
    EXPECT_EQ(out.find("90021"), std::string::npos);
    // A size that wraps the 32-bit address space is cut the same way.
    const std::string wrapped = sendTraced(Buffer().command(90022, {}).bytes, nearEnd + 8, 0xFFFFFFF8);
    // The start is 8 bytes before the end of RAM, room for one header. Adding 0xFFFFFFF8 in 32
    // bits gives an end 8 bytes below the start, so a plain comparison of the two would miss the
    // overrun.
    EXPECT_NE(wrapped.find(traced(90022, 0)), std::string::npos) << wrapped;
}

TEST_F(SynthService, FirstCommandLineOncePerProcessAcrossResets)
{
    const Buffer b = Buffer().command(90030, {}).command(409, {});
    ::testing::internal::CaptureStderr();
    send(b.bytes);
    runtime->resetIop();
    loadDriver();
    send(b.bytes);
    const std::string out = ::testing::internal::GetCapturedStderr();
    // Equal first and last positions rule out a second line, but also hold when there is none, so
    // the next check asks for one. No other test may send 90030, or its line would already be used
    // up.
    EXPECT_EQ(out.find("[ly2 synth] first command 90030 len 0\n"), out.rfind("[ly2 synth] first command 90030 len 0\n"));
    EXPECT_NE(out.find("[ly2 synth] first command 90030 len 0\n"), std::string::npos) << out;
    // Stream data is never in the command trace.
    EXPECT_EQ(sendTraced(b.bytes), traced(90030, 0));
}

TEST_F(SynthService, TraceSwitchesAndPollTraceEverySixtyPolls)
{
    ::setenv("LY1_TRACE", "synth", 1);
    detail::resetSynthServiceState();
    ::testing::internal::CaptureStderr();
    send(Buffer().command(90040, {}).bytes);
    // Lines are due at polls 1, 61 and 121, so 121 polls are the fewest that show three. The space
    // after each number keeps "#1 " from matching "#121 ".
    for (int i = 0; i < 121; ++i)
        poll();
    const std::string out = ::testing::internal::GetCapturedStderr();
    // The "synth" switch must not turn on "synthcmd", although one name begins with the other.
    EXPECT_EQ(out.find("[ly2 synthcmd]"), std::string::npos);
    for (const char* n : {"#1 ", "#61 ", "#121 "})
        EXPECT_NE(out.find(std::string("[ly2 synth] poll ") + n + "handler=0 frames="), std::string::npos) << n;
    EXPECT_EQ(out.find("poll #2 "), std::string::npos);
    EXPECT_EQ(gamePollCalls, 121) << "the game's own poll still runs";
}

TEST_F(SynthService, OtherServerIdsAreNotHandled)
{
    Synth service;
    IopRpcRequest request;
    request.sid = 0x80000001;
    request.receiveAddress = 0x700;
    const IopRpcReply reply = service.handleRpc(request);
    EXPECT_FALSE(reply.handled);
    request.sid = kSynthServerId;
    // A request for our server is handled even with nothing to read, and the reply points back at
    // the caller's receive address.
    request.sendSize = 0;
    const IopRpcReply ours = service.handleRpc(request);
    EXPECT_TRUE(ours.handled);
    EXPECT_EQ(ours.dataAddress, 0x700u);
    EXPECT_EQ(service.name(), "ly2 synth");
}

TEST_F(SynthService, ResetRearmsTheAudioOffset)
{
    // A fresh runtime: the service is installed once per IOP side.
    runtime = std::make_unique<PS2Runtime>(GuestModuleDescriptor{table.data(), kBase, kBase + 4 * kEntries, kEntries, "synth"});
    ::testing::internal::CaptureStderr();
    runtime->muteAudio = true;
    installSynth(*runtime, kTestAddresses, -40);
    closeAudioDevice();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "[ly2] audio_offset = -40 ms: the songs' audio earlier against the notes\n");
    // Cleared behind the service's back, so that -40 after the reset can only come from the value
    // given to installSynth().
    SynthEngine::instance().setAudioOffsetMs(0);
    runtime->resetIop();
    EXPECT_EQ(SynthEngine::instance().audioOffsetMs(), -40);
    // The engine outlives this test, so the offset is put back for the next one.
    SynthEngine::instance().setAudioOffsetMs(0);
}

TEST_F(SynthService, RepliesReachTheGuestHandlerInOrder)
{
    // Reset (reply 14, no words), then a one-shot sound: position (9, two words) and end (11).
    send(Buffer().command(1, {}).bytes);
    step();
    send(Buffer().command(700, {6, 0x1000, 48000}).command(702, {6}).bytes);
    step();
    // Without a handler, a poll must keep the replies instead of dropping them; the next poll then
    // delivers them all and empties the queue.
    poll();
    EXPECT_TRUE(handlerCalls.empty()) << "no handler registered yet";
    EXPECT_GT(detail::pendingSynthReplyCount(), 0u);
    setHandler(kHandler);
    poll();
    ASSERT_GE(handlerCalls.size(), 2u);
    // A reply without words passes a null buffer and zero bytes, not the address of the reply
    // buffer.
    EXPECT_EQ(handlerCalls[0], (HandlerCall{14, 0, 0, {}}));
    EXPECT_EQ(handlerCalls[1].id, 9u);
    EXPECT_EQ(handlerCalls[1].buffer, kReplyBuffer);
    EXPECT_EQ(handlerCalls[1].bytes, 8u);
    EXPECT_EQ(handlerCalls[1].words[0], 6u);
    EXPECT_EQ(detail::pendingSynthReplyCount(), 0u);
    EXPECT_EQ(gamePollCalls, 2);
    // Calling the handler changes registers and pc, yet the poll must still end at its own
    // caller's return address.
    EXPECT_EQ(runtime->context.pc, 0x1234560u);
}

TEST_F(SynthService, HeldStatusRepliesStayBounded)
{
    send(Buffer().command(700, {6, 0x1000, 48000}).command(702, {6}).bytes);
    // Steps and polls 200 times with no handler set, so a queue that kept every position would
    // grow with the loop and pass the limit of 3.
    for (int i = 0; i < 200; ++i) {
        step();
        poll();
    }
    // Only the newest position of the sound is kept while nobody takes them.
    EXPECT_LE(detail::pendingSynthReplyCount(), 3u);
}

}  // namespace
