// The host's file for file transfers, set by DAT_SETUPFILEXFER MSG_SET.
#pragma once

#include "twain/protocol/twain_types.h"

extern char SetupFileName[sizeof(TW_STR255)];
