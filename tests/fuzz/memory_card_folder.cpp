// The memory-card calls over card folders whose contents come from the input:
// files, folders, FIFOs and links laid down between the calls, as a player (or
// another program) may leave them. The cards live in a scratch folder, never
// the player's. Beside them lie a file and a folder that links point at:
// whatever the input does, no call may change either of them, and no
// temporary file of a save outlives its closing.
//
// Input lines:
//   F <port> <path> <size>       a file of size bytes
//   D <port> <path>              a folder
//   P <port> <path>              a FIFO
//   L <port> <path> <target>     a link: "@" + name for a name beside the
//                                cards, else a path inside the card
//   C <index> <a0> .. <a5> [name] a card call by its request number, name at N
// Arguments are numbers or N (the name), B (the buffer) and T (the table).
#include "FuzzLogHistory.h"
#include "HostPaths.h"
#include "PS2Memory.h"
#include "R5900Context.h"
#include "disc/MemoryCardState.h"
#include "disc/MemoryCards.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr uint32_t kNameAddress = 0x100000;
constexpr uint32_t kBufferAddress = 0x110000;
constexpr uint32_t kTableAddress = 0x180000;
constexpr uint32_t kBufferBytes = 0x10000;
constexpr size_t kMaxLines = 64;
constexpr uintmax_t kMaxFileBytes = 4096;
constexpr const char* kVictimText = "not the card's";

struct Scratch {
    fs::path root;
    fs::path cards[kMcPortCount];
    fs::path outside;
    PS2Memory memory;

    Scratch()
    {
        std::string pattern = (fs::temp_directory_path() / "lyr_fuzz_cards_XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            std::abort();
        root = pattern;
        outside = root / "outside";
        HostPaths paths = getHostPaths();
        paths.memcardRoot = root / "memcards";
        setHostPaths(paths);
        for (int port = 0; port < kMcPortCount; ++port)
            cards[port] = mcHostPath(port);
        if (!memory.initialize())
            std::abort();
        std::atexit([] {
            std::error_code ignored;
            fs::remove_all(instance().root, ignored);
        });
    }

    static Scratch& instance()
    {
        static Scratch* scratch = new Scratch();
        return *scratch;
    }
};

// A relative path without ".", ".." or temporary-name components, none of
// whose folders is a link (so that laying it down never writes through one),
// or empty. A NUL would cut the name the system sees short of the one checked.
fs::path layablePath(const fs::path& card, const std::string& text)
{
    if (text.empty() || text.front() == '/' || text.size() > 200 || text.find('\0') != std::string::npos)
        return {};
    fs::path relative(text);
    fs::path walked = card;
    for (const fs::path& part : relative) {
        // Names of save temporaries are the program's own, checked at the end.
        if (part.empty() || part == "." || part == ".." || isCardTemporaryName(part.string()))
            return {};
        std::error_code ec;
        if (fs::is_symlink(walked, ec))
            return {};
        walked /= part;
    }
    std::error_code ec;
    if (fs::is_symlink(walked.parent_path(), ec))
        return {};
    return walked;
}

void layParents(const fs::path& path)
{
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
}

uint32_t argumentValue(const std::string& token)
{
    if (token == "N")
        return kNameAddress;
    if (token == "B")
        return kBufferAddress;
    if (token == "T")
        return kTableAddress;
    return uint32_t(std::strtoll(token.c_str(), nullptr, 0));
}

void cardCall(Scratch& s, std::istringstream& words)
{
    uint32_t index = 0;
    words >> index;
    std::array<uint32_t, 6> args{};
    for (uint32_t& arg : args) {
        std::string token;
        words >> token;
        arg = argumentValue(token);
    }
    std::string name;
    std::getline(words >> std::ws, name);
    if (index >= kMcRequestCount)
        return;
    std::memset(s.memory.rdram + kNameAddress, 0, 256);
    std::memcpy(s.memory.rdram + kNameAddress, name.data(), std::min<size_t>(name.size(), 255));
    R5900Context ctx;
    resetR5900Context(ctx);
    static constexpr int kRegisters[6] = {guest_reg::a0, guest_reg::a1, guest_reg::a2,
                                          guest_reg::a3, guest_reg::t0, guest_reg::t1};
    for (size_t i = 0; i < args.size(); ++i)
        ctx.gpr[kRegisters[i]].s64[0] = int32_t(args[i]);
    memoryCardRequestTable()[index](s.memory.rdram, &ctx, nullptr);
}

void layEntry(Scratch& s, char kind, std::istringstream& words)
{
    int port = 0;
    std::string text;
    words >> port >> text;
    if (port < 0 || port >= kMcPortCount)
        return;
    const fs::path path = layablePath(s.cards[port], text);
    if (path.empty())
        return;
    layParents(path);
    std::error_code ec;
    if (kind == 'F') {
        uintmax_t size = 0;
        words >> size;
        std::ofstream(path, std::ios::binary) << std::string(std::min(size, kMaxFileBytes), 'x');
    } else if (kind == 'D') {
        fs::create_directory(path, ec);
    } else if (kind == 'P') {
        (void)mkfifo(path.c_str(), 0600);
    } else if (kind == 'L') {
        std::string target;
        words >> target;
        if (!target.empty() && target.front() == '@') {
            fs::create_symlink(s.outside / target.substr(1), path, ec);
        } else if (!layablePath(s.cards[port], target).empty()) {
            fs::create_symlink(target, path, ec);
        }
    }
}

std::string contents(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// What lies beside the cards is as it was laid down, and once every file is
// closed no temporary file of a save is left in the cards.
void checkFolders(const Scratch& s)
{
    for (const fs::path& card : s.cards) {
        std::error_code ec;
        for (fs::recursive_directory_iterator it(card, ec), end; !ec && it != end; it.increment(ec))
            if (isCardTemporaryName(it->path().filename().string()))
                std::abort();
    }
    size_t count = 0;
    for (const fs::directory_entry& entry : fs::directory_iterator(s.outside)) {
        (void)entry;
        ++count;
    }
    if (count != 2 || contents(s.outside / "victim") != kVictimText || !fs::is_empty(s.outside / "folder"))
        std::abort();
    for (const fs::directory_entry& entry : fs::directory_iterator(s.root)) {
        const fs::path name = entry.path();
        if (name != s.outside && name != s.cards[0] && name != s.cards[1])
            std::abort();
    }
}

void resetFolders(Scratch& s)
{
    // Closes what the last input left open first, so that nothing is
    // renamed into the fresh folders.
    R5900Context ctx;
    resetR5900Context(ctx);
    memoryCardRequestTable()[0](s.memory.rdram, &ctx, nullptr);
    std::error_code ec;
    for (const fs::path& card : s.cards) {
        fs::remove_all(card, ec);
        fs::create_directories(card, ec);
    }
    fs::remove_all(s.outside, ec);
    fs::create_directories(s.outside / "folder", ec);
    std::ofstream(s.outside / "victim", std::ios::binary) << kVictimText;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz_support::fillLogHistory();
    Scratch& s = Scratch::instance();
    resetFolders(s);
    for (uint32_t i = 0; i < kBufferBytes; ++i)
        s.memory.rdram[kBufferAddress + i] = uint8_t(i * 13 + 1);

    std::istringstream text(std::string(reinterpret_cast<const char*>(data), size));
    std::string line;
    for (size_t n = 0; n < kMaxLines && std::getline(text, line); ++n) {
        std::istringstream words(line);
        char kind = 0;
        words >> kind;
        if (kind == 'C')
            cardCall(s, words);
        else
            layEntry(s, kind, words);
    }
    R5900Context ctx;
    resetR5900Context(ctx);
    memoryCardRequestTable()[0](s.memory.rdram, &ctx, nullptr);
    checkFolders(s);
    return 0;
}
