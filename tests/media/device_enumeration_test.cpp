/*
 * Checks the device enumeration helpers against the filters and devices registered on the machine
 * running the tests. Category tests pin down the contract that S_OK comes with an enumerator and
 * S_FALSE with none. The other tests walk the legacy filter category, which has to be filled for
 * them to pass, and take its monikers through name reading, display name parsing and binding to a
 * filter. The last one cuts a name into short buffers and looks for writes past their end.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <cwchar>
#include <string>

#include "media/device_enumeration.h"
#include "media/text_conversion.h"
#include "tests/media/graph_fixture.h"

namespace {

// A category no device registers.
const GUID kUnusedCategory = {0x5d3a94e1, 0x27c4, 0x4b8e, {0x9a, 0x61, 0x0c, 0x77, 0x3e, 0x12, 0xd4, 0x58}};

using MediaDevices = ComTest;

// The name becomes the suffix of the generated test's name, so it must be unique in the list and
// hold only letters, digits and underscores.
struct CategoryCase {
    const char* name;
    const GUID* category;
};

class MediaDeviceCategories : public ComTest, public ::testing::WithParamInterface<CategoryCase> {};

// Whatever the platform answers, an enumerator comes with S_OK and only with S_OK.
TEST_P(MediaDeviceCategories, EnumeratorComesOnlyWithSOk) {
    ComPtr<IEnumMoniker> monikers;
    HRESULT hr = EnumerateCategory(*GetParam().category, monikers);
    // Compares both directions at once: S_FALSE with an empty pointer passes as false == false,
    // while S_FALSE with an enumerator, or S_OK without one, fails.
    EXPECT_EQ(hr == S_OK, static_cast<bool>(monikers)) << std::hex << hr;
    if (hr == S_OK) {
        ComPtr<IMoniker> first;
        EXPECT_EQ(NextMoniker(monikers.Get(), first), S_OK) << "an enumerator with S_OK is not empty";
    }
}

INSTANTIATE_TEST_SUITE_P(Categories, MediaDeviceCategories,
    ::testing::Values(CategoryCase{"LegacyFilters", &CLSID_LegacyAmFilterCategory},
                      CategoryCase{"VideoCompressors", &CLSID_VideoCompressorCategory},
                      CategoryCase{"AudioRenderers", &CLSID_AudioRendererCategory},
                      CategoryCase{"VideoInputs", &CLSID_VideoInputDeviceCategory},
                      CategoryCase{"AudioInputs", &CLSID_AudioInputDeviceCategory},
                      CategoryCase{"Unused", &kUnusedCategory}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MediaDevices, EmptyCategoryGivesSFalseAndNoEnumerator) {
    ComPtr<ICreateDevEnum> devEnum;
    ASSERT_EQ(CreateDeviceEnumerator(devEnum), S_OK);
    ComPtr<IEnumMoniker> monikers;
    // S_FALSE passes the SUCCEEDED macro, so a caller has to compare with S_OK before using the
    // enumerator.
    EXPECT_EQ(EnumerateCategory(devEnum.Get(), kUnusedCategory, monikers), S_FALSE);
    EXPECT_FALSE(monikers);
}

// Every registered filter has a name; the narrow and the wide reading agree, and the display
// name parses back to an equal moniker.
TEST_F(MediaDevices, WalksAFilledCategoryWithNamesAndDisplayNames) {
    ComPtr<IEnumMoniker> monikers;
    ASSERT_EQ(EnumerateCategory(CLSID_LegacyAmFilterCategory, monikers), S_OK);
    int walked = 0;
    ComPtr<IMoniker> moniker;
    while (NextMoniker(monikers.Get(), moniker) == S_OK) {
        ++walked;
        wchar_t wide[128];
        ASSERT_EQ(ReadFriendlyName(moniker.Get(), wide, 128), S_OK);
        EXPECT_GT(std::wcslen(wide), 0u);
        char narrow[128];
        ASSERT_EQ(ReadFriendlyName(moniker.Get(), narrow, sizeof narrow), S_OK);
        char expected[128];
        ASSERT_TRUE(WideToAnsi(wide, expected, sizeof expected));
        EXPECT_STREQ(narrow, expected);

        wchar_t display[1024];
        ASSERT_EQ(ReadDisplayName(moniker.Get(), display, 1024), S_OK);
        ComPtr<IMoniker> parsed;
        ASSERT_EQ(ParseDisplayName(display, parsed), S_OK) << testing::PrintToString(std::wstring(display));
        EXPECT_EQ(moniker->IsEqual(parsed.Get()), S_OK);
    }
    // More than one step proves that the enumerator advances; the check below it proves that the
    // call ending the loop also cleared the moniker left from the step before.
    EXPECT_GT(walked, 1);
    EXPECT_FALSE(moniker);
}

TEST_F(MediaDevices, BindsAMonikerToAFilterWithPins) {
    ComPtr<IEnumMoniker> monikers;
    ASSERT_EQ(EnumerateCategory(CLSID_LegacyAmFilterCategory, monikers), S_OK);
    ComPtr<IMoniker> moniker;
    bool bound = false;
    // Testing bound first ends the loop without fetching another moniker once the splitter is
    // found.
    while (!bound && NextMoniker(monikers.Get(), moniker) == S_OK) {
        wchar_t name[128];
        ReadFriendlyName(moniker.Get(), name, 128);
        if (std::wcscmp(name, L"AVI Splitter") != 0) continue;
        ComPtr<IBaseFilter> filter;
        ASSERT_EQ(BindToFilter(moniker.Get(), filter), S_OK);
        CLSID clsid;
        ASSERT_EQ(filter->GetClassID(&clsid), S_OK);
        // The class ID ties the created filter to the moniker that was picked by its name.
        EXPECT_TRUE(IsEqualCLSID(clsid, CLSID_AviSplitter));
        bound = true;
    }
    EXPECT_TRUE(bound) << "the AVI splitter is registered in the legacy filter category";
}

TEST_F(MediaDevices, NameThatDoesNotParseGivesNoMoniker) {
    ComPtr<IMoniker> moniker;
    EXPECT_TRUE(FAILED(ParseDisplayName(L"@device:nothing:{not a device}", moniker)));
    EXPECT_FALSE(moniker);
}

// Short buffers get the start of the name and a terminator, and nothing past their end.
TEST_F(MediaDevices, FriendlyNameIsCutToTheBuffer) {
    ComPtr<IEnumMoniker> monikers;
    ASSERT_EQ(EnumerateCategory(CLSID_LegacyAmFilterCategory, monikers), S_OK);
    ComPtr<IMoniker> moniker;
    ASSERT_EQ(NextMoniker(monikers.Get(), moniker), S_OK);
    wchar_t full[256];
    ASSERT_EQ(ReadFriendlyName(moniker.Get(), full, 256), S_OK);
    // The largest count below, 6, keeps five characters, so a longer name makes sure that each
    // pass really cuts.
    ASSERT_GT(std::wcslen(full), 5u);

    // A count of 1 leaves room for the terminator alone, 2 for one character and 6 for five.
    for (size_t count : {size_t{1}, size_t{2}, size_t{6}}) {
        wchar_t wide[8];
        // The filler makes a stray write visible, and eight elements keep the probe at index 6
        // inside the array.
        std::wmemset(wide, L'#', 8);
        ASSERT_EQ(ReadFriendlyName(moniker.Get(), wide, count), S_OK);
        EXPECT_EQ(std::wstring(wide), std::wstring(full, count - 1));
        EXPECT_EQ(wide[count], L'#') << "written past " << count;

        char narrow[8];
        std::memset(narrow, '#', sizeof narrow);
        ASSERT_EQ(ReadFriendlyName(moniker.Get(), narrow, count), S_OK);
        EXPECT_EQ(std::strlen(narrow), count - 1);
        EXPECT_EQ(narrow[count], '#') << "written past " << count;
    }
}

}  // namespace
