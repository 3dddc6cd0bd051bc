// Each test starts from the record a new process starts with, whatever the test before it left.
#pragma once

#include <new>

#include "app/shell/app_state.h"

// Ends the record (releasing what it holds, so COM must still be up) and makes it again in place.
inline void ResetApp() {
    App.~AppState();
    new (&App) AppState();
}
