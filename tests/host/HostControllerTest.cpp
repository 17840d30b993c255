/*
 * SDL virtual joysticks stand in for real devices here, so controller recognition is checked
 * without hardware. Most tests attach a device with chosen type, ids and input counts, pass it to
 * setupControllers and compare the resulting name, layout and handles. Some then set virtual
 * inputs, call SDL_UpdateJoysticks so the new state becomes visible, and read the result through
 * evaluateLayout or SDL's gamepad calls. Controllers that were set up are closed inside the test,
 * before TearDown detaches the devices behind them. The model table, the adapter mapping text and
 * the mapping database are checked without any device.
 */
#include "HostController.h"

#include "HostTestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <functional>

using namespace kelvanegs;

namespace {

class HostControllerTest : public testing::Test {
protected:
    void SetUp() override
    {
        if (!sdl.ok())
            GTEST_SKIP() << "SDL joysticks unavailable: " << SDL_GetError();
    }
    void TearDown() override
    {
        // Detaching needs a running joystick subsystem. It still runs here, because the sdl member
        // is destroyed only after TearDown returns.
        for (SDL_JoystickID id : attached)
            SDL_DetachVirtualJoystick(id);
    }

    SDL_JoystickID attach(Uint16 type, Uint16 vendor, Uint16 product, Uint16 buttons, Uint16 axes = 4,
                          Uint16 hats = 1)
    {
        SDL_VirtualJoystickDesc desc;
        // This macro clears the description and stores the struct's version, so it has to come
        // before the fields are filled in.
        SDL_INIT_INTERFACE(&desc);
        desc.type = type;
        desc.vendor_id = vendor;
        desc.product_id = product;
        desc.nbuttons = buttons;
        desc.naxes = axes;
        desc.nhats = hats;
        desc.name = "virtual test device";
        const SDL_JoystickID id = SDL_AttachVirtualJoystick(&desc);
        // An ASSERT would not compile in a function that returns a value, so a failed attach is
        // recorded and the test goes on with id 0.
        EXPECT_NE(id, 0) << SDL_GetError();
        attached.push_back(id);
        return id;
    }

    host_test::SdlSession sdl{SDL_INIT_JOYSTICK | SDL_INIT_GAMEPAD};
    std::vector<SDL_JoystickID> attached;
};

} // namespace

TEST_F(HostControllerTest, DeviceTableIsSearchedByIds)
{
    const auto models = knownGuitarModels();
    ASSERT_EQ(models.size(), 29u);
    EXPECT_STREQ(models[0].modelName, "PS3 guitar A");
    EXPECT_TRUE(models[0].accelerometer);
    // Compares all 29 * 28 / 2 = 406 pairs. Two entries with the same vendor and product would
    // make a search by ids depend on the table's order.
    for (std::size_t i = 0; i < models.size(); ++i)
        for (std::size_t j = i + 1; j < models.size(); ++j)
            EXPECT_FALSE(models[i].vendor == models[j].vendor && models[i].product == models[j].product) << i << " " << j;
}

TEST_F(HostControllerTest, KnownGuitarWithoutMappingReadsNoButtons)
{
    const SDL_JoystickID id = attach(SDL_JOYSTICK_TYPE_GUITAR, 0x1430, 0x4748, 10);
    HostController controller;
    testing::internal::CaptureStderr();
    ASSERT_TRUE(setupControllers(id, controller));
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(controller.modelName, "Xbox 360 guitar A");
    EXPECT_TRUE(controller.knownModel);
    // Being a known model does not bring a gamepad handle with it: the device is open as a plain
    // joystick and its layout is empty.
    EXPECT_EQ(controller.gamepad, nullptr);
    ASSERT_NE(controller.joystick, nullptr);
    EXPECT_NE(log.find("[host] controller: virtual test device (1430:4748) as Xbox 360 guitar A\n"), std::string::npos);
    EXPECT_NE(log.find("10 buttons, 4 axes, 1 hats; GUID "), std::string::npos);
    EXPECT_NE(log.find("; layout (none)\n"), std::string::npos);

    // With an empty layout there is nothing to translate the press, so the button mask stays 0
    // although SDL sees button 0 down.
    SDL_SetJoystickVirtualButton(controller.joystick, 0, true);
    SDL_UpdateJoysticks();
    EXPECT_EQ(evaluateLayout(controller).buttons, 0);
    closeController(controller);
    EXPECT_EQ(controller.joystick, nullptr);
    EXPECT_TRUE(controller.modelName.empty());
}

TEST_F(HostControllerTest, SdlGuitarGetsTheGenericLayout)
{
    // Same SDL type as in the test before, but with ids that give no model name: the result is the
    // plain name "guitar" and a layout that is not empty.
    const SDL_JoystickID id = attach(SDL_JOYSTICK_TYPE_GUITAR, 0x1234, 0x5678, 6);
    HostController controller;
    testing::internal::CaptureStderr();
    ASSERT_TRUE(setupControllers(id, controller));
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(controller.modelName, "guitar");
    EXPECT_FALSE(controller.layout.empty());
    EXPECT_EQ(evaluateLayout(controller).buttons, 0);
    closeController(controller);
}

TEST_F(HostControllerTest, TwelveButtonPadBecomesAPs2AdapterGamepad)
{
    const SDL_JoystickID id = attach(SDL_JOYSTICK_TYPE_UNKNOWN, 0x1209, 0x4711, 12);
    // Precondition: SDL must not know the device as a gamepad yet, or the handle checked below
    // would not prove that setupControllers supplied the mapping.
    ASSERT_FALSE(SDL_IsGamepad(id));
    HostController controller;
    testing::internal::CaptureStderr();
    ASSERT_TRUE(setupControllers(id, controller));
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(controller.modelName, kPs2AdapterModelName);
    EXPECT_FALSE(controller.knownModel);
    EXPECT_TRUE(controller.layout.empty());
    ASSERT_NE(controller.gamepad, nullptr);
    ASSERT_NE(controller.joystick, nullptr);
    EXPECT_NE(log.find(",PS2 adapter,a:b2,"), std::string::npos) << log;

    // The mapping text has a:b2, so raw button 2 must arrive as South. East is mapped to b1 and
    // has to stay up.
    SDL_SetJoystickVirtualButton(controller.joystick, 2, true);
    SDL_UpdateJoysticks();
    EXPECT_TRUE(SDL_GetGamepadButton(controller.gamepad, SDL_GAMEPAD_BUTTON_SOUTH));
    EXPECT_FALSE(SDL_GetGamepadButton(controller.gamepad, SDL_GAMEPAD_BUTTON_EAST));
    EXPECT_FALSE(SDL_GetGamepadButton(controller.gamepad, SDL_GAMEPAD_BUTTON_MISC3));
    closeController(controller);
}

TEST_F(HostControllerTest, SixButtonDeviceIsRefused)
{
    // Apart from the product id, this differs from the accepted twelve-button pad in its button
    // count, 6.
    const SDL_JoystickID id = attach(SDL_JOYSTICK_TYPE_UNKNOWN, 0x1209, 0x4712, 6);
    HostController controller;
    EXPECT_FALSE(setupControllers(id, controller));
    EXPECT_EQ(controller.joystick, nullptr);
    EXPECT_EQ(controller.gamepad, nullptr);
    // An id that belongs to no attached device is refused in the same way, with a plain false.
    EXPECT_FALSE(setupControllers(9999, controller));
}

TEST_F(HostControllerTest, WiiGuitarOnUsbAdapterReadsJoystickInputs)
{
    const SDL_JoystickID id = attach(SDL_JOYSTICK_TYPE_UNKNOWN, 0x289B, 0x0028, 10, 3, 0);
    HostController controller;
    testing::internal::CaptureStderr();
    ASSERT_TRUE(setupControllers(id, controller));
    testing::internal::GetCapturedStderr();
    SDL_SetJoystickVirtualButton(controller.joystick, 0, true);
    SDL_SetJoystickVirtualButton(controller.joystick, 8, true);
    // 22937 is about 0.7 of the axis maximum 32767, and it already has to read as full whammy,
    // 1.0. The two held buttons account for the two bits of the mask.
    SDL_SetJoystickVirtualAxis(controller.joystick, 2, 22937);
    SDL_UpdateJoysticks();
    const LayoutState state = evaluateLayout(controller);
    EXPECT_EQ(state.buttons, 0x0200 | 0x0010);
    EXPECT_FLOAT_EQ(state.whammy, 1.0f);
    closeController(controller);
}

TEST(Ps2AdapterMappingTest, ExactText)
{
    const std::string mapping = ps2AdapterMapping("0300000000000000000000000000000a");
    // The first 32 characters are the GUID that was passed in, and the mapping proper adds 228.
    // The substr below starts at 32 to skip the GUID.
    EXPECT_EQ(mapping.size(), 32u + 228u);
    EXPECT_EQ(mapping.substr(32, 24), ",PS2 adapter,a:b2,b:b1,x");
    EXPECT_EQ(mapping.back(), ',');
}

TEST_F(HostControllerTest, TheMappingDatabaseBesideTheProgramIsReadWithoutWaiting)
{
    // Starts with a comma so that it can follow a GUID directly, and ends with a newline so that
    // entries can be strung together.
    const std::string layout = ",Test pad,a:b0,b:b1,x:b2,y:b3,leftx:a0,lefty:a1,platform:Linux,\n";
    struct Case {
        const char* name;
        // Puts something at the database path, or nothing at all. It takes the path rather than
        // text because some cases need a folder or a FIFO there.
        std::function<void(const std::filesystem::path&)> lay;
        int layouts;
    };
    const Case cases[] = {
        {"two layouts, a comment and another system's",
         [&](const std::filesystem::path& db) {
             // Two of the four lines count: the comment is no mapping, and SDL passes over an
             // entry whose platform is not the running one.
             host_test::writeFile(db.string(), "# pads\n03000000341200007856000001000000" + layout +
                                                   "03000000341200007956000001000000" + layout +
                                                   "03000000341200007a56000001000000,Other,a:b0,platform:Windows,\n");
         },
         2},
        {"no file", [](const std::filesystem::path&) {}, 0},
        {"an empty file", [](const std::filesystem::path& db) { host_test::writeFile(db.string(), ""); }, 0},
        {"a folder", [](const std::filesystem::path& db) { std::filesystem::create_directory(db); }, 0},
        // SDL itself would wait for a writer for ever.
        {"a FIFO", [](const std::filesystem::path& db) { ASSERT_EQ(::mkfifo(db.c_str(), 0600), 0); }, 0},
    };
    for (const Case& c : cases) {
        // A new folder for every case, so that what one case laid at the path cannot be found by
        // the next.
        host_test::TempFolder folder;
        c.lay(folder.path() / "gamecontrollerdb.txt");
        EXPECT_EQ(loadControllerMappings(folder.basePath()), c.layouts) << c.name;
    }
}
