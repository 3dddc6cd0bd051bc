// Registry keys a recording leaves open in the program. Under Wine the platform itself keeps
// keys open: its device enumerator two for every pass through a category and one for every
// device it hands out, its save-as dialog one for every file chosen (measured with the calls
// alone; Windows keeps none). A recording may cost no more than one pass through the video
// compressors and one chosen file; anything beyond that is the program's own.
#include <gtest/gtest.h>

#include <windows.h>
#include <commdlg.h>
#include <dshow.h>

#include <string>

#include "app/shell/app_state.h"
#include "resources/orvantacam_ids.h"
#include "tests/app/recording/recording_fixture.h"
#include "tests/support/handle_counts.h"
#include "tests/support/message_pump.h"

namespace {

long OpenKeys() { return CountHandles(GetCurrentProcessId()).Keys; }

// One pass through the video compressors with the platform's calls alone, every name read and
// everything released.
void PassThroughCompressors() {
    ICreateDevEnum* devices = nullptr;
    if (FAILED(CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC_SERVER, IID_ICreateDevEnum,
                                reinterpret_cast<void**>(&devices)))) {
        return;
    }
    IEnumMoniker* monikers = nullptr;
    if (devices->CreateClassEnumerator(CLSID_VideoCompressorCategory, &monikers, 0) == S_OK && monikers) {
        IMoniker* moniker = nullptr;
        while (monikers->Next(1, &moniker, nullptr) == S_OK) {
            IPropertyBag* bag = nullptr;
            if (SUCCEEDED(moniker->BindToStorage(nullptr, nullptr, IID_IPropertyBag, reinterpret_cast<void**>(&bag)))) {
                VARIANT name;
                VariantInit(&name);
                bag->Read(L"FriendlyName", &name, nullptr);
                VariantClear(&name);
                bag->Release();
            }
            moniker->Release();
        }
        monikers->Release();
    }
    devices->Release();
}

// A file chosen in the platform's save-as dialog (the fixture's script types the name).
void ChooseFile() {
    char file[MAX_PATH] = {};
    OPENFILENAMEA ofn = {};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = App.MainWindow;
    ofn.lpstrFilter = "Microsoft AVI\0*.avi\0\0";
    ofn.lpstrFile = file;
    ofn.nMaxFile = MAX_PATH;
    ofn.lpstrTitle = "Set Capture File";
    ofn.Flags = OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_NOREADONLYRETURN;
    GetSaveFileNameA(&ofn);
}

TEST_F(RecordingTest, ARecordingLeavesNoRegistryKeyOfItsOwnOpen) {
    StartWithAudio();
    ASSERT_GE(OpenKeys(), 0);
    int n = 0;
    auto record = [&] {
        Start("keys" + std::to_string(n++) + ".avi");
        ASSERT_TRUE(App.Capturing) << ::testing::PrintToString(Boxes());
        PumpMessages(700);
        SendMessageA(App.MainWindow, WM_COMMAND, IDM_STOP_CAPTURE, 0);
        PumpMessages(200);
    };
    auto platformCost = [&] {
        script_.file = folder_ + "keys_chosen.avi";
        PassThroughCompressors();
        ChooseFile();
    };
    // The first use of each loads and keeps what it keeps for good.
    record();
    platformCost();

    constexpr int kRounds = 3;
    const long beforePlatform = OpenKeys();
    for (int i = 0; i < kRounds; ++i) platformCost();
    const long platform = OpenKeys() - beforePlatform;

    const long beforeRecordings = OpenKeys();
    for (int i = 0; i < kRounds; ++i) record();
    const long recordings = OpenKeys() - beforeRecordings;
    EXPECT_LE(recordings, platform) << kRounds << " recordings left " << recordings << " keys open, the platform's calls alone "
                                    << platform;
}

}  // namespace
