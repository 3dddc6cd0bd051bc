// What the companion stand-in (simcam-companion.exe) shares with the TWAIN source and
// with the tests: its window, its device table, its messages, its snapshot button and
// the lines of its log.
//
// Device table "MyFileMappingObject" (4096 bytes, the source maps the first 4000):
//   260 x i        entry i: device name, UTF-16 with a terminating zero (256 bytes)
//   260 x i + 256  entry i: flag, 32-bit (0xFFFF while a source holds the device)
//   3900           number of entries, unsigned 32-bit (at most 15)
// The names are the display names of the configured simulated cameras, as
// IMoniker::GetDisplayName gives them in the video input category.
//
// Snapshot button: setting the named event kButtonEvent is a press. The companion
// forwards it, while a device in its table is held, to the source dialog: the visible
// top-level dialog (class "#32770") of another process that has a control 1060
// (its Capture button), the foreground one first. It posts kSnapshotMessage by default,
// kCompanionCaptureMessage with --message capture.
//
// Command line (all optional):
//   --log PATH        append what happens to this UTF-8 file (see the log lines below)
//   --no-cameras      list no cameras (a table with 0 entries unless --entry is given)
//   --duplicate       list every camera twice
//   --entry NAME      list this name after the cameras (repeatable)
//   --count N         write N as the number of entries instead of the listed count
//   --no-window       no "SNOWPEA" window; a hidden window of class kHiddenWindowClass
//                     takes WM_CLOSE instead
//   --message snapshot|capture   what a button press posts
// The companion ends with exit code 0 when its window is closed (WM_CLOSE), 2 on a bad
// command line, 3 when the table exists already (another companion runs), 1 otherwise.
//
// Log lines, in the order they happen:
//   entry <i> <name>           the table as filled at start
//   ready                      table and window are in place
//   flag <i> <hex8>            the flag of entry i changed to this value
//   stray <offset> <length>    bytes outside the flags of the listed entries changed
//   notify <wParam> <lParam>   kCompanionNotifyMessage arrived (the table was read first)
//   message <hex> <wParam> <lParam>   another application message arrived
//   button <hwnd hex> <message>       a press was posted to that dialog
//   button ignored <reason>    a press found no held device ("not held") or no dialog ("no dialog")
//   close                      the window was closed; the table goes away
#pragma once

#include <windows.h>

#include <cstddef>

namespace simcam::companion {

constexpr wchar_t kTableName[] = L"MyFileMappingObject";
constexpr wchar_t kWindowClass[] = L"SNOWPEA";
constexpr wchar_t kHiddenWindowClass[] = L"SimCamCompanionHidden";
constexpr wchar_t kButtonEvent[] = L"SimCamSnapshotButton";
constexpr wchar_t kExeName[] = L"simcam-companion.exe";

constexpr size_t kEntryBytes = 260;
constexpr size_t kNameBytes = 256;
constexpr size_t kNameChars = kNameBytes / sizeof(wchar_t);
constexpr size_t kMaxEntries = 15;
constexpr size_t kCountOffset = 3900;
constexpr size_t kSourceViewBytes = 4000;
constexpr size_t kMappingBytes = 4096;
constexpr DWORD kHeldFlag = 0xFFFF;

constexpr UINT kCompanionCaptureMessage = WM_APP + 1;  // 0x8001
constexpr UINT kCompanionNotifyMessage = WM_APP + 2;   // 0x8002, wParam 1 taken, 2 given up
constexpr UINT kSnapshotMessage = 2024;
constexpr int kCaptureButtonId = 1060;

constexpr int kExitClosed = 0;
constexpr int kExitFailed = 1;
constexpr int kExitBadCommandLine = 2;
constexpr int kExitTableExists = 3;

}  // namespace simcam::companion
