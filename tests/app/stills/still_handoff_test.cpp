// The frame hand-off from the streaming thread: stills triggered while the window thread
// stops and rebuilds the preview (and so waits for the streaming thread) never deadlock.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "app/graph/capture_builder.h"
#include "app/graph/preview_graph.h"
#include "app/shell/app_state.h"
#include "app/shell/main_window.h"
#include "resources/orvantacam_ids.h"
#include "tests/app/stills/still_test_support.h"
#include "tests/support/message_pump.h"
#include "tests/support/screenshot.h"

namespace {

using StillHandOffTest = StillAppTest;

void TriggerStill() {
    ComPtr<IAMVideoControl> control = App.VideoCaptureFilter.As<IAMVideoControl>();
    ComPtr<IPin> pin;
    if (!control || App.CaptureBuilder->FindPin(App.VideoCaptureFilter.Get(), PINDIR_OUTPUT, &PIN_CATEGORY_STILL,
                                                nullptr, FALSE, 0, pin.Put()) != S_OK) {
        ADD_FAILURE() << "no still trigger";
        return;
    }
    control->SetMode(pin.Get(), VideoControlFlag_Trigger);
}

TEST_F(StillHandOffTest, FiftyTriggersWhileThePreviewStopsAndRebuildsFinishInBoundedTime) {
    Watchdog dog("fifty triggers around stops", 120000);
    ASSERT_TRUE(StartStills({SimCamera("Cam"), SimMicrophone()}));
    const std::string folder = FreshArtifactFolder("stills_handoff");
    // Every frame is also autosaved, so the callback is busy while the graph stops: a JPEG to
    // encode, or a BMP whose replace question has to go to the window thread.
    for (int i = 0; i < 60; ++i) {
        char name[32];
        snprintf(name, sizeof name, "\\Shot%04d.bmp", i);
        FILE* f = fopen((folder + name).c_str(), "wb");
        if (f) fclose(f);
    }
    DialogPlan plan;
    plan.ReplaceAnswer = IDCANCEL;
    Answers.Set(plan);
    snprintf(App.ImgFilePath, sizeof App.ImgFilePath, "%s\\Shot", folder.c_str());
    App.AutosaveImages = 1;
    SendMessageA(App.MainWindow, WM_COMMAND, IDM_GET_IMAGE, 0);
    ASSERT_TRUE(App.StillWindow);
    PumpMessages(500);

    const LONG before = App.StillFrameReady;
    const DWORD start = GetTickCount();
    DWORD slowest = 0;
    for (int i = 0; i < 50; ++i) {
        const DWORD cycleStart = GetTickCount();
        App.ImageFileType = i % 2 ? 1 : 2;
        TriggerStill();
        Sleep(i % 5 * 4);  // catch the frame at different points of its way
        if (i % 3 == 0) {
            SendMessageA(App.MainWindow, WM_COMMAND, IDM_STILL_FIRST + 2, 0);  // halt, reset, resume
            SendMessageA(App.MainWindow, WM_COMMAND, IDM_GET_IMAGE, 0);
        } else {
            ASSERT_TRUE(HaltPreview()) << i;
            GraphReset();
            PreviewResume();
        }
        ASSERT_TRUE(App.Previewing) << i;
        slowest = std::max(slowest, GetTickCount() - cycleStart);
        PumpMessages(i % 4 * 10);
    }
    const DWORD elapsed = GetTickCount() - start;
    EXPECT_LT(elapsed, 60000u);
    // A stop normally takes a fraction of a second. A callback that waited for this thread
    // would hold it until the camera gave up waiting for its streaming thread (seconds).
    EXPECT_LT(slowest, 3000u);
    // Frames came in around the stops, and the window thread has answered every question.
    EXPECT_GT(App.StillFrameReady, before);
    ASSERT_TRUE(WaitFor([&] {
        for (const SeenDialog& d : MessageBoxesSeen()) {
            if (IsWindow(FindWindowA("#32770", d.Caption.c_str()))) return false;
        }
        return true;
    }, 20000));

    // Stills still work afterwards: a trigger shows its frame.
    PumpMessages(500);
    const LONG settled = App.StillFrameReady;
    App.AutosaveImages = 0;
    TriggerStill();
    ASSERT_TRUE(WaitFor([&] { return App.StillFrameReady != settled; }, 10000));
    ASSERT_TRUE(WaitFor([&] { return App.StillWindow && IsWindowVisible(App.StillWindow); }, 5000));
    printf("fifty stop/rebuild cycles with triggers: %lu ms, slowest cycle %lu ms, %ld frames\n",
           static_cast<unsigned long>(elapsed), static_cast<unsigned long>(slowest), static_cast<long>(settled - before));
}

}  // namespace
