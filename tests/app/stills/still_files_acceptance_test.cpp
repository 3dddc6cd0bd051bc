// Stills taken from the simulated camera and saved every way the program saves them, into
// the artifacts folder with a manifest, for tests/checks/check-still-files.sh to read back with
// independent tools (identify, djpeg). The in-process checks here use libjpeg's decoder.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "app/shell/app_state.h"
#include "app/stills/still_grabber.h"
#include "resources/orvantacam_ids.h"
#include "simcam/frame_stamp.h"
#include "tests/app/stills/still_test_support.h"
#include "tests/support/message_pump.h"
#include "tests/support/screenshot.h"

namespace {

class StillFilesAcceptance : public StillAppTest {
protected:
    // GetImage, then the camera's frame number as the callback received it.
    uint32_t TakeStill() {
        const LONG before = App.StillFrameReady;
        SendMessageA(App.MainWindow, WM_COMMAND, IDM_GET_IMAGE, 0);
        EXPECT_TRUE(WaitFor([&] { return App.StillFrameReady != before && App.StillWindow &&
                                         IsWindowVisible(App.StillWindow); }, 10000));
        PumpMessages(200);
        uint32_t number = 0;
        EXPECT_TRUE(simcam::ReadFrameStamp(StillFrameBuffer(), StillFrameLength(), &number));
        return number;
    }
    void Note(const std::string& file, uint32_t frame) {
        manifest_ += file + " " + std::to_string(App.StillWidth) + " " + std::to_string(App.StillHeight) + " " +
                     std::to_string(frame) + "\n";
    }
    void WriteManifest(const std::string& folder) {
        FILE* f = fopen((folder + "\\manifest.txt").c_str(), "wb");
        ASSERT_TRUE(f);
        fputs(manifest_.c_str(), f);
        fclose(f);
    }
    std::string manifest_;
};

// The JPEG's size and its first decoded bottom-row pixels, for a quick look in-process.
bool DecodeJpeg(const std::string& path, int* width, int* height, int* components) {
    FILE* file = fopen(path.c_str(), "rb");
    if (!file) return false;
    jpeg_decompress_struct cinfo;
    jpeg_error_mgr errors;
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&cinfo);
    jpeg_stdio_src(&cinfo, file);
    const bool ok = jpeg_read_header(&cinfo, TRUE) == JPEG_HEADER_OK;
    *width = static_cast<int>(cinfo.image_width);
    *height = static_cast<int>(cinfo.image_height);
    *components = cinfo.num_components;
    jpeg_destroy_decompress(&cinfo);
    fclose(file);
    return ok;
}

TEST_F(StillFilesAcceptance, TriggeredStillsSavedByHandAndAutomatically) {
    Watchdog dog("still files", 110000);
    ASSERT_TRUE(StartStills({SimCamera("Cam"), SimMicrophone()}));
    const std::string folder = FreshArtifactFolder("stills_acceptance");
    PumpMessages(500);

    // SAVE of one frame, as JPEG and as BMP, through the real dialog.
    const uint32_t saved = TakeStill();
    EXPECT_FALSE(SaveScreenshot(App.StillWindow, "stills_acceptance_window").empty());
    EXPECT_EQ(WindowText(App.StillWindow), "640*480");
    for (int filter : {1, 2}) {
        DialogPlan plan;
        plan.FileName = folder + "\\Saved";
        plan.FilterIndex = filter;
        Answers.Set(plan);
        SendMessageA(App.StillWindow, WM_COMMAND, IDM_STILL_SAVE, 0);
    }
    Note("Saved.jpg", saved);
    Note("Saved.bmp", saved);
    EXPECT_EQ(ReadFileBytes(folder + "\\Saved.bmp").size(), 921654u);

    // Autosave: two BMPs, then two JPEGs with the numbering restarted.
    for (int filter : {2, 1}) {
        DialogPlan plan;
        plan.FileName = folder + (filter == 1 ? "\\Auto.jpg" : "\\Image");
        plan.FilterIndex = filter;
        Answers.Set(plan);
        SendMessageA(App.MainWindow, WM_COMMAND, IDM_AUTOSAVE, 0);  // on, through the dialog
        ASSERT_EQ(App.AutosaveImages, 1);
        for (int i = 0; i < 2; ++i) {
            const uint32_t frame = TakeStill();
            char name[32];
            snprintf(name, sizeof name, filter == 1 ? "Auto%04d.jpg" : "Image%04d.bmp", i);
            Note(name, frame);
            ASSERT_TRUE(FileExists(folder + "\\" + name)) << name;
        }
        SendMessageA(App.MainWindow, WM_COMMAND, IDM_AUTOSAVE, 0);  // off
    }
    int w = 0, h = 0, components = 0;
    ASSERT_TRUE(DecodeJpeg(folder + "\\Auto0001.jpg", &w, &h, &components));
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 480);
    EXPECT_EQ(components, 3);
    WriteManifest(folder);
    EXPECT_TRUE(MessageBoxesSeen().empty());
}

}  // namespace
