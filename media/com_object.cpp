/*
 * Defines the module's count of live objects, starting at zero.
 */
#include "media/com_object.h"

std::atomic<long> g_objectCount{0};
