#include "app/shell/status_bar.h"

const char kStatusBarClass[] = "StatusClass";
const char kStatusTextClass[] = "SText";

namespace {

// Drawing resources shared by every bar and pane of the process.
HBRUSH HighlightBrush;
HBRUSH ShadowBrush;
HFONT StatusFont;
int BarHeight;
// The screen's pixels per inch. The program declares itself DPI-aware, so Windows does not
// enlarge what it draws: sizes in pixels are given for 96 dpi and scaled by this.
int ScreenDpi = 96;

constexpr int kDesignDpi = 96;
constexpr int kFontHeight = 12;

int Scaled(int pixels) { return MulDiv(pixels, ScreenDpi, kDesignDpi); }

void CreateDrawingResources() {
    HighlightBrush = CreateSolidBrush(GetSysColor(COLOR_BTNHIGHLIGHT));
    ShadowBrush = CreateSolidBrush(GetSysColor(COLOR_BTNSHADOW));
    HDC screen = GetDC(nullptr);
    ScreenDpi = GetDeviceCaps(screen, LOGPIXELSY);
    if (ScreenDpi <= 0) ScreenDpi = kDesignDpi;
    StatusFont = CreateFontA(Scaled(kFontHeight), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, ANSI_CHARSET,
                             OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                             FF_MODERN | VARIABLE_PITCH, "Helv");
    if (!StatusFont) StatusFont = static_cast<HFONT>(GetStockObject(SYSTEM_FONT));

    HGDIOBJ previous = SelectObject(screen, StatusFont);
    TEXTMETRICA metrics = {};
    GetTextMetricsA(screen, &metrics);
    SelectObject(screen, previous);
    ReleaseDC(nullptr, screen);
    BarHeight = metrics.tmHeight * 3 / 2;
}

void DeleteDrawingResources() {
    // Stock objects ignore DeleteObject, so the SYSTEM_FONT fallback is safe here.
    if (StatusFont) DeleteObject(StatusFont);
    if (HighlightBrush) DeleteObject(HighlightBrush);
    if (ShadowBrush) DeleteObject(ShadowBrush);
    // Null handles let the next call skip what is already gone.
    StatusFont = nullptr;
    HighlightBrush = ShadowBrush = nullptr;
}

void PaintPane(HWND pane) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(pane, &ps);
    RECT r;
    GetClientRect(pane, &r);
    char text[kStatusTextMaxDrawn + 1] = {};
    GetWindowTextA(pane, text, sizeof text);

    SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
    SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
    HGDIOBJ oldFont = SelectObject(dc, StatusFont);
    RECT inner = {r.left + 1, r.top + 1, r.right - 1, r.bottom - 1};
    ExtTextOutA(dc, Scaled(4), Scaled(1), ETO_OPAQUE | ETO_CLIPPED, &inner, text,
                static_cast<UINT>(lstrlenA(text)), nullptr);

    const int width = r.right - r.left;
    const int height = r.bottom - r.top;
    HGDIOBJ oldBrush = SelectObject(dc, ShadowBrush);
    PatBlt(dc, r.left, r.top, 1, height, PATCOPY);
    PatBlt(dc, r.left, r.top, width, 1, PATCOPY);
    SelectObject(dc, HighlightBrush);
    PatBlt(dc, r.right - 1, r.top + 1, 1, height - 1, PATCOPY);
    PatBlt(dc, r.left + 1, r.bottom - 1, width - 1, 1, PATCOPY);

    SelectObject(dc, oldFont);
    SelectObject(dc, oldBrush);
    EndPaint(pane, &ps);
}

LRESULT CALLBACK StatusTextProc(HWND pane, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_SETTEXT:
        // The default handler stores the text that PaintPane reads back with GetWindowTextA, so it
        // must run before the repaint.
        DefWindowProcA(pane, message, wParam, lParam);
        InvalidateRect(pane, nullptr, FALSE);
        UpdateWindow(pane);
        return 0;
    case WM_ERASEBKGND:
        // Nothing is erased, because PaintPane covers the whole pane itself; this avoids flicker
        // when the text changes.
        return 0;
    case WM_PAINT:
        PaintPane(pane);
        return 0;
    default:
        return DefWindowProcA(pane, message, wParam, lParam);
    }
}

LRESULT CALLBACK StatusBarProc(HWND bar, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CREATE: {
        auto* create = reinterpret_cast<CREATESTRUCTA*>(lParam);
        HWND pane = CreateWindowExA(0, kStatusTextClass, "", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS,
                                    0, 0, 0, 0, bar, reinterpret_cast<HMENU>(kStatusTextId),
                                    create->hInstance, nullptr);
        if (!pane) return -1;
        break;
    }
    case WM_SIZE: {
        RECT r;
        GetClientRect(bar, &r);
        MoveWindow(GetDlgItem(bar, kStatusTextId), Scaled(2), Scaled(1), r.right - Scaled(4), r.bottom - Scaled(2),
                   TRUE);
        break;
    }
    case WM_PAINT: {
        PAINTSTRUCT ps;
        BeginPaint(bar, &ps);
        EndPaint(bar, &ps);
        break;
    }
    case WM_SYSCOLORCHANGE:
        DeleteDrawingResources();
        CreateDrawingResources();
        break;
    case WM_DESTROY:
        DeleteDrawingResources();
        break;
    default:
        break;
    }
    return DefWindowProcA(bar, message, wParam, lParam);
}

BOOL RegisterStatusClass(HINSTANCE instance, const char* name, WNDPROC proc) {
    WNDCLASSA wc = {};
    wc.style = CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS;
    wc.lpfnWndProc = proc;
    wc.hInstance = instance;
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = name;
    return RegisterClassA(&wc) != 0;
}

}  // namespace

BOOL StatusRegisterClasses(HINSTANCE instance, HINSTANCE previousInstance) {
    DeleteDrawingResources();
    CreateDrawingResources();
    // The classes are taken as registered here, but the drawing resources above are still made.
    if (previousInstance) return TRUE;
    if (!RegisterStatusClass(instance, kStatusBarClass, StatusBarProc)) return FALSE;
    return RegisterStatusClass(instance, kStatusTextClass, StatusTextProc);
}

int StatusBarHeight() { return BarHeight; }

void StatusSetText(HWND bar, const char* text) {
    SetDlgItemTextA(bar, kStatusTextId, text ? text : "");
}
