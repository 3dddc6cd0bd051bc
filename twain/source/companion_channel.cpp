// The companion channel: while the source dialog holds the camera, the camera is marked in
// the companion's device table and the companion's window is told when it is taken and
// given up.
#include "twain/source/camera_manager.h"

#include <cwchar>
#include <new>

#include "imaging/companion_table.h"

namespace {

constexpr wchar_t kCompanionTable[] = L"MyFileMappingObject";
constexpr wchar_t kCompanionWindowClass[] = L"SNOWPEA";
constexpr DWORD kStopWaitMs = 100;

struct WorkerStart {
    HANDLE Stop;
    HMODULE Module;  // a reference of the worker's own, so the code it runs stays loaded
};

// Only waits for its stop event. A wait that fails (the event gone) ends it too. It gives
// its module reference back as it ends, never returning into code that may be unloaded.
DWORD WINAPI CompanionWorker(LPVOID parameter) {
    const WorkerStart start = *static_cast<WorkerStart*>(parameter);
    delete static_cast<WorkerStart*>(parameter);
    while (WaitForSingleObject(start.Stop, kStopWaitMs) == WAIT_TIMEOUT) {
    }
    FreeLibraryAndExitThread(start.Module, 1);
}

// The worker with a reference to this module; null when it cannot be started.
HANDLE StartWorker(HANDLE stop) {
    auto* start = new (std::nothrow) WorkerStart{stop, nullptr};
    if (!start) return nullptr;
    // Without its own reference the worker could outlive the module; then there is none.
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, reinterpret_cast<LPCWSTR>(&CompanionWorker),
                            &start->Module)) {
        delete start;
        return nullptr;
    }
    HANDLE thread = CreateThread(nullptr, 0, CompanionWorker, start, 0, nullptr);
    if (!thread) {
        FreeLibrary(start->Module);
        delete start;
    }
    return thread;
}

}  // namespace

HRESULT SourceCameraManager::OpenCompanionChannel(HWND window, UINT message) {
    if (channelOpen_) return S_FALSE;
    stopEvent_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!stopEvent_) return E_FAIL;
    if (!camera_) {
        CloseHandle(stopEvent_);
        stopEvent_ = nullptr;
        return S_OK;
    }
    camera_->NotifyWindow = window;
    camera_->NotifyMessage = message;
    workerThread_ = StartWorker(stopEvent_);
    channelOpen_ = true;
    if (MarkDevice(true, openedDeviceName_)) {
        companionWindow_ = FindWindowW(kCompanionWindowClass, nullptr);
        if (companionWindow_) PostMessageW(companionWindow_, kCompanionNotifyMessage, kCompanionTaken, 0);
    }
    return workerThread_ ? S_OK : E_FAIL;
}

HRESULT SourceCameraManager::CloseCompanionChannel() {
    if (!channelOpen_) return S_OK;
    MarkDevice(false, openedDeviceName_);
    if (companionWindow_) PostMessageW(companionWindow_, kCompanionNotifyMessage, kCompanionGivenUp, 0);
    companionWindow_ = nullptr;
    SetEvent(stopEvent_);
    if (workerThread_) {
        // It only waits for the event, so it ends at once when it gets to run; its event
        // stays open until then.
        WaitForSingleObject(workerThread_, INFINITE);
        CloseHandle(workerThread_);
    }
    CloseHandle(stopEvent_);
    workerThread_ = nullptr;
    stopEvent_ = nullptr;
    channelOpen_ = false;
    return S_OK;
}

bool SourceCameraManager::MarkDevice(bool hold, const wchar_t* deviceName) {
    HANDLE mapping = OpenFileMappingW(FILE_MAP_ALL_ACCESS, FALSE, kCompanionTable);
    if (!mapping) return false;
    void* view = MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, imaging::kCompanionViewBytes);
    if (!view) {
        CloseHandle(mapping);
        return false;
    }
    char16_t name[imaging::kCompanionNameUnits] = {};
    size_t units = 0;
    if (deviceName) {
        units = wcsnlen(deviceName, imaging::kCompanionNameUnits);
        // Longer names cannot be in the table; they are handed on as too long and match nothing.
        for (size_t k = 0; k < units && k < imaging::kCompanionNameUnits; ++k) name[k] = static_cast<char16_t>(deviceName[k]);
    }
    imaging::MarkCompanionEntries(static_cast<uint8_t*>(view), imaging::kCompanionViewBytes, name, units, hold);
    UnmapViewOfFile(view);
    CloseHandle(mapping);
    return true;
}
