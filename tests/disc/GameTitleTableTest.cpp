// The built-in title table: first rows win, exact matches only, and the game's
// own serial has no row.
#include "ProgramEntry.h"
#include "disc/GameTitleTable.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(GameTitleTable, LookupsAreExactAndTheFirstRowWins)
{
    // SLES-51258 and SLES-51260 carry the same title, so a title does not identify one serial.
    const std::pair<const char*, const char*> found[] = {
        {"SCUS-97104", "ATV Offroad Fury (USA) (v1.00)"},
        {"SLPS-25326", "Exciting Pro Wres 5 (Japan) (Limited Edition)"},
        {"?", "Burnout Dominator SLAJ-25094 SLPM-66739 SLUS-21596 SLES-54627 SLES-54681"},
        {"SLKA-25080", ".hack Vol. 1 - Infection (Korea)"},
        {"SLES-51258", "007 - Nightfire (Europe)"},
        {"SLES-51260", "007 - Nightfire (Europe)"},
        {"SLUS-20525", "eJay Clubworld - The Music Making Experience (USA)"},
    };
    for (const auto& [serial, title] : found) {
        const char* answer = lookupGameTitle(serial);
        ASSERT_NE(answer, nullptr) << serial;
        EXPECT_STREQ(answer, title) << serial;
    }
    // Near misses of a real serial: lower case, no hyphen, a trailing space. None is corrected by
    // the lookup.
    for (const char* missing : {"scus-97104", "SCUS97104", "", "SLUS-29871", "SCUS-97104 "})
        EXPECT_EQ(lookupGameTitle(missing), nullptr) << missing;
}

TEST(GameTitleTable, TheWindowTitleCarriesAFoundTitle)
{
    // The serial of this boot file is SLUS-29871, which has no row, so the title part is left out.
    EXPECT_EQ(windowTitleForBootFile("SLUS_298.71"), "Vaxo | SLUS_298.71");
    // The lookup itself is case-sensitive, so the name is turned into SLES-51258 before it, while
    // the title shows the file name as given.
    EXPECT_EQ(windowTitleForBootFile("sles_512.58"), "Vaxo | 007 - Nightfire (Europe) | sles_512.58");
}

}  // namespace
