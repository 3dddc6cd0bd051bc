#include "twain/source/camera_source.h"

#include "twain/protocol/source_state.h"
#include "twain/source/source_dialog.h"

bool CameraSource::OpenDialog(HWND host) {
    CloseDialog();
    PrepareSourceDialog();
    // The dialog keeps its window in the session from WM_INITDIALOG until WM_DESTROY.
    return CreateDialogParamA(Session.ModuleInstance, "TW_PRV_DLG", host, SourceDialogProc, 0) != nullptr;
}

void CameraSource::CloseDialog() {
    if (Session.DialogWindow) DestroyWindow(Session.DialogWindow);
    Session.DialogWindow = nullptr;
}

void CameraSource::Release(bool processEnding) {
    if (!cameras_) return;
    if (processEnding) {
        cameras_->ReleaseAll(true);
        (void)cameras_.release();  // the process's memory goes with it
        return;
    }
    cameras_.reset();
}

SourceCameraManager& CameraSource::Cameras() {
    if (!cameras_) cameras_ = std::make_unique<SourceCameraManager>();
    return *cameras_;
}

CameraSource& SessionSource() {
    // The session holds no other kind of device.
    if (!Session.Device) Session.Device = std::make_unique<CameraSource>();
    return static_cast<CameraSource&>(*Session.Device);
}

SourceCameraManager& CameraManager() { return SessionSource().Cameras(); }

void ReleaseCameraManager(bool processEnding) { SessionSource().Release(processEnding); }
