/*
 * Checks which menu entries are enabled and checked for a given application state. The tests start
 * the application on simulated devices, set fields of the global App or send commands, and then
 * send WM_INITMENU, since the flags read by the helpers are refreshed only by that message.
 * Reading without OpenMenu would show the previous state.
 */
#include <gtest/gtest.h>

#include "app/shell/app_state.h"
#include "app/shell/commands.h"
#include "resources/orvantacam_ids.h"
#include "tests/app/app_fixture.h"

namespace {

using MenuStateTest = AppTest;

UINT State(UINT id) { return GetMenuState(GetMenu(App.MainWindow), id, MF_BYCOMMAND); }
// For an entry that does not exist GetMenuState returns -1, all bits set, so Enabled gives false
// and Checked gives true.
bool Enabled(UINT id) { return (State(id) & (MF_GRAYED | MF_DISABLED)) == 0; }
bool Checked(UINT id) { return (State(id) & MF_CHECKED) != 0; }

void OpenMenu() { SendMessageA(App.MainWindow, WM_INITMENU, reinterpret_cast<WPARAM>(GetMenu(App.MainWindow)), 0); }

TEST_F(MenuStateTest, EntriesFollowRecordingAudioAndPreviewState) {
    ASSERT_TRUE(StartApp({SimCamera("Cam"), SimMicrophone("Mic")}));
    SendMessageA(App.MainWindow, WM_COMMAND, IDM_AUDIO_DEVICE_FIRST, 0);
    ASSERT_TRUE(App.AudioCaptureFilter);

    struct Case {
        const char* name;
        int capturing, captureAudio, havePreview, capEnable;
    };
    const Case cases[] = {
        {"idle with audio", 0, 1, 1, 1},
        {"idle without audio", 0, 0, 1, 1},
        {"recording", 1, 1, 0, 1},
        {"no preview graph", 0, 1, 0, 1},
        {"still capture off", 0, 1, 1, 0},
    };
    // No recording runs here: the fields are set by hand, so each row tests the menu logic alone.
    for (const Case& c : cases) {
        App.Capturing = c.capturing;
        App.CaptureAudio = c.captureAudio;
        App.HavePreviewGraph = c.havePreview;
        App.CapEnable = c.capEnable;
        OpenMenu();
        const bool idle = !c.capturing;
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Enabled(IDM_START_CAPTURE), idle);
        EXPECT_EQ(Enabled(IDM_STOP_CAPTURE), !idle);
        EXPECT_EQ(Enabled(IDM_CAPTURE_AUDIO), idle);
        EXPECT_EQ(Checked(IDM_CAPTURE_AUDIO), c.captureAudio != 0);
        EXPECT_EQ(Enabled(IDM_AUDIO_FORMAT), idle && c.captureAudio);
        EXPECT_EQ(Enabled(IDM_FRAME_RATE), idle);  // the camera delivers plain video
        EXPECT_EQ(Enabled(IDM_TIME_LIMIT), idle);
        EXPECT_EQ(Enabled(IDM_SET_CAPTURE_FILE), idle);
        EXPECT_EQ(Enabled(IDM_PREVIEW), idle);
        EXPECT_TRUE(Checked(IDM_PREVIEW));
        for (UINT id : {IDM_MASTER_NONE, IDM_MASTER_AUDIO, IDM_MASTER_VIDEO}) {
            EXPECT_EQ(Enabled(id), idle && c.captureAudio) << id;
        }
        EXPECT_TRUE(Checked(IDM_MASTER_AUDIO));  // MasterStream 1 by default
        EXPECT_FALSE(Checked(IDM_MASTER_NONE));
        EXPECT_EQ(Enabled(IDM_VIDEO_DEVICE_FIRST), idle);
        EXPECT_EQ(Enabled(IDM_AUDIO_DEVICE_FIRST), idle);
        // Stills need a preview graph and no recording. In "still capture off" the switch itself
        // stays enabled, so it can be turned on again, while the two entries that depend on it are
        // grey.
        const bool stills = c.havePreview && idle;
        EXPECT_EQ(Enabled(IDM_CAP_ENABLE), stills);
        EXPECT_EQ(Checked(IDM_CAP_ENABLE), c.capEnable != 0);
        EXPECT_EQ(Enabled(IDM_GET_IMAGE), stills && c.capEnable);
        EXPECT_EQ(Enabled(IDM_AUTOSAVE), stills && c.capEnable);
        for (UINT id = IDM_OPTION_FIRST; id <= IDM_OPTION_LAST; ++id) {
            // Ids without a menu entry in the option range are skipped; their -1 would read as
            // disabled.
            if (State(id) != static_cast<UINT>(-1)) {
                EXPECT_EQ(Enabled(id), idle) << "option " << id;
            }
        }
    }
    // The application works from these same fields, so they go back to idle with a preview before
    // the fixture shuts it down.
    App.Capturing = 0;
    App.HavePreviewGraph = 1;
}

TEST_F(MenuStateTest, MasterStreamEntriesSetTheStreamAndLeaveAudioAlone) {
    ASSERT_TRUE(StartApp({SimCamera("Cam"), SimMicrophone("Mic")}));
    struct Case { UINT id; int stream; };
    for (Case c : {Case{IDM_MASTER_NONE, -1}, Case{IDM_MASTER_VIDEO, 0}, Case{IDM_MASTER_AUDIO, 1}}) {
        // Read anew in each round, so the check below compares the value just before and just
        // after one command.
        const int audio = App.CaptureAudio;
        SendMessageA(App.MainWindow, WM_COMMAND, c.id, 0);
        EXPECT_EQ(App.MasterStream, c.stream);
        EXPECT_EQ(App.CaptureAudio, audio);
        OpenMenu();
        EXPECT_TRUE(Checked(c.id));
    }
}

}  // namespace
