#include "twain/protocol/module_release.h"

#include "twain/protocol/memory_transfer.h"
#include "twain/source/camera_manager.h"

void ReleaseSourceModule(bool processEnding) {
    // A picture of a memory transfer the host never ended would stay in the host's process.
    if (!processEnding) EndMemoryTransfer();
    ReleaseCameraManager(processEnding);
}
