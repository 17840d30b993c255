// sceSifLoadModule against a fake IOP loader, and the EE's list of modules.
#include "SifTestSupport.h"
#include "stubs/Stubs.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace sif_test;
using lyr_test::occurrences;

namespace {

constexpr uint32_t kPath = 0x230000;
constexpr uint32_t kArgs = 0x231000;

class SifModulesTest : public SifTest {
protected:
    // Puts the path with its terminator into guest RAM, calls the stub directly and hands back v0.
    // By default the module gets no arguments.
    int64_t load(const std::string& path, uint32_t argLength = 0, uint32_t argAddress = 0)
    {
        std::memcpy(rdram + kPath, path.c_str(), path.size() + 1);
        setArgs({kPath, argLength, argAddress});
        ps2_stubs::sceSifLoadModule(rdram, &call, runtime.get());
        return v0();
    }
};

TEST_F(SifModulesTest, NamesAreNormalisedAsTheConsoleLibraryComparesThem)
{
    // Backslashes become slashes, letters become lower case and leading slashes go. A version
    // suffix is dropped only when digits alone follow the semicolon, so ";12" goes while ";1a" and
    // a bare ";" stay.
    const std::pair<const char*, const char*> cases[] = {
        {"cdrom0:\\DATA\\SOUND.IRX;1", "cdrom0:/data/sound.irx"},
        {"host0:\\X.IRX;12", "host0:/x.irx"},
        {"host0:X.IRX;1a", "host0:x.irx;1a"},
        {"X.IRX;", "x.irx;"},
        {"//rom0:SIO2MAN", "rom0:sio2man"},
        {"", ""},
    };
    for (const auto& [path, name] : cases)
        EXPECT_EQ(normaliseSifModuleName(path), name) << path;
}

TEST_F(SifModulesTest, LoadsAnswerTheIopIdAndKeepOnlyTheNewestIdOfANameLoaded)
{
    int32_t nextId = 1;
    // The lambda holds nextId by reference, so each later assignment changes what the loader
    // answers.
    iop->moduleLoader = [&](std::string_view) { return IopModuleLoadResult{true, nextId}; };
    testing::internal::CaptureStdout();
    EXPECT_EQ(load("cdrom0:\\A.IRX;1"), 1);
    nextId = 2;
    EXPECT_EQ(load("CDROM0:/a.irx"), 2);  // the same name under another id
    nextId = 2;
    EXPECT_EQ(load("CDROM0:/a.irx"), 2);  // again under the same id
    const std::string out = testing::internal::GetCapturedStdout();
    // Three loads leave one entry, because both spellings normalise to the same name.
    EXPECT_EQ(loadedSifModuleNames(6), std::vector<std::string>{"cdrom0:/a.irx"});
    // The printed line shows the path as the game wrote it. Only the list holds the normalised
    // form.
    EXPECT_THAT(out, ::testing::HasSubstr("[SIF module] load-emulated id=1 ref=1 path=\"cdrom0:\\A.IRX;1\"\n"));
    EXPECT_EQ(iop->loadedPaths.front(), "cdrom0:\\A.IRX;1");
}

// The list keeps registration order, so a name's place shows which id stayed:
// a under 3 comes after b under 2, where a under 1 came before it.
TEST_F(SifModulesTest, ANameLoadedAgainIsListedAtItsNewestId)
{
    const std::pair<const char*, int32_t> loads[] = {{"host0:a.irx", 1}, {"host0:b.irx", 2}, {"host0:a.irx", 3}};
    testing::internal::CaptureStdout();
    for (const auto& [path, id] : loads) {
        // The id is copied into the lambda, and the loader is replaced on each pass, so every load
        // answers the id of its own row.
        iop->moduleLoader = [id = id](std::string_view) { return IopModuleLoadResult{true, id}; };
        EXPECT_EQ(load(path), id) << path;
    }
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(loadedSifModuleNames(6), (std::vector<std::string>{"host0:b.irx", "host0:a.irx"}));
}

TEST_F(SifModulesTest, RefusedLoadsAnswerMinusOneAndPrintNothing)
{
    // The id 7 would be valid, so only the loaded flag can cause the refusal.
    iop->moduleLoader = [](std::string_view) { return IopModuleLoadResult{false, 7}; };
    testing::internal::CaptureStdout();
    EXPECT_EQ(load("host0:X.IRX"), -1);  // the IOP did not load it
    iop->moduleLoader = [](std::string_view) { return IopModuleLoadResult{true, 0}; };
    EXPECT_EQ(load("host0:X.IRX"), -1);  // no valid id
    // Taken before the calls that are refused on their arguments alone. The unchanged count at the
    // end proves that none of them reached the IOP loader.
    const size_t asked = iop->loadedPaths.size();
    // One byte more than 0x10000 is too long for the arguments. The next call gives a length but
    // no address, and the two after it have an empty path and a null path address.
    EXPECT_EQ(load("host0:X.IRX", 0x10001, kArgs), -1);
    EXPECT_EQ(load("host0:X.IRX", 4, 0), -1);
    EXPECT_EQ(load(""), -1);
    setArgs({0, 0, 0});
    ps2_stubs::sceSifLoadModule(rdram, &call, runtime.get());
    EXPECT_EQ(v0(), -1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(iop->loadedPaths.size(), asked);

    // Without an IOP side every load fails.
    runtime->setIopSide(nullptr);
    EXPECT_EQ(load("host0:X.IRX"), -1);
}

TEST_F(SifModulesTest, PathsAreCutAt260CharactersAndArgumentsAreHandedOver)
{
    iop->moduleLoader = [](std::string_view) { return IopModuleLoadResult{true, 4}; };
    // The zero inside the five bytes shows that the length decides how much is handed over, not a
    // terminator.
    std::memcpy(rdram + kArgs, "a=1\0b", 5);
    testing::internal::CaptureStdout();
    // The path has 6 + 294 = 300 characters, of which the loader gets the first 260. The load
    // still succeeds.
    EXPECT_EQ(load("host0:" + std::string(294, 'p'), 5, kArgs), 4);
    EXPECT_EQ(iop->loadedArguments, (std::vector<uint8_t>{'a', '=', '1', 0, 'b'}));
    EXPECT_EQ(load("host0:m.irx", 0, 0), 4);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(iop->loadedPaths[0].size(), 260u);
    // The second load passed no arguments, so those of the first must not linger.
    EXPECT_TRUE(iop->loadedArguments.empty());
    EXPECT_EQ(iop->loadedPaths.size(), 2u);
}

TEST_F(SifModulesTest, OnlyTheFirst24LoadsPrintALine)
{
    int32_t id = 0;
    // Every load gets a fresh id and a fresh name, so no entry replaces another and the list can
    // grow to 26.
    iop->moduleLoader = [&](std::string_view) { return IopModuleLoadResult{true, ++id}; };
    testing::internal::CaptureStdout();
    for (int i = 0; i < 26; ++i)
        load("host0:m" + std::to_string(i) + ".irx");
    EXPECT_EQ(occurrences(testing::internal::GetCapturedStdout(), "[SIF module]"), 24u);
    // Asking for 30 names leaves room for all 26, so the argument cannot be what limits the
    // result.
    const std::vector<std::string> names = loadedSifModuleNames(30);
    ASSERT_EQ(names.size(), 26u) << "a load without its line is still listed";
    EXPECT_EQ(names.back(), "host0:m25.irx");
}

}  // namespace
