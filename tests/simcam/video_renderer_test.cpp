// The camera's capture pin rendered by the platform's Video Renderer on the (virtual)
// desktop: the screen shows the moving test picture, frame by frame. Needs an X display.
#include "tests/simcam/simcam_fixture.h"
#include "tests/support/message_pump.h"
#include "tests/support/screenshot.h"
#include "tests/support/simcam_devices.h"

#include <cstdlib>

namespace {

const CLSID kClsidVideoRenderer = {0x70e102b0, 0x5556, 0x11ce, {0x97, 0xc0, 0x00, 0xaa, 0x00, 0x55, 0x59, 0x5a}};
constexpr int kWidth = 640, kHeight = 480;  // the capture pin's default format

struct StaApartment {
    StaApartment() { CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); }
    ~StaApartment() { CoUninitialize(); }
};

// A plain top-level window whose client area is exactly the video.
HWND CreateHostWindow() {
    WNDCLASSW wc = {};
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    wc.lpszClassName = L"SimCamRendererHost";
    RegisterClassW(&wc);
    return CreateWindowExW(WS_EX_TOPMOST, wc.lpszClassName, L"Renderer host", WS_POPUP | WS_VISIBLE, 40, 40, kWidth,
                           kHeight, nullptr, nullptr, wc.hInstance, nullptr);
}

RECT ClientOnScreen(HWND window) {
    POINT origin = {0, 0};
    ClientToScreen(window, &origin);
    return RECT{origin.x, origin.y, origin.x + kWidth, origin.y + kHeight};
}

// The frame number stamped into the first pixels of the bottom-up frame: the bottom
// row of the picture on screen, from the left.
bool ScreenFrameNumber(const std::vector<uint32_t>& pixels, uint32_t* number) {
    std::vector<uint8_t> bgr;
    const uint32_t* row = pixels.data() + static_cast<size_t>(kHeight - 1) * kWidth;
    for (size_t x = 0; x < simcam::kStampPixels; ++x) {
        bgr.push_back(static_cast<uint8_t>(row[x]));
        bgr.push_back(static_cast<uint8_t>(row[x] >> 8));
        bgr.push_back(static_cast<uint8_t>(row[x] >> 16));
    }
    return simcam::ReadFrameStamp(bgr.data(), bgr.size(), number);
}

bool Near(uint32_t pixel, int r, int g, int b) {
    const int pr = (pixel >> 16) & 0xFF, pg = (pixel >> 8) & 0xFF, pb = pixel & 0xFF;
    return std::abs(pr - r) <= 24 && std::abs(pg - g) <= 24 && std::abs(pb - b) <= 24;
}

// How many pixels of the row near the top (above the number and the moving box) show
// each colour bar of the test picture.
std::vector<int> BarColourCounts(const std::vector<uint32_t>& pixels) {
    static const int kBars[8][3] = {{235, 235, 235}, {235, 235, 16}, {16, 235, 235}, {16, 235, 16},
                                    {235, 16, 235},  {235, 16, 16},  {16, 16, 235},  {16, 16, 16}};
    std::vector<int> counts(8, 0);
    const uint32_t* row = pixels.data() + static_cast<size_t>(20) * kWidth;
    for (int x = 0; x < kWidth; ++x)
        for (int i = 0; i < 8; ++i)
            if (Near(row[x], kBars[i][0], kBars[i][1], kBars[i][2])) ++counts[i];
    return counts;
}

double DarkShare(const std::vector<uint32_t>& pixels) {
    size_t dark = 0;
    for (uint32_t p : pixels)
        if (((p >> 16) & 0xFF) < 8 && ((p >> 8) & 0xFF) < 8 && (p & 0xFF) < 8) ++dark;
    return pixels.empty() ? 1.0 : static_cast<double>(dark) / pixels.size();
}

TEST(SimCamVideoRenderer, ShowsTheMovingTestPictureOnTheScreen) {
    Watchdog dog("video renderer", 60000);
    StaApartment com;
    ASSERT_TRUE(UseDefaultSimulatedDevices());
    ComPtr<IBaseFilter> camera = BindDevice(CLSID_VideoInputDeviceCategory, "Orvanta NB PC Camera");
    ASSERT_TRUE(camera);
    auto graph = CreateObject<IGraphBuilder>(CLSID_FilterGraph);
    auto builder = CreateObject<ICaptureGraphBuilder2>(CLSID_CaptureGraphBuilder2);
    auto renderer = CreateObject<IBaseFilter>(kClsidVideoRenderer);
    ASSERT_TRUE(graph && builder && renderer);
    ASSERT_EQ(builder->SetFiltergraph(graph.Get()), S_OK);
    ASSERT_EQ(graph->AddFilter(camera.Get(), L"Video Capture"), S_OK);
    ASSERT_EQ(graph->AddFilter(renderer.Get(), L"Video Renderer"), S_OK);
    ASSERT_EQ(builder->RenderStream(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video, camera.Get(), nullptr, renderer.Get()),
              S_OK);

    HWND host = CreateHostWindow();
    ASSERT_TRUE(host);
    ComPtr<IVideoWindow> video;
    graph->QueryInterface(IID_IVideoWindow, video.PutVoid());
    auto control = graph.As<IMediaControl>();
    ASSERT_TRUE(video && control);
    ASSERT_EQ(video->put_Owner(reinterpret_cast<OAHWND>(host)), S_OK);
    ASSERT_EQ(video->put_WindowStyle(WS_CHILD | WS_CLIPSIBLINGS), S_OK);
    ASSERT_EQ(video->SetWindowPosition(0, 0, kWidth, kHeight), S_OK);
    ASSERT_EQ(video->put_Visible(OATRUE), S_OK);
    ASSERT_TRUE(SUCCEEDED(control->Run()));
    PumpMessages(2000);

    const RECT area = ClientOnScreen(host);
    const std::vector<uint32_t> first = CaptureScreenRect(area);
    const std::string firstShot = SaveScreenshot(host, "simcam_video_renderer_1");
    PumpMessages(500);
    const std::vector<uint32_t> second = CaptureScreenRect(area);
    const std::string secondShot = SaveScreenshot(host, "simcam_video_renderer_2");

    control->Stop();
    video->put_Visible(OAFALSE);
    video->put_Owner(0);
    DestroyWindow(host);

    EXPECT_FALSE(firstShot.empty());
    EXPECT_FALSE(secondShot.empty());
    ASSERT_EQ(first.size(), static_cast<size_t>(kWidth) * kHeight);
    EXPECT_LT(DarkShare(first), 0.5) << "the renderer's area is black";
    const std::vector<int> bars = BarColourCounts(first);
    for (int i = 0; i < 8; ++i) EXPECT_GE(bars[i], 40) << "colour bar " << i << " is missing";
    // The picture moves: the stamped frame number grows between the two shots.
    uint32_t n1 = 0, n2 = 0;
    ASSERT_TRUE(ScreenFrameNumber(first, &n1)) << "no frame stamp at the bottom left";
    ASSERT_TRUE(ScreenFrameNumber(second, &n2));
    EXPECT_GT(n2, n1);
    EXPECT_NE(first, second);
}

}  // namespace
