// The built-in memory-card, controller-manager and sound-library services
// over a host that records the memory-card calls and keeps a small EE RAM.
#include "FakeIopHost.h"

#include "iop/DbcmanService.h"
#include "iop/LibSdService.h"
#include "iop/McservService.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace vaxo::iop;

namespace {

// Stands in for the host side of the services: EE memory is a 64 KiB array starting at address 0,
// and card and sound requests are stored instead of carried out.
class RecordingHost : public iop_test::FakeIopHost {
public:
    // The 0xEE fill makes an untouched word read as 0xEEEEEEEE, which is how the tests prove that
    // a service wrote nothing there.
    std::vector<uint8_t> ram = std::vector<uint8_t>(0x10000, 0xEE);
    std::vector<IopMcRequest> cards;
    std::vector<std::array<uint32_t, 6>> sounds;
    // Every card request gets this same answer, so a result of 3 in a reply shows that the host's
    // answer was passed on.
    int32_t cardAnswer = 3;

    // The sum is made in 64 bits. Address 0xFFFFFFFD with size 4 gives 0x100000001 and is refused,
    // where a 32-bit sum would wrap to 1 and pass. An access ending exactly at the end of the RAM
    // is allowed.
    bool inside(uint32_t address, uint64_t size) const { return uint64_t(address) + size <= ram.size(); }
    bool readEeMemory(uint32_t a, void* d, uint64_t n) override
    {
        if (!inside(a, n))
            return false;
        std::memcpy(d, ram.data() + a, n);
        return true;
    }
    bool writeEeMemory(uint32_t a, const void* s, uint64_t n) override
    {
        // A range that doesn't fit is refused whole; no part of it is written.
        if (!inside(a, n))
            return false;
        std::memcpy(ram.data() + a, s, n);
        return true;
    }
    bool clearEeMemory(uint32_t a, uint64_t n) override
    {
        if (!inside(a, n))
            return false;
        std::memset(ram.data() + a, 0, n);
        return true;
    }
    int32_t memoryCardRequest(const IopMcRequest& request) override
    {
        cards.push_back(request);
        return cardAnswer;
    }
    void soundRequest(uint32_t sid, uint32_t f, uint32_t sa, uint32_t ss, uint32_t ra, uint32_t rs) override
    {
        sounds.push_back({sid, f, sa, ss, ra, rs});
    }
    // Both put and at skip the range check, so the caller must leave four bytes of RAM after the
    // address.
    void put(uint32_t address, uint32_t value) { std::memcpy(ram.data() + address, &value, 4); }
    uint32_t at(uint32_t address) const
    {
        uint32_t value;
        std::memcpy(&value, ram.data() + address, 4);
        return value;
    }
};

// The buffers lie 0x1000 bytes apart, so even the 1044-byte path block ends well before the
// receive buffer.
constexpr uint32_t kSend = 0x1000, kReceive = 0x2000, kArea = 0x3000;

// The default receive size has room for one 32-bit result.
IopRpcRequest rpc(uint32_t sid, uint32_t function, uint32_t sendSize, uint32_t receiveSize = 4)
{
    IopRpcRequest request;
    request.sid = sid;
    request.functionNumber = function;
    request.sendAddress = kSend;
    request.sendSize = sendSize;
    request.receiveAddress = kReceive;
    request.receiveSize = receiveSize;
    return request;
}

// An empty calls list means that the service must answer by itself, without asking the host.
struct McCase {
    const char* what;
    uint32_t function, sendSize;
    std::array<uint32_t, 8> words;  // the block's first words
    std::vector<std::array<int32_t, 6>> calls;  // operation then a0..t0
    int32_t result;
};

}  // namespace

TEST(McservService, FunctionsBecomeMemoryCardCalls)
{
    // The path starts 20 bytes into the send block and the head bytes 32 bytes in. The service
    // passes on these EE addresses, not the bytes behind them.
    const int32_t path = int32_t(kSend + 20), head = int32_t(kSend + 32), area = int32_t(kArea);
    // Blocks one byte short, 1043 or 47, give -5 and no card call. In the write with four head
    // bytes, word 5 is the head count, word 3 the data size and word 6 the data address. The head
    // and the data go out as two calls, each answered 3, so the result is their sum, 6. A head
    // count of 17 is left out, leaving one call and a result of 3.
    const std::vector<McCase> cases = {
        {"open", 2, 1044, {0, 1, 0x201}, {{2, 0, 1, path, 0x201, 0}}, 3},
        {"open with 0x40 makes a directory", 2, 1044, {1, 0, 0x40}, {{14, 1, 0, path, 0, 0}}, 3},
        {"chdir", 123, 1044, {0, 0, 0, 0, 0x500}, {{8, 0, 0, path, 0x500, 0}}, 3},
        {"getdir calls nothing", 13, 1044, {}, {}, 0},
        {"entry count", 18, 1044, {}, {}, 1024},
        {"set file info", 14, 1044, {}, {{10, 0, 0, path, 0, 0}}, 3},
        {"delete", 121, 1044, {0, 1}, {{11, 0, 1, path, 0, 0}}, 3},
        {"path block too short", 2, 1043, {}, {}, -5},
        {"info without area", 1, 48, {0, 0, 1}, {{1, 0, 1, 0, 0, 0}}, 3},
        {"info with area", 1, 48, {0, 1, 0, 0, 0, 0, 0, kArea}, {{1, 1, 0, area, area + 4, area + 0x90}}, 3},
        {"short info has no format", 120, 48, {0, 1, 0, 0, 0, 0, 0, kArea}, {{1, 1, 0, area, area + 4, 0}}, 3},
        {"close", 3, 48, {7}, {{3, 7, 0, 0, 0, 0}}, 3},
        {"close with 47 bytes", 3, 47, {7}, {}, -5},
        {"seek", 117, 48, {7, 0, 0, 0, 100, 1}, {{4, 7, 100, 1, 0, 0}}, 3},
        {"read clamps a negative size", 5, 48, {7, 0, 0, 0xFFFFFFFF, 0, 0, 0x4000}, {{5, 7, 0x4000, 0, 0, 0}}, 3},
        {"write with four head bytes", 6, 48, {7, 0, 0, 10, 0, 4, 0x4000},
         {{6, 7, head, 4, 0, 0}, {6, 7, 0x4000, 10, 0, 0}}, 6},
        {"write with head 17 skips the head", 116, 48, {7, 0, 0, 10, 0, 17, 0x4000}, {{6, 7, 0x4000, 10, 0, 0}}, 3},
        {"flush", 10, 48, {7}, {{7, 7, 0, 0, 0, 0}}, 3},
        {"format", 16, 48, {0, 1, 0}, {{12, 1, 0, 0, 0, 0}}, 3},
        {"unformat", 128, 48, {0, 0, 1}, {{13, 0, 1, 0, 0, 0}}, 3},
        {"function 20", 20, 48, {}, {}, 0},
        {"unknown function", 7, 48, {}, {}, -5},
    };
    for (const McCase& c : cases) {
        SCOPED_TRACE(c.what);
        // A new host and service for each row, because the calls are counted from zero and the RAM
        // must hold its fill again.
        RecordingHost host;
        McservService service(host);
        for (uint32_t i = 0; i < 8; ++i)
            host.put(kSend + i * 4, c.words[i]);
        // Marks the last word of the 192-byte area, at offset 188, to show afterwards how far the
        // service cleared.
        host.put(kArea + 188, 0xAAAAAAAA);
        IopRpcRequest request = rpc(0x80000400, c.function, c.sendSize);
        const IopRpcReply reply = service.handleRpc(request);
        EXPECT_TRUE(reply.handled);
        EXPECT_EQ(reply.dataAddress, kReceive);
        // Stops the test on a wrong count, since the loop below indexes both lists by the expected
        // one.
        ASSERT_EQ(host.cards.size(), c.calls.size());
        for (size_t i = 0; i < c.calls.size(); ++i) {
            EXPECT_EQ(int32_t(host.cards[i].operation), c.calls[i][0]);
            // Column 0 of an expected call is the operation, so argument a is found in column a +
            // 1.
            for (int a = 0; a < 5; ++a)
                EXPECT_EQ(host.cards[i].arguments[a], c.calls[i][a + 1]) << "call " << i << " argument " << a;
        }
        EXPECT_EQ(int32_t(host.at(kReceive)), c.result);
        // Word 7 is the address of the information area. At zero there is no area, and nothing to
        // check.
        if (c.function == 1 && c.words[7]) {
            EXPECT_EQ(host.at(kArea + 188), 0u);  // the 192-byte area is cleared
        }
        // Function 120 uses the same area but clears less of it, so the marker at offset 188 must
        // survive.
        if (c.function == 120) {
            EXPECT_EQ(host.at(kArea + 188), 0xAAAAAAAAu);  // only 64 bytes
        }
    }
}

TEST(McservService, ANegativeHeadWriteOrDataWriteIsTheResult)
{
    RecordingHost host;
    McservService service(host);
    host.cardAnswer = -4;
    // Word 5 of the block asks for four head bytes, which makes the head write the first card
    // call. The words not set here still hold the fill.
    host.put(kSend + 20, 4);
    IopRpcRequest request = rpc(0x80000400, 6, 48);
    service.handleRpc(request);
    EXPECT_EQ(host.cards.size(), 1u);  // the head failed: no data write
    EXPECT_EQ(int32_t(host.at(kReceive)), -4);
}

TEST(McservService, InitialisationRepliesFitTheReceiveBuffer)
{
    struct Case {
        uint32_t function, receiveSize;
        std::vector<uint32_t> written;
    };
    // Each reply word needs four whole bytes: 8 bytes take two words, 12 take three, and 2 take
    // none. Function 112 writes one word even when there is room for four.
    const std::vector<Case> cases = {
        {254, 8, {3, 0x205}}, {254, 12, {3, 0x205, 0x206}}, {254, 2, {}}, {112, 16, {3}}};
    for (const Case& c : cases) {
        // Packs the row into one number for the failure message: function 254 with 8 bytes shows
        // as 25408.
        SCOPED_TRACE(c.function * 100 + c.receiveSize);
        RecordingHost host;
        McservService service(host);
        IopRpcRequest request = rpc(0x80000480, c.function, 0, c.receiveSize);
        // These calls need no send block, so a null send address must still be handled.
        request.sendAddress = 0;
        EXPECT_TRUE(service.handleRpc(request).handled);
        ASSERT_EQ(host.cards.size(), 1u);
        // The card initialisation goes to the host even when the receive buffer is too small for
        // any reply.
        EXPECT_EQ(host.cards[0].operation, 0u);
        // Looks at all four words each time; those past the expected reply must still hold the
        // fill, which catches a write beyond the receive size.
        for (size_t i = 0; i < 4; ++i)
            EXPECT_EQ(host.at(kReceive + uint32_t(i) * 4), i < c.written.size() ? c.written[i] : 0xEEEEEEEEu);
    }
}

TEST(McservService, UnknownFunctionsWarnAtMost32TimesPerReset)
{
    RecordingHost host;
    McservService service(host);
    // One call more than the limit, so the last one must add no line.
    for (int i = 0; i < 33; ++i) {
        IopRpcRequest request = rpc(0x80000400, 7, 0x30);
        service.handleRpc(request);
    }
    ASSERT_EQ(host.lines.size(), 32u);
    EXPECT_EQ(host.lines[0].first, log_level::warning);
    EXPECT_EQ(host.lines[0].second, "MCSERV unknown RPC sid=0x80000400 function=0x7 send=0x1000 size=0x30");
    std::vector<IopServiceStatus> status;
    service.reportStatus(status);
    ASSERT_EQ(status.size(), 1u);
    // The reported count stops at the limit too: it is 32 after 33 calls.
    EXPECT_EQ(status[0].value, 32u);

    service.reset();
    EXPECT_EQ(host.cards.back().operation, 0u);  // the reset re-initialises the cards
    IopRpcRequest request = rpc(0x80000400, 7, 0x30);
    service.handleRpc(request);
    // The 32 earlier lines plus one new one, since the reset starts the count again.
    EXPECT_EQ(host.lines.size(), 33u);
}

TEST(McservService, ANullOrTopReceiveBufferGetsNoResult)
{
    RecordingHost host;
    McservService service(host);
    IopRpcRequest request = rpc(0x80000400, 18, 1044);
    // A four-byte result here would run past the top of the 32-bit address space. The call still
    // counts as handled, just without a result.
    request.receiveAddress = 0xFFFFFFFD;
    EXPECT_TRUE(service.handleRpc(request).handled);
    request.receiveAddress = 0;
    EXPECT_TRUE(service.handleRpc(request).handled);
    // Function 18 gives its entry count without asking the host, so neither call leaves a card
    // request.
    EXPECT_TRUE(host.cards.empty());
}

TEST(DbcmanService, VersionQueryWritesWhatFitsAndLogsOncePerReset)
{
    RecordingHost host;
    DbcmanService service(host);
    // Eight bytes hold the version twice; the word after them must keep its fill.
    IopRpcRequest query = rpc(0x80001300, 0x80001363, 0, 8);
    EXPECT_TRUE(service.handleRpc(query).handled);
    EXPECT_EQ(host.at(kReceive), 0x310u);
    EXPECT_EQ(host.at(kReceive + 4), 0x310u);
    EXPECT_EQ(host.at(kReceive + 8), 0xEEEEEEEEu);

    IopRpcRequest tooSmall = rpc(0x80001300, 0x80001363, 0, 3);
    // Moved to an unused spot, because kReceive already holds the first query's reply.
    tooSmall.receiveAddress = kReceive + 0x100;
    EXPECT_TRUE(service.handleRpc(tooSmall).handled);
    EXPECT_EQ(host.at(kReceive + 0x100), 0xEEEEEEEEu);

    // Two queries were made but only the first is logged.
    ASSERT_EQ(host.lines.size(), 1u);
    EXPECT_EQ(host.lines[0].first, log_level::info);
    EXPECT_EQ(host.lines[0].second, "[DBCMAN:HLE] check-version reply=0x310");

    std::vector<IopServiceStatus> status;
    service.reportStatus(status);
    ASSERT_EQ(status.size(), 4u);
    EXPECT_EQ(status[0].name, "reported_version");
    // 784 is 0x310, the version written in the reply.
    EXPECT_EQ(status[0].value, 784u);
    EXPECT_TRUE(status[0].flag);
    EXPECT_EQ(status[1].value, 2u);  // queries
    // The 3-byte query counts as a query and also as a failed reply, although it was handled.
    EXPECT_EQ(status[2].value, 1u);  // failed replies

    service.reset();
    service.handleRpc(query);
    EXPECT_EQ(host.lines.size(), 2u);
}

TEST(DbcmanService, OtherCallsAreLoggedAndOtherServersUnhandled)
{
    RecordingHost host;
    DbcmanService service(host);
    // Same function number as the version query, so the server id alone makes the service decline
    // it.
    IopRpcRequest other = rpc(0x80001301, 0x80001363, 0, 8);
    EXPECT_FALSE(service.handleRpc(other).handled);
    IopRpcRequest unknown = rpc(0x80001300, 5, 16, 8);
    for (int i = 0; i < 33; ++i)
        EXPECT_TRUE(service.handleRpc(unknown).handled);
    // An unknown function is handled without a reply, so the receive buffer keeps its fill.
    EXPECT_EQ(host.at(kReceive), 0xEEEEEEEEu);
    ASSERT_EQ(host.lines.size(), 32u);
    EXPECT_EQ(host.lines[0].second,
              "[DBCMAN:stub] sid=0x80001300 rpc=0x5 send=0x1000 sendSize=0x10 recv=0x2000 recvSize=0x8");
}

TEST(LibSdService, CallsGoToTheSoundBankOnlyForItsServer)
{
    RecordingHost host;
    LibSdService service(host);
    // The server id is one above the service's own, and the call must be declined before anything
    // reaches the host.
    IopRpcRequest other = rpc(0x80000702, 1, 16, 8);
    EXPECT_FALSE(service.handleRpc(other).handled);
    EXPECT_TRUE(host.sounds.empty());
    IopRpcRequest call = rpc(0x80000701, 0x8010, 16, 8);
    const IopRpcReply reply = service.handleRpc(call);
    EXPECT_TRUE(reply.handled);
    EXPECT_EQ(reply.dataAddress, kReceive);
    ASSERT_EQ(host.sounds.size(), 1u);
    // The request's fields arrive unchanged and in this order. The host gets the EE addresses and
    // sizes, not the data.
    EXPECT_EQ(host.sounds[0], (std::array<uint32_t, 6>{0x80000701, 0x8010, kSend, 16, kReceive, 8}));
}
