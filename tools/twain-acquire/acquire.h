// Acquires every picture the source hands over, by one transfer mechanism, into BMP files.
#pragma once

#include <string>
#include <vector>

#include "tools/twain-acquire/twain_host.h"

enum class Mechanism { Native, Memory, File };

struct AcquireOptions {
    Mechanism Mech = Mechanism::Native;
    std::string OutFolder = ".";
    std::string SourceFamily = "qvictwn2.ds";  // empty: the first source the manager lists
    unsigned TimeoutSeconds = 120;             // waiting for the user to press Transfer
    ManagerKind Manager = ManagerKind::Twain32;
    bool Callback = false;  // TWAIN 2 only: notifications by DAT_CALLBACK
};

struct AcquireResult {
    int ExitCode = 0;  // 0 pictures written, 1 failure, 3 nothing transferred
    std::vector<std::string> Files;
};

AcquireResult Acquire(const AcquireOptions& options);
