// The recompiler's configuration and stub-list readers over text no one
// checked: a name or a line of any length is read without the reader's own
// recursion growing with it.
#include "Config.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace recomp;

namespace {

namespace fs = std::filesystem;

std::vector<std::string> stubListOf(const std::string& text)
{
    const fs::path path =
        fs::temp_directory_path() / ("lyr_stub_list_" + std::to_string(::getpid()) + ".inc");
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << text;
    }
    std::vector<std::string> names = readStubList(path.string());
    fs::remove(path);
    return names;
}

// Far longer than a line of a real list; a reader that recursed per
// character ran out of stack at some tens of thousands.
constexpr size_t kLong = 1u << 20;

}  // namespace

TEST(RecompilerConfig, AStubNameOfAnyLengthIsCheckedAsAnIdentifier)
{
    const std::string name(kLong, 'a');
    RecompilerConfig config;
    parseConfigText("stub " + name + " 0x100000\n", "test", config);
    ASSERT_EQ(config.stubs.size(), 1u);
    EXPECT_EQ(config.stubs[0].stubName, name);

    RecompilerConfig scoped;
    parseConfigText("stub ns::" + name + " 0x100000\n", "test", scoped);
    ASSERT_EQ(scoped.stubs.size(), 1u);
    EXPECT_EQ(scoped.stubs[0].stubName.size(), kLong + 4);

    for (const std::string& bad : {name + "-", "ns::" + name + "::more", "1" + name, name + "::", "::" + name}) {
        RecompilerConfig refused;
        EXPECT_THROW(parseConfigText("stub " + bad + " 0x100000\n", "test", refused), ConfigError)
            << bad.substr(0, 8) << "... of " << bad.size();
    }
}

TEST(RecompilerConfig, StubListLinesAreReadWhateverTheirLength)
{
    const struct {
        std::string line;
        std::vector<std::string> names;
    } cases[] = {
        {"PS2_STUB(memcpy)", {"memcpy"}},
        {" \t PS2_STUB( \t printf \t ) // trailing", {"printf"}},
        {"PS2_STUB(_a1)PS2_STUB(b)", {"_a1"}},
        {"PS2_STUB(1a)", {}},
        {"PS2_STUB(a b)", {}},
        {"PS2_STUB(a", {}},
        {"x PS2_STUB(a)", {}},
        {"PS2_STUB ( a )", {}},
        {"PS2_STUB()", {}},
        {std::string(kLong, ' ') + "PS2_STUB(deep)", {"deep"}},
        {"PS2_STUB(" + std::string(kLong, ' ') + "spaced" + std::string(kLong, ' ') + ")", {"spaced"}},
        {"PS2_STUB(" + std::string(kLong, 'n') + ")", {std::string(kLong, 'n')}},
        {std::string(kLong, ' '), {}},
        {"PS2_STUB(" + std::string(kLong, 'n'), {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(stubListOf(c.line + "\n"), c.names) << c.line.substr(0, 40) << " (" << c.line.size() << " bytes)";
    EXPECT_EQ(stubListOf("PS2_STUB(a)\nPS2_STUB(b)\r\nPS2_STUB(c)"), (std::vector<std::string>{"a", "b", "c"}));
}
