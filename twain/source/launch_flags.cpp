/*
 * Both start false, in which case the dialog starts live video.
 */
#include "twain/source/launch_flags.h"

bool LaunchedByButton = false;
bool AutoTransfer = false;
