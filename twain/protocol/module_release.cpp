#include "twain/protocol/module_release.h"

#include "twain/protocol/memory_transfer.h"
#include "twain/protocol/source_state.h"

void ReleaseSourceModule(bool processEnding) {
    // A picture of a memory transfer the host never ended would stay in the host's process.
    if (!processEnding) EndMemoryTransfer();
    if (Session.Device) Session.Device->Release(processEnding);
}
