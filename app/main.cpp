/*
 * Starts the application and returns its message loop's result, or 0 when initialisation fails.
 */
#include <windows.h>

#include "app/shell/startup.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previousInstance, LPSTR, int showCommand) {
    if (!InitApplication(instance, previousInstance, showCommand)) return 0;
    return RunMessageLoop();
}
