// The source dialog and the camera as the protocol reaches them, with what only they keep.
#pragma once

#include <windows.h>

#include <memory>

#include "twain/protocol/source_device.h"
#include "twain/source/camera_manager.h"
#include "twain/source/thumbnail_tiles.h"

class CameraSource final : public SourceDevice {
public:
    bool OpenDialog(HWND host) override;
    void CloseDialog() override;
    void Release(bool processEnding) override;

    // The camera manager, made on first use and again after a release.
    SourceCameraManager& Cameras();
    // The memory the thumbnail builds keep between them.
    ThumbnailBuffers KeptBuffers;

private:
    std::unique_ptr<SourceCameraManager> cameras_;
};

// The session's dialog and camera, installed into the session on first use.
CameraSource& SessionSource();
// The session's one camera manager.
SourceCameraManager& CameraManager();
// Module unload (process detach): processEnding when the process is ending rather than
// the module being freed.
void ReleaseCameraManager(bool processEnding);
