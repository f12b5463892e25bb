// tsv_sweep: "point" runs one point of the failure sweep, "run" runs many.
#include "Scenario.h"
#include "Sweep.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Prints the command forms to stderr and returns 2, so every rejected argument ends main with exit
// status 2 instead of running anything.
int usage()
{
    std::fprintf(stderr,
                 "usage: tsv_sweep point [--scenario NAME] [--kind KIND --n N] [--reference FILE] [--keep-loaded]\n"
                 "                       [--model FILE] [--resources DIR] [--configuration ID] [--library FILE]\n"
                 "       tsv_sweep run [options]   (tsv_sweep run --help)\n"
                 "       tsv_sweep scenarios       (lists them)\n"
                 "KIND: none, new, taskmem, hostop, runtime, conversion, compare\n");
    return 2;
}

std::string ownPath(const char* argv0)
{
    // readlink does not add a terminating NUL, so one byte is held back and the returned length,
    // not a terminator, bounds the string.
    char buffer[4096];
    const ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    // On failure readlink gives -1; then, or on an empty result, argv[0] is used as given, which
    // may be a relative name.
    if (length <= 0)
        return argv0;
    return std::string(buffer, static_cast<size_t>(length));
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return usage();
    const std::string mode = argv[1];
    std::vector<std::string> args(argv + 2, argv + argc);
    if (mode == "run")
        return sweep::runSweep(ownPath(argv[0]), args);
    if (mode == "scenarios") {
        // Names are left-aligned in 26 columns so the descriptions line up.
        for (const sweep::Scenario& s : sweep::scenarios())
            std::printf("%-26s %s\n", s.name, s.description);
        return 0;
    }
    if (mode != "point")
        return usage();

    sweep::PointOptions options;
    // Build-time directories supply defaults; any matching option below replaces them.
    options.model = TSV_SOURCE_DIR "/host/sample/sample.json";
    options.resources = TSV_BINARY_DIR "/resources";
    options.library = TSV_BINARY_DIR "/lib/libtarsivel.so";
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // This is the only option without a value; every other option consumes the next argument,
        // and one left without a value rejects the whole command line.
        if (a == "--keep-loaded") {
            options.keepLoaded = true;
            continue;
        }
        if (i + 1 >= args.size())
            return usage();
        const std::string& value = args[++i];
        if (a == "--scenario") {
            if (!sweep::findScenario(value))
                return usage();
            options.scenario = value;
        } else if (a == "--kind") {
            if (!sweep::kindFromName(value, &options.kind))
                return usage();
        } else if (a == "--n") {
            // atol yields 0 for text that is not a number, which the check after the loop rejects
            // whenever a failure kind is set.
            options.n = std::atol(value.c_str());
        } else if (a == "--reference") {
            options.referenceFile = value;
        } else if (a == "--model") {
            options.model = value;
        } else if (a == "--resources") {
            options.resources = value;
        } else if (a == "--configuration") {
            options.configuration = value;
        } else if (a == "--library") {
            options.library = value;
        } else {
            return usage();
        }
    }
    // A count is only required when some failure is injected; with kind none, n is not checked at
    // all.
    if (options.kind != sweep::Kind::None && options.n < 1)
        return usage();
    // Qt sees the program's name only.
    int qtArgc = 1;
    return sweep::runPoint(options, qtArgc, argv);
}
