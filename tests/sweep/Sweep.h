#pragma once
// The failure sweep: a host program that runs the dialog through one scenario
// (Scenario.h, Driver.h) with one failure injected per run (Point.cpp), and the runner that runs every point in its
// own process and sorts the outcomes (Runner.cpp).
#include <string>
#include <vector>

namespace sweep {

// The seams a failure goes in through.
enum class Kind {
    None,       // no failure: the counting and reference run
    New,        // the program's operator new, for callers in the library
    TaskMem,    // the platform's task allocator
    HostOp,     // an operation of a stand-in configuration
    Runtime,    // a host function of the stand-in runtime
    Conversion, // a platform text conversion
    Compare,    // a platform string comparison
};

// Every kind that injects a failure, in the order runs and reports use.
const std::vector<Kind>& failureKinds();
const char* kindName(Kind kind);
// False when `name` is no kind's name.
bool kindFromName(const std::string& name, Kind* kind);

struct PointOptions {
    // What the run does with the dialog (Scenario.h).
    std::string scenario = "edit";
    Kind kind = Kind::None;
    long n = 0;
    std::string model;
    std::string resources;
    // Empty: the scenario's configuration.
    std::string configuration;
    std::string library;
    // The committed configuration of a run without failure (JSON), when known.
    std::string referenceFile;
    // Leaves the library loaded at the end: leaks and crashes then name its code.
    bool keepLoaded = false;
};

// One run; prints its "SWEEP ..." lines on stdout. 0 when no fault was seen
// in the process (a leak or crash at exit still shows in its status).
int runPoint(const PointOptions& options, int& argc, char** argv);

// The runner's entry: `args` after the word "run".
int runSweep(const std::string& program, const std::vector<std::string>& args);

} // namespace sweep
