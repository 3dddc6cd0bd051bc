// twain-acquire: takes pictures from a TWAIN source as an imaging program would.
//   twain-acquire [--mech native|memory|file] [--out FOLDER] [--source FAMILY|--any] [--timeout SECONDS]
//                 [--manager twain32|twaindsm] [--callback]
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tools/twain-acquire/acquire.h"

namespace {

// Returns 2 so that main can return it directly; the acquisition itself ends with 0, 1 or 3, which
// keeps a bad command line distinguishable.
int Usage() {
    std::fprintf(stderr,
                 "usage: twain-acquire [--mech native|memory|file] [--out FOLDER] [--source FAMILY | --any]\n"
                 "                     [--timeout SECONDS] [--manager twain32|twaindsm] [--callback]\n"
                 "Opens the source, waits until its Transfer button is pressed and writes every picture\n"
                 "handed over as FOLDER\\picture-NNN.bmp (default: the current folder).\n"
                 "--manager twaindsm talks to the TWAIN 2 manager TWAINDSM.DLL instead of twain_32.dll;\n"
                 "--callback then has it call the tool back for the source's notifications.\n");
    return 2;
}

}  // namespace

// Options may come in any order and a repeated one overrides the earlier. Nothing is opened until
// the whole line has been accepted.
int main(int argc, char** argv) {
    AcquireOptions options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // An option that needs a value but stands last fails its own test and falls through to the
        // usage message. Where a value exists, ++i consumes it, even if it begins with dashes.
        const bool hasValue = i + 1 < argc;
        if (arg == "--mech" && hasValue) {
            const std::string mech = argv[++i];
            if (mech == "native") options.Mech = Mechanism::Native;
            else if (mech == "memory") options.Mech = Mechanism::Memory;
            else if (mech == "file") options.Mech = Mechanism::File;
            else return Usage();
        } else if (arg == "--out" && hasValue) {
            options.OutFolder = argv[++i];
        } else if (arg == "--source" && hasValue) {
            options.SourceFamily = argv[++i];
        } else if (arg == "--manager" && hasValue) {
            const std::string manager = argv[++i];
            if (manager == "twain32") options.Manager = ManagerKind::Twain32;
            else if (manager == "twaindsm") options.Manager = ManagerKind::TwainDsm;
            else return Usage();
        } else if (arg == "--callback") {
            options.Callback = true;
        } else if (arg == "--any") {
            // An empty family makes the host take the first source listed.
            options.SourceFamily.clear();
        } else if (arg == "--timeout" && hasValue) {
            char* end = nullptr;
            const unsigned long seconds = std::strtoul(argv[++i], &end, 10);
            // Rejects trailing characters such as "12x", an empty value, which parses as 0, and
            // anything above one day. That limit also keeps the later conversion to milliseconds,
            // at most 86400000, within 32 bits.
            if (!end || *end || seconds == 0 || seconds > 86400) return Usage();
            options.TimeoutSeconds = static_cast<unsigned>(seconds);
        } else {
            return Usage();
        }
    }
    // Checked after the loop because --callback may come before --manager.
    if (options.Callback && options.Manager != ManagerKind::TwainDsm) return Usage();
    const AcquireResult result = Acquire(options);
    // The count is printed after a failure too, as some pictures may have been written before it.
    std::printf("%u picture(s) written\n", static_cast<unsigned>(result.Files.size()));
    return result.ExitCode;
}
