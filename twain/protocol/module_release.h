// Module unload (process detach): what the source holds in the host's process goes.
#pragma once

// processEnding when the process is ending rather than the module being freed: then the
// objects of other modules may already be gone and nothing is touched.
void ReleaseSourceModule(bool processEnding);
