// Guest device paths: their kinds, rests and module names, and the host files
// they may reach.
#include "stubs/GuestPaths.h"

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;

// A path without a device belongs to cdrom0. Device names are lowercased while the rest keeps its
// case, and on the disc backslashes become slashes. A version is cut when digits alone follow the
// last ";": "A/B.BIN;12" loses it, "A/B.BIN;" and "A/B.BIN;1a" do not. A drive letter needs a
// slash after the colon to count as native, so "c:foo" is invalid.
TEST(GuestPaths, TranslateToKindDeviceAndRest)
{
    struct Case {
        const char* path;
        GuestDeviceKind kind;
        const char* device;
        const char* rest;
    } cases[] = {
        {"", GuestDeviceKind::Disc, "cdrom0", ""},
        {"CDROM0:\\DATA\\SONGS.DAT;1", GuestDeviceKind::Disc, "cdrom0", "DATA/SONGS.DAT"},
        {"cdrom:x", GuestDeviceKind::Disc, "cdrom", "x"},
        {"host0:/save/a.bin", GuestDeviceKind::Host, "host0", "save/a.bin"},
        {"HOST0:Save", GuestDeviceKind::Host, "host0", "Save"},
        {"host:", GuestDeviceKind::Host, "host", ""},
        {"host0://x", GuestDeviceKind::Host, "host0", "x"},
        {"Mc0:DIR/x;A", GuestDeviceKind::MemoryCard, "mc0", "DIR/x;A"},
        {"DATA\\X.BIN;1", GuestDeviceKind::Disc, "cdrom0", "DATA/X.BIN"},
        {"cdrom0:\\A\\B.BIN;12", GuestDeviceKind::Disc, "cdrom0", "A/B.BIN"},
        {"cdrom0:A/B.BIN;", GuestDeviceKind::Disc, "cdrom0", "A/B.BIN;"},
        {"cdrom0:A/B.BIN;1a", GuestDeviceKind::Disc, "cdrom0", "A/B.BIN;1a"},
        {"cdrom0:A;1/B", GuestDeviceKind::Disc, "cdrom0", "A;1/B"},
        {"rom0:ROMVER", GuestDeviceKind::Rom, "rom0", "ROMVER"},
        {"C:\\Games\\a.bin", GuestDeviceKind::Native, "native", "C:\\Games\\a.bin"},
        {"mc1:/x", GuestDeviceKind::Invalid, "", ""},
        {"pfs0:/x", GuestDeviceKind::Invalid, "", ""},
        {"c:foo", GuestDeviceKind::Invalid, "", ""},
        {"A/B:C", GuestDeviceKind::Invalid, "", ""},
    };
    for (const Case& c : cases) {
        const TranslatedGuestPath t = translateGuestPath(c.path);
        EXPECT_EQ(t.kind, c.kind) << c.path;
        EXPECT_EQ(t.device, c.device) << c.path;
        EXPECT_EQ(t.rest, c.rest) << c.path;
    }
}

// The name is the last path component in lower case without ".irx". A file called just ".irx"
// keeps its name, and an unknown device gives an empty one.
TEST(GuestPaths, ModuleNames)
{
    EXPECT_EQ(guestModuleName("cdrom0:\\MODULES\\LIBSD.IRX;1"), "libsd");
    EXPECT_EQ(guestModuleName("host0:modules/libsd.irx"), "libsd");
    EXPECT_EQ(guestModuleName("host0:modules/.irx"), ".irx");
    EXPECT_EQ(guestModuleName("pfs0:x.irx"), "");
}

// ".." is allowed while it stays below the folder: "a/../x" gives "/h/x", but "a/../../x" climbs
// out and is refused. Drive letters in the rest are refused as well, since on Windows joining
// "C:/x" to a folder discards the folder. Rom and native paths translate but have no host file
// here.
TEST(GuestPaths, HostFilesStayInsideTheirFolders)
{
    // In order, the folders for the host, disc and memory card devices.
    const HostPathRecord folders{"/h", "/d", "/m"};
    struct Case {
        const char* path;
        const char* host;  // null: refused
    } cases[] = {
        {"host0:a/../x", "/h/x"},     {"host:", "/h/"},          {"cdrom0:\\DATA\\A.BIN;1", "/d/DATA/A.BIN"},
        {"mc0:SAVE/GAME", "/m/SAVE/GAME"}, {"DATA/B", "/d/DATA/B"},
        {"host0:../x", nullptr},      {"host0:a/../../x", nullptr}, {"host0:C:/x", nullptr},
        {"host0:C:x", nullptr},       {"mc0:\\..\\..\\etc", nullptr}, {"rom0:ROMVER", nullptr},
        {"C:\\Windows\\x", nullptr},  {"D:/etc/passwd", nullptr},  {"pfs0:x", nullptr},
    };
    for (const Case& c : cases) {
        // The preset value shows that a refusal empties the output and does not leave an old path
        // in it.
        fs::path host = "stale";
        const bool resolved = resolveHostFilePath(c.path, folders, host);
        EXPECT_EQ(resolved, c.host != nullptr) << c.path;
        EXPECT_EQ(host, fs::path(c.host ? c.host : "")) << c.path;
    }
    fs::path host;
    // An empty folder means the device has none. Joining to it would give the relative path
    // "SAVE", which depends on the working directory.
    EXPECT_FALSE(resolveHostFilePath("mc0:SAVE", {"/h", "/d", ""}, host));
}

}  // namespace
