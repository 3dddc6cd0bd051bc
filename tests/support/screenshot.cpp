#include "tests/support/screenshot.h"

#include <vector>

#include "imaging/bmp_file.h"
#include "tests/support/test_paths.h"

std::string SaveScreenshot(HWND window, const std::string& name) {
    RECT r;
    if (window) {
        GetWindowRect(window, &r);
    } else {
        r = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    }
    const int width = r.right - r.left;
    const int height = r.bottom - r.top;
    if (width <= 0 || height <= 0) return {};

    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    // A positive height stores the bottom row first, the usual order of a BMP file.
    info.bmiHeader.biHeight = height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    void* bits = nullptr;
    HBITMAP section = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    std::string path;
    if (section) {
        HGDIOBJ old = SelectObject(memory, section);
        BitBlt(memory, 0, 0, width, height, screen, r.left, r.top, SRCCOPY);
        // GDI may batch the blit, and it must be finished before bits is read.
        GdiFlush();
        path = ArtifactPath(name + ".bmp");
        if (!imaging::WriteBmpFile(path, width, height, static_cast<const uint8_t*>(bits),
                                   imaging::Rgb24ImageBytes(width, height))) {
            path.clear();
        }
        // A bitmap still selected into a device context cannot be deleted, so the old one goes
        // back first.
        SelectObject(memory, old);
        DeleteObject(section);
    }
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return path;
}

COLORREF ScreenPixel(int x, int y) {
    HDC screen = GetDC(nullptr);
    // COLORREF is 0x00BBGGRR, unlike the values of CaptureScreenRect: pure red is 0x000000FF here
    // and 0x00FF0000 there.
    COLORREF c = GetPixel(screen, x, y);
    ReleaseDC(nullptr, screen);
    return c;
}

std::vector<uint32_t> CaptureScreenRect(const RECT& r) {
    const int width = r.right - r.left;
    const int height = r.bottom - r.top;
    std::vector<uint32_t> pixels;
    if (width <= 0 || height <= 0) return pixels;
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;  // top row first
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP section = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (section) {
        HGDIOBJ old = SelectObject(memory, section);
        BitBlt(memory, 0, 0, width, height, screen, r.left, r.top, SRCCOPY);
        GdiFlush();
        const auto* p = static_cast<const uint32_t*>(bits);
        // Rows of 32-bit pixels need no padding, so the bits are one run: in a capture 3 wide,
        // column 1 of row 2 is at 2 * 3 + 1 = 7.
        pixels.assign(p, p + static_cast<size_t>(width) * height);
        // The top byte carries no colour; clearing it lets pixels be compared as plain numbers.
        for (auto& px : pixels) px &= 0x00FFFFFF;
        SelectObject(memory, old);
        DeleteObject(section);
    }
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return pixels;
}
