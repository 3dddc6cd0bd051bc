#include "app/graph/devices.h"

#include "app/shell/app_state.h"

// Device enumeration arrives with the capture-device work; until then the
// program runs with no device chosen, as on a machine without a camera.
void RebuildDevicesMenu() {
    App.DevicesMenuFresh = 1;
}

void SwitchDevicesByName(const char*, const char*) {}
