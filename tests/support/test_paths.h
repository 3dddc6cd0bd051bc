// Where test programs find the build's programs and keep what they produce.
#pragma once

#include <string>

// The folder of the running test program (the build's bin folder).
std::string ProgramFolder();
// A file in the build's artifacts folder (screenshots, recorded files), created on demand.
std::string ArtifactPath(const std::string& fileName);
