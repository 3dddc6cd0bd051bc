#include "media/com_ptr.h"
