// The memory-card server end to end: RPC calls through the runtime's IOP
// side reach the card operations and leave a save in a card folder.
#include "HostPaths.h"
#include "PS2Runtime.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace {

// Offsets into EE memory, 0x1000 apart, so that the largest request, 1044 bytes, does not reach
// the reply block.
constexpr uint32_t kSend = 0x100000, kReceive = 0x101000, kData = 0x102000;
constexpr uint32_t kRead = 0x1, kWrite = 0x2, kCreate = 0x200;

class McservCards : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(runtime.memory.initialize());
        folder = std::filesystem::temp_directory_path() / ("lyr_mcserv_" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
        HostPaths paths = getHostPaths();
        // The whole set of paths is kept, since it is shared by the process and TearDown must put
        // back what was there before.
        saved = paths;
        paths.memcardRoot = folder;
        setHostPaths(paths);
        ::testing::internal::CaptureStderr();
        runtime.loadIopModule("cdrom0:\\MODULES\\MCSERV.IRX;1", nullptr, 0);
        ::testing::internal::GetCapturedStderr();
        runtime.resetIop();  // sceMcInit through the server's reset
        // Loaded again after the reset, so the calls in the test meet a server started on the
        // restarted IOP.
        runtime.loadIopModule("cdrom0:\\MODULES\\MCSERV.IRX;1", nullptr, 0);
    }
    void TearDown() override
    {
        setHostPaths(saved);
        std::filesystem::remove_all(folder);
    }
    void put(uint32_t address, const void* bytes, size_t size) { std::memcpy(runtime.memory.rdram + address, bytes, size); }
    // Sends what put left at kSend. The handled flag only says that a service took the call, while
    // the operation's own result is the word it writes to the receive block.
    int32_t call(uint32_t function, uint32_t sendSize)
    {
        IopRpcRequest request;
        request.sid = 0x80000400;
        request.functionNumber = function;
        request.sendAddress = kSend;
        request.sendSize = sendSize;
        request.receiveAddress = kReceive;
        request.receiveSize = 4;
        R5900Context caller{};
        EXPECT_TRUE(runtime.callIopRpc(runtime.memory.rdram, caller, request).handled);
        int32_t result;
        std::memcpy(&result, runtime.memory.rdram + kReceive, 4);
        return result;
    }
    int32_t open(const char* path, uint32_t flags)
    {
        // The open block has its flags at byte 8 and its path from byte 20, which leaves 1024
        // bytes for the path and its terminator.
        std::vector<uint8_t> block(1044, 0);
        std::memcpy(block.data() + 8, &flags, 4);
        std::strcpy(reinterpret_cast<char*>(block.data() + 20), path);
        put(kSend, block.data(), block.size());
        return call(2, 1044);
    }
    int32_t shortCall(uint32_t function, std::array<uint32_t, 8> words)
    {
        // Words not listed are zero. The request covers 48 bytes, 16 more than are copied, and
        // those keep what the open block left there: zeros, since "/SAVE.DAT" ends at byte 29.
        put(kSend, words.data(), 32);
        return call(function, 48);
    }

    PS2Runtime runtime;
    std::filesystem::path folder;
    HostPaths saved;
};

}  // namespace

TEST_F(McservCards, ASaveIsWrittenClosedAndReadBack)
{
    const int32_t fd = open("/SAVE.DAT", kWrite | kCreate);
    ASSERT_GE(fd, 0);
    put(kData, "best 2440", 9);
    // Function 6 writes. Word 0 is the descriptor, word 3 the size and word 6 the EE address of
    // the data, and the answer is the number of bytes written.
    EXPECT_EQ(shortCall(6, {uint32_t(fd), 0, 0, 9, 0, 0, kData, 0}), 9);
    EXPECT_EQ(shortCall(3, {uint32_t(fd)}), 0);
    std::ifstream file(folder / "SAVE.DAT", std::ios::binary);
    ASSERT_TRUE(file);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(file), {}), "best 2440");

    const int32_t readFd = open("/SAVE.DAT", kRead);
    ASSERT_GE(readFd, 0);
    // The read uses the same buffer as the write, so it is cleared first. Otherwise the old bytes
    // would pass the comparison.
    std::memset(runtime.memory.rdram + kData, 0, 16);
    // Asks for 16 bytes of a 9-byte file, and the answer is the count actually read.
    EXPECT_EQ(shortCall(5, {uint32_t(readFd), 0, 0, 16, 0, 0, kData, 0}), 9);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(runtime.memory.rdram + kData), 9), "best 2440");
    EXPECT_EQ(shortCall(3, {uint32_t(readFd)}), 0);
}
