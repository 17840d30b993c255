// The guest's file calls: paths, flags, buffers, counts and offsets from the
// input, over a host folder and a disc folder in a scratch folder. Whatever
// the words, a call reads and writes guest memory only inside its region,
// and no file outside the two folders is made or changed.
// Input: calls of one byte (which call) and four words ($a0-$a3), which are
// also the guest memory the path and buffer pointers lead into.
#include "FuzzGuestCalls.h"
#include "FuzzLogHistory.h"
#include "HostPaths.h"
#include "PS2Runtime.h"
#include "stubs/FioFileTable.h"
#include "stubs/Stubs.h"

#include <stdlib.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>

namespace {

namespace fs = std::filesystem;

constexpr size_t kMaxCalls = 48;
constexpr char kOutsideText[] = "not the guest's";

using namespace ps2_stubs;
constexpr std::array<GuestFunction, 8> kCalls{fioOpen,  fioClose,      fioRead,  fioWrite,
                                              fioLseek, fioLseekQuiet, fioMkdir, fioGetstat};

void writeFile(const fs::path& path, const char* text)
{
    std::ofstream(path, std::ios::binary) << text;
}

// A scratch folder, made the host and disc folders' parent before the runtime
// is made.
fs::path scratchRoot()
{
    std::string pattern = (fs::temp_directory_path() / "lyr_fuzz_fio_XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        std::abort();
    const fs::path root = pattern;
    HostPaths paths = getHostPaths();
    paths.hostRoot = root / "host";
    paths.cdRoot = root / "disc";
    paths.memcardRoot.clear();
    setHostPaths(paths);
    return root;
}

struct Harness {
    fs::path root = scratchRoot();
    fuzz_support::FuzzRuntime guest;
    PS2Runtime* runtime = guest.runtime.get();

    Harness()
    {
        std::atexit([] {
            std::error_code ignored;
            fs::remove_all(instance().root, ignored);
        });
    }

    static Harness& instance()
    {
        static Harness* harness = new Harness();
        return *harness;
    }

    // The folders as every input starts from them.
    void layDown()
    {
        std::error_code ignored;
        fs::remove_all(root / "host", ignored);
        fs::remove_all(root / "disc", ignored);
        fs::create_directories(root / "host" / "save");
        fs::create_directories(root / "disc" / "DATA");
        writeFile(root / "host" / "a.bin", "host file bytes");
        writeFile(root / "disc" / "DATA" / "SONG.VAG", "VAGp disc file bytes");
        writeFile(root / "outside", kOutsideText);
    }

    // Nothing beside the two folders but the file the input may not touch.
    bool outsideUntouched() const
    {
        for (const fs::directory_entry& entry : fs::directory_iterator(root)) {
            const fs::path name = entry.path().filename();
            if (name != "host" && name != "disc" && name != "outside")
                return false;
        }
        std::ifstream in(root / "outside", std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        return text == kOutsideText;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz_support::fillLogHistory();
    Harness& harness = Harness::instance();
    PS2Runtime* runtime = harness.runtime;
    harness.layDown();
    harness.guest.resetMemory();

    R5900Context ctx;
    resetR5900Context(ctx);
    fuzz_support::runGuestCalls(kCalls, data, size, kMaxCalls, 0xFFF, runtime, ctx);
    // Closed, and numbered from the first descriptor again: the same input
    // opens the same descriptors on every replay.
    runtime->fioFiles.clear();
    runtime->fioFiles.setNextDescriptor(kFioFirstDescriptor);
    if (!harness.outsideUntouched())
        std::abort();
    return 0;
}
