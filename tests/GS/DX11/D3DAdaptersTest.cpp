#include "D3DAdapters.h"

#include "D3D11LayerScript.h"
#include "GLTestSupport.h"
#include "GSActiveConfig.h"

#include <gtest/gtest.h>

namespace {

// The defaults give vendor id 0, which VendorsById expects to be Unknown, and feature level 11_0.
// Fields not set here keep ScriptedAdapter's own defaults, so a test adds failures or outputs
// afterwards.
ScriptedAdapter Adapter(const wchar_t* description, uint32_t vendor = 0, D3D_FEATURE_LEVEL level = D3D_FEATURE_LEVEL_11_0)
{
    ScriptedAdapter adapter;
    adapter.description = description;
    adapter.vendorId = vendor;
    adapter.maxLevel = level;
    return adapter;
}

// The numbers serve only as identities: equal numbers give equal handles, which is how a window's
// monitor is matched to an output.
HMONITOR Monitor(uintptr_t n) { return reinterpret_cast<HMONITOR>(n); }
HWND Window(uintptr_t n) { return reinterpret_cast<HWND>(n); }

class D3DAdaptersTest : public ::testing::Test {
protected:
    void SetUp() override { ResetLayerScript(); }
    void TearDown() override
    {
        ResetLayerScript();
        // The configured name lives outside the layer script. Left at "GPU (2)", it would make a
        // later test search by name instead of using the default adapter.
        ActiveGSConfig.AdapterName.clear();
    }
    ComRef<IDXGIFactory5> Factory()
    {
        auto factory = CreateDxgiFactory(false);
        // ASSERT_TRUE needs a function returning void, so a missing factory is recorded as a
        // failure here and the null reference still goes back to the test.
        EXPECT_TRUE(factory);
        return factory;
    }
};

TEST_F(D3DAdaptersTest, UniqueNamesNumberRepeats)
{
    // Numbering starts at 2 and goes on until a name is free: with "GPU" and "GPU (2)" both taken,
    // another "GPU" becomes "GPU (3)".
    const std::vector<std::string> names = {"GPU", "GPU (2)", "Other"};
    EXPECT_EQ(MakeUniqueAdapterName(names, "New"), "New");
    EXPECT_EQ(MakeUniqueAdapterName(names, "GPU"), "GPU (3)");
    EXPECT_EQ(MakeUniqueAdapterName({"GPU"}, "GPU"), "GPU (2)");
    EXPECT_EQ(MakeDefaultAdapterName(), "(Default)");
}

TEST_F(D3DAdaptersTest, ConfiguredNameSelectsAdapter)
{
    // Three equal descriptions are listed as "Twin", "Twin (2)" and "Twin (3)". Their different
    // vendor ids tell afterwards which one was picked.
    LayerScript().adapters = {Adapter(L"Twin"), Adapter(L"Twin", 0x10DE), Adapter(L"Twin", 0x8086)};
    LayerScript().adapters[0].enumResult = S_OK;
    struct Case {
        const char* configured;
        // Compared with the enum's numeric value, so reordering AdapterVendor breaks the table: id
        // 0 gives 0, 0x10DE gives 1 and 0x8086 gives 3. No adapter has to be -1 because 0 is
        // already an adapter of unknown vendor.
        int vendorOrNone; // the chosen adapter's vendor code, -1 none
        // The search stops at the match, so "Twin (2)" costs two calls. "Twin (4)" costs four:
        // three adapters and the call that finds the end of the list. An empty or default name
        // costs none.
        int enumerations;
        bool notFoundLine;
    };
    const Case cases[] = {
        {"", -1, 0, false},           {"(Default)", -1, 0, false},      {"Twin", 0, 1, false},
        {"Twin (2)", 1, 2, false},    {"Twin (3)", 3, 3, false},        {"Twin (4)", -1, 4, true},
    };
    auto factory = Factory();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.configured);
        // The call record grows over the whole test; without clearing it the counts of earlier
        // cases would be added to this one.
        LayerScript().calls.clear();
        LogCapture log;
        const auto adapter = EnumerateAdapterNames(factory.get(), c.configured);
        EXPECT_EQ(adapter ? static_cast<int>(GetAdapterVendor(adapter.get())) : -1, c.vendorOrNone);
        EXPECT_EQ(LayerScript().Calls("IDXGIFactory1::EnumAdapters1"), c.enumerations);
        EXPECT_EQ(log.count(std::string("Adapter '") + c.configured + "' not found."), c.notFoundLine ? 1 : 0);
    }
}

TEST_F(D3DAdaptersTest, FailingAdaptersAreSkippedAndNamedUnknown)
{
    LayerScript().adapters = {Adapter(L"A"), Adapter(L""), Adapter(L"B")};
    // Adapter A cannot be enumerated and gets no name. The empty description and the failed
    // GetDesc of B both become "(Unknown)", so the second of them is "(Unknown) (2)".
    LayerScript().adapters[0].enumResult = E_FAIL;
    LayerScript().adapters[2].descResult = E_FAIL;
    auto factory = Factory();
    LogCapture log;
    EXPECT_TRUE(EnumerateAdapterNames(factory.get(), "(Unknown) (2)"));
    EXPECT_TRUE(log.contains("IDXGIFactory2::EnumAdapters() returned 80004005"));
    EXPECT_TRUE(log.contains("IDXGIAdapter1::GetDesc() returned 80004005"));
    // The first adapter means index 0 alone: its failure gives null although the adapter at index
    // 1 can be enumerated.
    EXPECT_FALSE(GetFirstAdapter(factory.get()));
    EXPECT_TRUE(log.contains("IDXGIFactory2::EnumAdapters() for first adapter returned 80004005"));
}

TEST_F(D3DAdaptersTest, VendorsById)
{
    const std::pair<uint32_t, AdapterVendor> cases[] = {
        {0x1002, AdapterVendor::AMD},   {0x1022, AdapterVendor::AMD},   {0x10DE, AdapterVendor::NVIDIA},
        {0x163C, AdapterVendor::Intel}, {0x8086, AdapterVendor::Intel}, {0x8087, AdapterVendor::Intel},
        {0x1AF4, AdapterVendor::Unknown}, {0, AdapterVendor::Unknown},
    };
    for (const auto& [id, vendor] : cases) {
        LayerScript().adapters = {Adapter(L"GPU", id)};
        // The temporary factory and adapter live until the end of the full expression, so the raw
        // pointers taken from them stay valid during the calls.
        EXPECT_EQ(GetAdapterVendor(GetFirstAdapter(Factory().get()).get()), vendor) << id;
    }
}

TEST_F(D3DAdaptersTest, RendererByVendorAndFeatureLevel)
{
    struct Case {
        uint32_t vendor;
        D3D_FEATURE_LEVEL level;
        RendererKind expected;
        bool createsDevice;
    };
    // A level of 12_0 or more gives Direct3D 12 for NVIDIA and AMD. At 11_x NVIDIA gets OpenGL
    // while AMD and Intel get Direct3D 11, and below that NVIDIA gets Direct3D 11 too. An unknown
    // vendor is settled without creating a device, even at 12_0.
    const Case cases[] = {
        {0x10DE, D3D_FEATURE_LEVEL_12_1, RendererKind::D3D12, true},
        {0x10DE, D3D_FEATURE_LEVEL_11_1, RendererKind::OpenGL, true},
        {0x10DE, D3D_FEATURE_LEVEL_10_1, RendererKind::D3D11, true},
        {0x1002, D3D_FEATURE_LEVEL_12_0, RendererKind::D3D12, true},
        {0x1002, D3D_FEATURE_LEVEL_11_0, RendererKind::D3D11, true},
        {0x8086, D3D_FEATURE_LEVEL_11_0, RendererKind::D3D11, true},
        {0x0000, D3D_FEATURE_LEVEL_12_0, RendererKind::D3D11, false},
        {0x10DE, D3D_FEATURE_LEVEL_9_3, RendererKind::D3D11, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.vendor);
        SCOPED_TRACE(c.level);
        ResetLayerScript();
        LayerScript().adapters = {Adapter(L"GPU", c.vendor, c.level)};
        EXPECT_EQ(dxgi::DetectRendererFromFeatureLevel(), c.expected);
        EXPECT_EQ(LayerScript().Calls("D3D11CreateDevice"), c.createsDevice ? 1 : 0);
    }
    // The configured adapter is asked, not the first.
    ResetLayerScript();
    // Both adapters are at level 11_0, where AMD would give Direct3D 11 and NVIDIA OpenGL, so the
    // result reveals which one was asked.
    LayerScript().adapters = {Adapter(L"GPU", 0x1002), Adapter(L"GPU", 0x10DE)};
    ActiveGSConfig.AdapterName = "GPU (2)";
    EXPECT_EQ(dxgi::DetectRendererFromFeatureLevel(), RendererKind::OpenGL);
    // No factory: Direct3D 11 without enumerating.
    ResetLayerScript();
    LayerScript().factoryResult = E_FAIL;
    LogCapture log;
    EXPECT_EQ(dxgi::DetectRendererFromFeatureLevel(), RendererKind::D3D11);
    EXPECT_EQ(LayerScript().Calls("IDXGIFactory1::EnumAdapters1"), 0);
    EXPECT_TRUE(log.contains("D3D: Failed to create DXGI factory: 80004005"));
}

TEST_F(D3DAdaptersTest, FullscreenModeOnTheWindowsOutputOrTheFirst)
{
    ScriptedAdapter first = Adapter(L"A");
    first.outputs = {ScriptedOutput{L"A1", Monitor(10)}, ScriptedOutput{L"A2", Monitor(11)}};
    ScriptedAdapter second = Adapter(L"B");
    // B1 carries a failure code and B2 follows it, so finding B2 for window 1 means going on to
    // the second adapter and past a failing output.
    second.outputs = {ScriptedOutput{L"B1", Monitor(20), E_FAIL}, ScriptedOutput{L"B2", Monitor(21)}};
    LayerScript().adapters = {first, second};
    // Window 2 is on a monitor that no output has, window 3 on that of the failing B1. Both
    // therefore fall back to A1 with a warning.
    LayerScript().windowMonitors = {{Window(1), Monitor(21)}, {Window(2), Monitor(99)}, {Window(3), Monitor(20)}};
    auto factory = Factory();
    struct Case {
        HWND window;
        const wchar_t* output;
        bool warning;
    };
    const Case cases[] = {{Window(1), L"B2", false}, {Window(2), L"A1", true}, {Window(3), L"A1", true}};
    for (const Case& c : cases) {
        LogCapture log;
        DXGI_MODE_DESC mode;
        ComRef<IDXGIOutput> output;
        ASSERT_TRUE(FindFullscreenMode(factory.get(), c.window, 1280, 720, 59.94f, DXGI_FORMAT_R8G8B8A8_UNORM, &mode,
                                       &output));
        DXGI_OUTPUT_DESC desc;
        ASSERT_TRUE(SUCCEEDED(output->GetDesc(&desc)));
        EXPECT_EQ(std::wstring(desc.DeviceName), c.output);
        EXPECT_EQ(log.contains("No DXGI output found for window, using first."), c.warning);
        EXPECT_EQ(mode.Width, 1280u);
        // The rate is passed as a fraction in thousandths: 59.94 Hz becomes 59940/1000, where
        // whole hertz would lose the .94.
        EXPECT_EQ(mode.RefreshRate.Numerator, 59940u);
        EXPECT_EQ(mode.RefreshRate.Denominator, 1000u);
    }
    // Window 1's output is still found, so this failure comes from the mode search alone, and no
    // other output is tried in its place.
    LayerScript().findModeResult = DXGI_ERROR_NOT_FOUND;
    LogCapture log;
    DXGI_MODE_DESC mode;
    ComRef<IDXGIOutput> output;
    EXPECT_FALSE(FindFullscreenMode(factory.get(), Window(1), 640, 480, 60.0f, DXGI_FORMAT_R8G8B8A8_UNORM, &mode, &output));
    EXPECT_TRUE(log.contains("Failed to find closest matching mode, hr=887A0002"));
    // Both lists must be empty, since one remaining output would be taken as the first. The
    // factory made earlier is reused and has to see the change.
    LayerScript().adapters[0].outputs.clear();
    LayerScript().adapters[1].outputs.clear();
    EXPECT_FALSE(FindFullscreenMode(factory.get(), Window(1), 640, 480, 60.0f, DXGI_FORMAT_R8G8B8A8_UNORM, &mode, &output));
    EXPECT_TRUE(log.contains("No DXGI output found. Can't use exclusive fullscreen."));
}

TEST_F(D3DAdaptersTest, DriverVersionOfTheLastMatchingSubkey)
{
    const LUID luid = {0x1234, 0x5};
    // A LUID lists its low part first; the registry value holds the high part in the upper 32
    // bits, here 0x500001234.
    const uint64_t packedLuid = (uint64_t{0x5} << 32) | 0x1234;
    // Four 16-bit fields, highest first, printed with dots: 31, 0, 15 and 4601.
    const uint64_t version = (uint64_t{31} << 48) | (uint64_t{0} << 32) | (uint64_t{15} << 16) | 4601;
    // No DirectX key is scripted yet, and a missing key gives an empty string.
    EXPECT_EQ(GetDriverVersionFromRegistry(luid), "");
    // Taking the first match would give 1.0.0.0. The others must not count: a LUID off by one, a
    // match without a version, and a version without a LUID that comes last. The long subkey name
    // has to be read in full for its entry to be found.
    LayerScript().directXKey = std::vector<ScriptedRegistrySubkey>{
        {L"{A}", packedLuid, uint64_t{1} << 48},
        {L"{other}", packedLuid + 1, uint64_t{9} << 48},
        {L"{no version}", packedLuid, std::nullopt},
        {L"{the longest name of all}", packedLuid, version},
        {L"{no luid}", std::nullopt, uint64_t{7} << 48},
    };
    EXPECT_EQ(GetDriverVersionFromRegistry(luid), "31.0.15.4601");
    EXPECT_EQ(GetDriverVersionFromRegistry({0x9999, 0}), "");
}

} // namespace
