/*
 * Defines the one App object; destroying its unique_ptr members needs the complete types included
 * here.
 */
#include "app/shell/app_state.h"

#include "app/graph/capture_builder.h"
#include "app/graph/crossbar_router.h"

// {65E8773D-8F56-11D0-A3B9-00A0C9223196}
const GUID kCaptureInterfaceClass = {0x65E8773D, 0x8F56, 0x11D0, {0xA3, 0xB9, 0x00, 0xA0, 0xC9, 0x22, 0x31, 0x96}};

AppState::AppState() = default;
AppState::~AppState() = default;

AppState App;
