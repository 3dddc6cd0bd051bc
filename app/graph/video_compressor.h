// The video compressor put between the smart tee's capture output and the multiplexer, when
// one of the encoders we know is installed.
#pragma once

void InsertVideoCompressor();
