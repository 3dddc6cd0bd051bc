// What the streaming thread hands to the window thread: a message-only window made on the
// window thread before any preview runs, which runs each task it is posted there.
#pragma once

#include <windows.h>

using StillHandOffTask = void (*)(void* data);

// Window thread: makes the hand-off window unless it exists.
void EnsureStillHandOff();
// Posts the task to the window thread; false (the task not run) without a hand-off window or
// when the post fails.
bool HandStillTaskOff(StillHandOffTask task, void* data);
// True once the hand-off window exists.
bool HaveStillHandOff();
// True on the thread that owns the hand-off window.
bool OnStillHandOffThread();
// Any thread: shows the text in the program's error box on the window thread, so that the
// streaming thread never waits for the user. False when it cannot be handed over.
bool HandStillMessageOff(const char* text);
