// The sweep's runner: for every scenario a run without failure counts the
// events of each kind, then every chosen point (scenario, kind, n) runs in
// its own process (a crash is one point's outcome), several at a time; the
// outcomes are sorted by class and the faults grouped by where they happen.
#include "Scenario.h"
#include "Sweep.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <thread>
#include <tuple>

// Runs every point as a child process of this same program with the "point" subcommand and the
// sanitizer options, and captures its output in a log that `classify` reads back. `runSweep` first
// runs each chosen scenario once with no failure and keeps the event counts and committed source
// that run reports. From those counts it builds the points, either by stride or spread evenly, and
// runs them through `runAll`. Each finished `Point` carries its class, its faults and a signature,
// and the report counts and groups points by these. With AddressSanitizer, leaks whose stacks
// never reach the project's code are run again with full unwinding, and at the end the logs are
// removed or kept according to `--logs`.
extern char** environ;

namespace sweep {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Fault classes, most severe first: a point's class is the first it shows.
const char* const kFaultClasses[] = {"crash",   "hang", "exception", "recursion", "partial",
                                     "ending", "left", "counters",  "leak"};
// Outcomes of points without a fault: the "outcome" field of the SWEEP line, or "not-reached". The
// report's columns list these first, then the fault classes.
const char* const kCleanClasses[] = {"unaffected", "committed", "refused", "degraded", "not-reached"};

// Everything parsed from the command line. Defaults cover every scenario and every failure kind,
// with every event point run.
struct Settings {
    std::vector<const Scenario*> scenarios;
    // Replaced as a whole by `--kinds`, never appended to.
    std::vector<Kind> kinds = failureKinds();
    // Points per scenario and kind, spread evenly; 0: every point (or by stride).
    long perKind = 0;
    // An entry here overrides `perKind` for its scenario, so "5,edit=0" runs every point of "edit"
    // and five per kind elsewhere.
    std::map<std::string, long> perKindOf; // by scenario, where it differs
    // Used only when the points per kind come out as 0. `runSweep` keeps it at least 1 so the
    // point loop always advances.
    long stride = 1;
    // `hardware_concurrency` may return 0, so the maximum keeps at least one job running.
    unsigned jobs = std::max(1u, std::thread::hardware_concurrency());
    // When set, any faulty point makes `runSweep` return 1.
    bool strict = false;
    bool verbose = false;
    // Once a point has run longer than this, `runAll` kills it and `classify` counts it as a hang.
    int timeoutSeconds = 180;
    // Empty means a temporary folder is made and then removed with every log in it.
    std::string logDir;
    std::string reportFile;
    std::vector<std::string> pointArgs; // passed to every point
    // When non-empty, only these points run, and no points are generated from the event counts.
    std::vector<std::tuple<const Scenario*, Kind, long>> only; // explicit points

    long pointsPerKind(const Scenario& scenario) const
    {
        // A scenario without its own entry falls back to `perKind`.
        auto it = perKindOf.find(scenario.name);
        return it == perKindOf.end() ? perKind : it->second;
    }
};

// One child run. Reference runs use it too, with `Kind::None` and n 0, which `pointArgs` passes as
// they are.
struct Point {
    const Scenario* scenario = nullptr;
    Kind kind = Kind::None;
    long n = 0;
    std::string log;
    // -1 when `posix_spawn` failed. Such a point never enters `running`.
    pid_t pid = 0;
    Clock::time_point started;
    bool timedOut = false;
    // The `waitpid` status. A failed spawn stores 127 << 8, which the W macros read as exit code
    // 127.
    int status = 0;
    // Derived from the log and status.
    std::string klass;
    // Fault names in the order found, without duplicates. It includes "crash", "hang" and "leak"
    // found by `classify`, plus those the point itself listed.
    std::vector<std::string> faults;
    // Where the most severe fault lies. Together with `klass` it is the key that groups points in
    // the report.
    std::string signature;
    // The text after the first "SWEEP " line of the log. It is empty when the point died before
    // printing it.
    std::string line;
    std::string site; // of a refused allocation
    std::string leakWhere; // the allocation site of what leaked, when it leaked
};

std::string readFile(const std::string& path)
{
    // A log that cannot be opened gives an empty stream, so the result is an empty string and
    // `classify` sees no lines.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    // `getline` drops each '\n', and a final newline adds no empty last line.
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    return out;
}

bool startsWith(const std::string& s, const std::string& prefix) { return s.compare(0, prefix.size(), prefix) == 0; }

// The value of "key=value" in a SWEEP line.
std::string field(const std::string& line, const std::string& key)
{
    // The leading space keeps a key from matching the end of another, such as "fired" inside
    // "misfired". That is why callers prepend " " to a SWEEP line whose first field has no space
    // before it.
    const std::string wanted = " " + key + "=";
    const size_t at = line.find(wanted);
    if (at == std::string::npos)
        return std::string();
    const size_t from = at + wanted.size();
    // Without a following space, npos - from runs to the end. For example " a=1 b=22" with key "b"
    // finds " b=" at 4, starts at 7 and gives "22".
    return line.substr(from, line.find(' ', from) - from);
}

std::string lineAfter(const std::vector<std::string>& all, const std::string& prefix)
{
    for (const std::string& l : all)
        if (startsWith(l, prefix))
            return l.substr(prefix.size());
    return std::string();
}

// A sanitizer frame "#3 0x... in func(args) /path/file.cpp:12" as "func file.cpp:12",
// when it lies in the project's own code (the sweep's allocator aside).
std::string projectFrame(const std::string& frame, bool libraryOnly)
{
    // A frame without " in " or '#' is not a sanitizer stack frame, so nothing is taken from it.
    const size_t in = frame.find(" in ");
    if (in == std::string::npos || frame.find('#') == std::string::npos)
        return std::string();
    // `TSV_SOURCE_DIR` is a string macro, concatenated at compile time. Only frames whose path
    // lies under that folder count.
    const std::string source = TSV_SOURCE_DIR "/";
    const size_t path = frame.find(source);
    if (path == std::string::npos)
        return std::string();
    std::string file = frame.substr(path + source.size());
    bool ours = false;
    for (const char* folder : {"src/", "host/", "platform/", "plugins/", "tests/"})
        ours = ours || startsWith(file, folder);
    // Code outside the listed top folders, and the sweep's own folder with its allocator, never
    // names a place.
    if (!ours || startsWith(file, "tests/sweep/"))
        return std::string();
    if (libraryOnly && !startsWith(file, "src/"))
        return std::string();
    // The function name runs from after " in " to the space before the source path, which is path
    // - 1. The length is therefore (path - 1) - (in + 4), that is path - in - 5.
    std::string function = frame.substr(in + 4, path - in - 5);
    // Arguments and templates make names long: the name up to its arguments will do.
    int depth = 0;
    // Only a '(' outside template brackets ends the name. "(anonymous namespace)" is kept, and i >
    // 0 stops a name that starts with '(' from being cut to nothing. For example
    // "a::f<g(int)>(int)" becomes "a::f<g(int)>".
    for (size_t i = 0; i < function.size(); ++i) {
        if (function[i] == '<')
            ++depth;
        else if (function[i] == '>')
            --depth;
        else if (function[i] == '(' && depth == 0 && i > 0 && function.compare(i, 11, "(anonymous ") != 0) {
            function.resize(i);
            break;
        }
    }
    // Drops the column after the line, so "src/x.cpp:12:5" becomes "src/x.cpp:12". When there is
    // no colon, npos + 1 wraps to 0, the second find also fails, and the file is kept whole.
    const size_t column = file.find(':', file.find(':') + 1);
    if (column != std::string::npos)
        file.resize(column);
    return function + " " + file;
}

// The first frame of the library's code in the stack that starts at `from`,
// else the first of the project's code, else (unless `projectOnly`) the first frame.
std::string whereInStack(const std::vector<std::string>& all, size_t from, bool projectOnly = false)
{
    // The first project frame is the fallback if no frame lies in src/. `first` is the fallback
    // for a stack entirely outside the project.
    std::string firstProject;
    std::string first;
    for (size_t i = from; i < all.size(); ++i) {
        const std::string& l = all[i];
        // Lines that are not frames are skipped until a frame has been seen. After that, one more
        // than a line past `from` ends the search, so the stacks of later reports are not mixed
        // in.
        const size_t hash = l.find_first_not_of(' ');
        if (hash == std::string::npos || l[hash] != '#') {
            if (i > from + 1 && !first.empty())
                break; // the stack ended
            continue;
        }
        if (first.empty()) {
            const size_t in = l.find(" in ");
            // The raw first frame is kept as at most 100 characters after " in ", or the whole
            // frame from its '#' when " in " is missing.
            first = in == std::string::npos ? l.substr(hash) : l.substr(in + 4, 100);
        }
        const std::string library = projectFrame(l, true);
        if (!library.empty())
            return library;
        if (firstProject.empty())
            firstProject = projectFrame(l, false);
    }
    // With `projectOnly`, leak sites never fall back to a frame outside the project. They stay
    // empty instead, so a later leak can still name the site.
    return !firstProject.empty() || projectOnly ? firstProject : first;
}

// The library's own source line nearest to a refused allocation: its
// frames ("LIBRARY 0xOFFSET ...") through addr2line, inlined calls expanded.
std::string symbolizeSite(const std::string& site)
{
    // The site is the library's path followed by the offsets of its frames, separated by
    // whitespace.
    std::istringstream in(site);
    std::string library;
    in >> library;
    // -f prints the function, -C demangles it and -i adds inlined frames. Every frame therefore
    // gives a pair of lines, function then file:line, which the loop below reads two at a time.
    std::string command = "addr2line -f -C -i -e '" + library + "'";
    for (std::string offset; in >> offset;)
        command += " " + offset;
    // Errors from addr2line are discarded, so a failed lookup just produces no matching lines and
    // an empty result.
    command += " 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return std::string();
    std::string output;
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        output.append(buffer, n);
    pclose(pipe);
    const std::vector<std::string> all = lines(output);
    const std::string source = TSV_SOURCE_DIR "/src/";
    // The first pair whose file lies in src/ wins. A pair without a following line is ignored.
    for (size_t i = 0; i + 1 < all.size(); i += 2) {
        const size_t at = all[i + 1].find(source);
        if (at == std::string::npos)
            continue;
        std::string function = all[i];
        // The argument list is cut off, but only when '(' is not the first character.
        const size_t paren = function.find('(');
        if (paren != std::string::npos && paren > 0)
            function.resize(paren);
        std::string file = all[i + 1].substr(at + source.size());
        // Anything after the first space in file:line, such as a discriminator note, is cut off.
        const size_t discriminator = file.find(' ');
        if (discriminator != std::string::npos)
            file.resize(discriminator);
        return function + " " + file;
    }
    return std::string();
}

std::string lastPhase(const std::vector<std::string>& all)
{
    // "start" when the point never announced a phase. Otherwise it is the text after the last
    // "sweep: phase " line, which is 13 characters long.
    std::string phase = "start";
    for (const std::string& l : all)
        if (startsWith(l, "sweep: phase "))
            phase = l.substr(13);
    return phase;
}

void addFault(Point& p, const std::string& fault)
{
    // A duplicate is ignored, so the first report of a fault fixes its position in the list the
    // report prints.
    if (std::find(p.faults.begin(), p.faults.end(), fault) == p.faults.end())
        p.faults.push_back(fault);
}

// Sorts one finished point into its class and says where its first fault lies.
void classify(Point& p)
{
    // Only the first "SWEEP " line is read. The fault checks below then decide the class before
    // that line's "outcome" field is ever used.
    const std::vector<std::string> all = lines(readFile(p.log));
    p.line = lineAfter(all, "SWEEP ");
    const std::string phase = lastPhase(all);
    std::string crashWhere;
    // A leak is named by its first direct leak with a frame of the project's
    // code, else its first such indirect one.
    std::string leakWhere;
    std::string indirectWhere;
    for (size_t i = 0; i < all.size(); ++i) {
        const std::string& l = all[i];
        // Only the first crash-like report counts. The offset of 18 skips "AddressSanitizer: ", so
        // for example "...AddressSanitizer: heap-use-after-free on address..." gives
        // "heap-use-after-free".
        if (crashWhere.empty() && (l.find("ERROR: AddressSanitizer") != std::string::npos)) {
            std::string what = l.substr(l.find("AddressSanitizer") + 18);
            what = what.substr(0, what.find(" on "));
            crashWhere = what + " at " + whereInStack(all, i + 1) + " (phase " + phase + ")";
        } else if (crashWhere.empty() && l.find("runtime error:") != std::string::npos) {
            // 15 skips "runtime error: ", and the message is cut to 80 characters.
            crashWhere = "undefined behaviour: " + l.substr(l.find("runtime error:") + 15, 80) + " at "
                + whereInStack(all, i + 1) + " (phase " + phase + ")";
        } else if (crashWhere.empty() && startsWith(l, "sweep: CRASH")) {
            // The text after "sweep: CRASH " is the place. It is followed by the first later line
            // that mentions the library's file name, when there is one.
            std::string frame;
            for (size_t j = i + 1; j < all.size() && frame.empty(); ++j)
                if (all[j].find("libtarsivel") != std::string::npos)
                    frame = all[j];
            crashWhere = l.substr(13) + (frame.empty() ? "" : " at " + frame);
        } else if (crashWhere.empty() && startsWith(l, "terminate called")) {
            crashWhere = l + " (phase " + phase + ")";
        } else if (leakWhere.empty() && l.find("leak of ") != std::string::npos
                   && l.find("allocated from:") != std::string::npos) {
            const std::string where = whereInStack(all, i + 1, true);
            if (startsWith(l, "Direct"))
                leakWhere = where;
            else if (indirectWhere.empty() && !where.empty())
                indirectWhere = "(indirect) " + where;
        }
    }
    if (leakWhere.empty())
        leakWhere = indirectWhere;
    const bool hasLine = !p.line.empty();
    const bool signaled = WIFSIGNALED(p.status);
    // -1 when the process did not exit normally, so a signal never reads as exit 0.
    const int exitCode = WIFEXITED(p.status) ? WEXITSTATUS(p.status) : -1;
    // A timeout is a hang. So is a point that reported its own hang on a "SWEEP-HANG" line.
    if (p.timedOut || lineAfter(all, "SWEEP-HANG").size() > 0) {
        addFault(p, "hang");
        if (crashWhere.empty())
            crashWhere = "no end in phase " + phase;
    }
    // A leak report is excluded from the crash test below: a run that exits non-zero with no SWEEP
    // line but with a leak report is only a leak.
    bool leakReport = false;
    for (const std::string& l : all)
        if (l.find("ERROR: LeakSanitizer") != std::string::npos)
            leakReport = true;
    // A timed-out point was killed by this runner, so its signal is not a crash. Any sanitizer or
    // terminate report, any signal, or a silent non-zero exit is a crash.
    if (!p.timedOut && (signaled || !crashWhere.empty() || (!hasLine && exitCode != 0 && !leakReport))) {
        addFault(p, "crash");
        if (crashWhere.empty())
            crashWhere = (signaled ? "signal " + std::to_string(WTERMSIG(p.status)) : "exit " + std::to_string(exitCode))
                + " in phase " + phase;
    }
    if (hasLine) {
        // The point's own faults form a comma-separated list, with "-" meaning none.
        std::istringstream faults(field(" " + p.line, "faults"));
        for (std::string f; std::getline(faults, f, ',');)
            if (f != "-")
                addFault(p, f);
    }
    if (leakReport) {
        addFault(p, "leak");
        p.leakWhere = leakWhere;
    }
    // Where a refused allocation was, for faults: faults after refusals in
    // one function of the library usually share their cause.
    std::string refusedIn;
    // addr2line runs only for faulty points. The function name alone, up to the first space, is
    // added to the signature so that faults after the same refusal group together.
    if (!p.faults.empty()) {
        const std::string site = lineAfter(all, "SWEEP-SITE ");
        if (!site.empty())
            p.site = symbolizeSite(site);
        if (!p.site.empty())
            refusedIn = " [refused in " + p.site.substr(0, p.site.find(' ')) + "]";
    }
    // The most severe fault names the class; where it lies is the signature.
    for (const char* c : kFaultClasses) {
        if (std::find(p.faults.begin(), p.faults.end(), c) == p.faults.end())
            continue;
        p.klass = c;
        const std::string k = c;
        if (k == "crash" || k == "hang")
            p.signature = crashWhere;
        else if (k == "exception")
            p.signature = lineAfter(all, "SWEEP-EXCEPTION ");
        else if (k == "recursion")
            p.signature = lineAfter(all, "SWEEP-RECURSION ");
        else if (k == "ending")
            p.signature = "result=" + field(" " + p.line, "result") + " torn=" + field(" " + p.line, "torn")
                + "; notes: " + lineAfter(all, "SWEEP-NOTES ");
        else if (k == "partial")
            p.signature = "result=" + field(" " + p.line, "result") + " commit=" + field(" " + p.line, "commit")
                + " told=" + field(" " + p.line, "told") + " renamed=" + field(" " + p.line, "renamed")
                + " switched=" + field(" " + p.line, "switched") + "; wrong: " + lineAfter(all, "SWEEP-DIFFERS ")
                + "; notes: " + lineAfter(all, "SWEEP-NOTES ");
        else if (k == "left") {
            // The kinds of widget left, not how many hang below them.
            const std::string left = lineAfter(all, "SWEEP-LEFT ");
            // " (...)" groups are skipped up to their ')', and the loop's ++i then steps past it.
            // For example "Button (3) Label (1)" becomes "Button Label".
            for (size_t i = 0; i < left.size(); ++i) {
                if (left[i] == ' ' && i + 1 < left.size() && left[i + 1] == '(') {
                    i = left.find(')', i);
                    if (i == std::string::npos)
                        break;
                } else {
                    p.signature += left[i];
                }
            }
        }
        else if (k == "counters") {
            // The counters' names, not their values.
            std::string names;
            // Words holding "->" or ':' are values and are dropped, so "a 1->2 b" gives "a b".
            std::istringstream in(lineAfter(all, "SWEEP-COUNTERS "));
            for (std::string word; in >> word;)
                if (word.find("->") == std::string::npos && word.find(':') == std::string::npos)
                    names += (names.empty() ? "" : " ") + word;
            p.signature = names;
        } else if (k == "leak")
            p.signature = leakWhere.empty() ? std::string("no stack through the project's code")
                                            : "allocated at " + leakWhere;
        // A leak's place is its allocation site, which does not depend on where the refused
        // allocation was.
        if (k != "leak")
            p.signature += refusedIn;
        return;
    }
    // A point with no faults whose failure never fired, because its nth event never came, is
    // "not-reached". Reference runs and other points take the outcome the point printed.
    if (field(" " + p.line, "fired") == "0" && p.kind != Kind::None)
        p.klass = "not-reached";
    else
        p.klass = field(" " + p.line, "outcome");
}

// The environment of a point: the caller's, sanitizer settings added.
// `fullStacks` has every allocation's stack unwound from debug information:
// Qt is built without frame pointers, and the quick unwinder stops in it.
std::vector<std::string> environment(bool fullStacks)
{
    // Full unwinding is added only to ASAN_OPTIONS. The caller's own options are kept in front of
    // these additions.
    const std::string unwind = fullStacks ? ":fast_unwind_on_malloc=0" : "";
    std::vector<std::string> env;
    bool asan = false, lsan = false, ubsan = false;
    // Every variable of the caller is copied. Only an existing ASAN_OPTIONS entry is changed in
    // place.
    for (char** e = environ; *e; ++e) {
        std::string entry = *e;
        if (startsWith(entry, "ASAN_OPTIONS=")) {
            // Aborts (std::terminate) get a stack too.
            entry += ":handle_abort=1" + unwind;
            asan = true;
        }
        lsan = lsan || startsWith(entry, "LSAN_OPTIONS=");
        ubsan = ubsan || startsWith(entry, "UBSAN_OPTIONS=");
        env.push_back(entry);
    }
    // The defaults below apply only when the caller did not set the variable, so a caller's LSAN
    // or UBSAN options replace them entirely.
    if (!asan)
        env.push_back("ASAN_OPTIONS=detect_leaks=1:handle_abort=1" + unwind);
    if (!lsan)
        env.push_back("LSAN_OPTIONS=suppressions=" TSV_SOURCE_DIR "/scripts/lsan.supp:print_suppressions=0");
    if (!ubsan)
        env.push_back("UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1");
    // Always added, so points never need a display.
    env.push_back("QT_QPA_PLATFORM=offscreen");
    return env;
}

pid_t spawn(const std::string& program, const std::vector<std::string>& args, const std::string& log,
            bool fullStacks)
{
    std::vector<char*> argv;
    // `posix_spawn` takes non-const char pointers. The strings stay alive until after the call,
    // because `program`, `args` and `env` outlive it.
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const std::vector<std::string> env = environment(fullStacks);
    std::vector<char*> envp;
    for (const std::string& e : env)
        envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The log is created or truncated as stdout. Stderr is then duplicated onto it, so sanitizer
    // reports land in the same file, and stdin reads /dev/null.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    pid_t pid = 0;
    // No PATH search is done, so `program` must be a path to the executable.
    const int error = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    return error == 0 ? pid : -1;
}

std::vector<std::string> pointArgs(const Settings& s, const Point& p, const std::string& reference)
{
    // The child runs this program's "point" subcommand with the point's scenario, kind and n.
    std::vector<std::string> args = {"point", "--scenario", p.scenario->name, "--kind", kindName(p.kind),
                                     "--n",   std::to_string(p.n)};
    // Reference runs have no reference file yet, so they get no "--reference".
    if (!reference.empty()) {
        args.push_back("--reference");
        args.push_back(reference);
    }
    args.insert(args.end(), s.pointArgs.begin(), s.pointArgs.end());
    return args;
}

// Runs the points, `jobs` at a time, each within the time limit, with the
// reference run's commit of its scenario (a file in `references` named after it).
void runAll(const std::string& program, const Settings& s, std::vector<Point>& points,
            const std::map<const Scenario*, std::string>& references, bool fullStacks = false)
{
    // `next` is the first point not yet started. `done` counts finished points, including those
    // whose spawn failed. `running` maps each live child to its index in `points`.
    size_t next = 0;
    size_t done = 0;
    std::map<pid_t, size_t> running;
    size_t reported = 0;
    while (done < points.size()) {
        // The pool is topped up to `jobs` children before each poll.
        while (running.size() < s.jobs && next < points.size()) {
            Point& p = points[next];
            auto reference = references.find(p.scenario);
            p.pid = spawn(program,
                          pointArgs(s, p, reference == references.end() ? std::string() : reference->second),
                          p.log, fullStacks);
            p.started = Clock::now();
            // A failed spawn is counted as done with exit status 127 and is never classified, so
            // its class stays empty.
            if (p.pid <= 0) {
                p.status = 127 << 8;
                ++done;
            } else {
                running[p.pid] = next;
            }
            ++next;
        }
        int status = 0;
        // WNOHANG keeps the loop from blocking, so timeouts are still checked. A pid this loop did
        // not start is ignored.
        const pid_t pid = waitpid(-1, &status, WNOHANG);
        if (pid > 0 && running.count(pid)) {
            Point& p = points[running[pid]];
            p.status = status;
            running.erase(pid);
            ++done;
            // Each point is classified as soon as it is reaped, while the others still run.
            classify(p);
            if (s.verbose)
                std::printf("%s %s %ld: %s %s\n", p.scenario->name, kindName(p.kind), p.n, p.klass.c_str(),
                            p.signature.c_str());
            // Polls again at once, to reap further finished children before sleeping.
            continue;
        }
        for (auto& entry : running) {
            Point& p = points[entry.second];
            // `timedOut` makes the kill happen once. The killed child is reaped by a later
            // `waitpid` and classified as a hang.
            if (!p.timedOut && Clock::now() - p.started > std::chrono::seconds(s.timeoutSeconds)) {
                p.timedOut = true;
                kill(p.pid, SIGKILL);
            }
        }
        // Progress is printed at each new tenth of the points, and only for 20 or more points. For
        // example, with 50 points, 5 done gives 5 * 10 / 50 = 1, which is above 0 and so prints.
        if (!s.verbose && points.size() >= 20 && done * 10 / points.size() > reported) {
            reported = done * 10 / points.size();
            std::printf("sweep: %zu of %zu points run\n", done, points.size());
            std::fflush(stdout);
        }
        // Sleeps 5 ms between polls when no child was reaped.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

bool parseList(const std::string& text, std::vector<Kind>* kinds)
{
    // The list is cleared first, so `--kinds` replaces the default kinds. An unknown name or
    // `Kind::None` rejects the whole list, and so does an empty one.
    kinds->clear();
    std::istringstream in(text);
    for (std::string name; std::getline(in, name, ',');) {
        Kind k;
        if (!kindFromName(name, &k) || k == Kind::None)
            return false;
        kinds->push_back(k);
    }
    return !kinds->empty();
}

bool parseScenarios(const std::string& text, std::vector<const Scenario*>* list)
{
    // Clearing replaces the default list of every scenario. Any unknown name fails the whole
    // option.
    list->clear();
    std::istringstream in(text);
    for (std::string name; std::getline(in, name, ',');) {
        const Scenario* scenario = findScenario(name);
        if (!scenario)
            return false;
        list->push_back(scenario);
    }
    return !list->empty();
}

// "P" or "P,SCENARIO=P,...": points per kind, for every scenario or for one.
bool parsePerKind(const std::string& text, Settings* s)
{
    // A bare number sets the default, and a later one overrides an earlier one. `atol` reads text
    // that is not a number as 0, which means every point.
    std::istringstream in(text);
    for (std::string item; std::getline(in, item, ',');) {
        const size_t eq = item.find('=');
        if (eq == std::string::npos) {
            s->perKind = std::atol(item.c_str());
            continue;
        }
        const std::string name = item.substr(0, eq);
        if (!findScenario(name))
            return false;
        // A repeated scenario keeps its last value.
        s->perKindOf[name] = std::atol(item.c_str() + eq + 1);
    }
    return true;
}

// "scenario:kind:n" or "kind:n" (the scenario "edit").
bool parsePoint(const std::string& item, Settings* s)
{
    std::vector<std::string> parts;
    std::istringstream in(item);
    for (std::string part; std::getline(in, part, ':');)
        parts.push_back(part);
    // "new:7" becomes "edit:new:7". Any other count of parts than two or three fails, because the
    // scenario then stays null.
    if (parts.size() == 2)
        parts.insert(parts.begin(), "edit");
    Kind kind;
    const Scenario* scenario = parts.size() == 3 ? findScenario(parts[0]) : nullptr;
    // Unlike `parseList`, this does not exclude `Kind::None`, and n is not checked against the
    // event count.
    if (!scenario || !kindFromName(parts[1], &kind))
        return false;
    s->only.emplace_back(scenario, kind, std::atol(parts[2].c_str()));
    return true;
}

std::string pointName(const Point& p)
{
    return std::string(p.scenario->name) + "/" + kindName(p.kind) + "/" + std::to_string(p.n);
}

int usage()
{
    // Returns 2, which `runSweep` passes on as its exit code for every bad argument.
    std::fprintf(stderr,
                 "usage: tsv_sweep run [--scenarios NAME,...] [--kinds new,taskmem,hostop,runtime,conversion,compare]\n"
                 "                     [--per-kind P[,SCENARIO=P...] | --stride S] [--points [scenario:]kind:n,...]\n"
                 "                     [--jobs J] [--strict] [--verbose] [--timeout SECONDS] [--logs DIR]\n"
                 "                     [--report FILE] [--keep-loaded] [--model FILE] [--resources DIR]\n"
                 "                     [--configuration ID] [--library FILE]\n"
                 "Every scenario (tsv_sweep scenarios) runs unless --scenarios or --points chooses.\n");
    return 2;
}

// One row of the outcome table.
void reportRow(std::ostringstream& report, const std::vector<std::string>& classes, const std::string& head,
               long events, std::map<std::string, int>& counts)
{
    // The point count is the sum of every class's count.
    int points = 0;
    for (auto& e : counts)
        points += e.second;
    char text[96];
    // A negative event count leaves that column blank. Heads longer than the buffer are cut off by
    // `snprintf`.
    if (events >= 0)
        std::snprintf(text, sizeof text, "%-38s %7ld %6d", head.c_str(), events, points);
    else
        std::snprintf(text, sizeof text, "%-38s %7s %6d", head.c_str(), "", points);
    report << text;
    for (const std::string& c : classes) {
        char cell[32];
        // Each cell is as wide as its class name, so the numbers line up under the header. `count`
        // is checked first so that no entry is added to `counts`.
        std::snprintf(cell, sizeof cell, " %*d", static_cast<int>(c.size()), counts.count(c) ? counts[c] : 0);
        report << cell;
    }
    report << "\n";
}

} // namespace

int runSweep(const std::string& program, const std::vector<std::string>& args)
{
    // Every scenario is chosen until `--scenarios` replaces the list.
    Settings s;
    for (const Scenario& scenario : scenarios())
        s.scenarios.push_back(&scenario);
    bool scenariosChosen = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Flags that take no value are handled first. Any other option as the last argument has no
        // value and gets usage.
        const bool hasValue = i + 1 < args.size();
        if (a == "--strict") {
            s.strict = true;
        } else if (a == "--verbose") {
            s.verbose = true;
        } else if (a == "--keep-loaded") {
            s.pointArgs.push_back(a);
        } else if (!hasValue) {
            return usage();
        } else if (a == "--scenarios") {
            if (!parseScenarios(args[++i], &s.scenarios))
                return usage();
            scenariosChosen = true;
        } else if (a == "--kinds") {
            if (!parseList(args[++i], &s.kinds))
                return usage();
        } else if (a == "--per-kind") {
            if (!parsePerKind(args[++i], &s))
                return usage();
        } else if (a == "--stride") {
            // Stride and jobs are kept at least 1. Text that is not a number reads as 0, and so
            // becomes 1.
            s.stride = std::max(1L, std::atol(args[++i].c_str()));
        } else if (a == "--jobs") {
            s.jobs = static_cast<unsigned>(std::max(1L, std::atol(args[++i].c_str())));
        } else if (a == "--timeout") {
            // The timeout is not clamped: 0 or less kills each point at its first check.
            s.timeoutSeconds = std::atoi(args[++i].c_str());
        } else if (a == "--logs") {
            s.logDir = args[++i];
        } else if (a == "--report") {
            s.reportFile = args[++i];
        } else if (a == "--points") {
            // Every item in the comma-separated list must parse, or the whole command fails.
            std::istringstream in(args[++i]);
            for (std::string item; std::getline(in, item, ',');)
                if (!parsePoint(item, &s))
                    return usage();
        } else if (a == "--model" || a == "--resources" || a == "--configuration" || a == "--library") {
            // These are passed on unchanged to every child, reference runs included.
            s.pointArgs.push_back(a);
            s.pointArgs.push_back(args[++i]);
        } else {
            return usage();
        }
    }
    // Explicit points need the reference runs of their scenarios only.
    if (!s.only.empty() && !scenariosChosen) {
        s.scenarios.clear();
        for (const auto& point : s.only)
            if (std::find(s.scenarios.begin(), s.scenarios.end(), std::get<0>(point)) == s.scenarios.end())
                s.scenarios.push_back(std::get<0>(point));
    }
    const bool ownLogs = s.logDir.empty();
    std::error_code ec;
    if (ownLogs) {
        // `mkdtemp` replaces the XXXXXX in place, which `data()` allows for a std::string since
        // C++17.
        std::string folder = (fs::temp_directory_path() / "tsv-sweep-logs-XXXXXX").string();
        if (!mkdtemp(folder.data()))
            return 2;
        s.logDir = folder;
    } else {
        // A failure here is ignored. The children then fail to open their logs.
        fs::create_directories(s.logDir, ec);
    }
    const auto began = Clock::now();

    // The runs without failure, one per scenario: how many events of each
    // kind, and what each commits.
    std::vector<Point> referenceRuns;
    for (const Scenario* scenario : s.scenarios) {
        Point p;
        p.scenario = scenario;
        p.log = s.logDir + "/" + scenario->name + "-reference.log";
        referenceRuns.push_back(p);
    }
    // Reference runs get an empty map, so `pointArgs` passes them no "--reference".
    runAll(program, s, referenceRuns, {});
    // A scenario whose run without failure shows a fault is a faulty point
    // itself and runs no others; one that ends otherwise than it means to
    // is the sweep's own mistake.
    std::map<const Scenario*, std::string> references;
    std::map<const Scenario*, std::string> counts;
    std::vector<Point> faultyReferences;
    bool referencesClean = true;
    for (const Point& r : referenceRuns) {
        const std::vector<std::string> referenceLines = lines(readFile(r.log));
        // "SWEEP-COUNTS" is matched without a trailing space, so the rest keeps its leading space.
        // This lets `field` find the first count as well.
        const std::string line = lineAfter(referenceLines, "SWEEP-COUNTS");
        // A faulty reference is set aside for the report. Its scenario gets no counts, so none of
        // its points are generated.
        if (!r.faults.empty()) {
            faultyReferences.push_back(r);
            continue;
        }
        // Only an "unaffected" run with a counts line is usable.
        if (r.klass != "unaffected" || line.empty()) {
            std::printf("sweep: the run of scenario %s without failure did not end as it should (%s %s); its "
                        "output:\n%s",
                        r.scenario->name, r.klass.c_str(), r.signature.c_str(), readFile(r.log).c_str());
            referencesClean = false;
            continue;
        }
        counts[r.scenario] = line;
        const std::string file = s.logDir + "/" + r.scenario->name + "-reference.json";
        // The committed source the reference reported is written to a file. Its path becomes every
        // point's "--reference".
        std::ofstream(file) << lineAfter(referenceLines, "SWEEP-SOURCE ");
        references[r.scenario] = file;
    }
    // A single unusable reference stops the sweep before any point runs, with exit code 1.
    if (!referencesClean) {
        if (ownLogs)
            fs::remove_all(s.logDir, ec);
        return 1;
    }

    std::vector<Point> points;
    std::map<std::pair<const Scenario*, Kind>, long> total;
    for (const Scenario* scenario : s.scenarios) {
        if (!counts.count(scenario))
            continue;
        for (Kind k : s.kinds) {
            if (!scenario->appliesTo(k))
                continue;
            // A kind missing from the counts line reads as 0 events and so gets no points.
            const long count = std::atol(field(counts[scenario], kindName(k)).c_str());
            total[{scenario, k}] = count;
            // Totals are still recorded for explicit points, because the table's events column
            // uses them.
            if (!s.only.empty())
                continue;
            const long perKind = s.pointsPerKind(*scenario);
            // Spreading the points evenly means a stride of ceil(count / perKind). For example 95
            // events with 10 per kind gives a stride of 10, so n = 1, 11, …, 91, which is 10
            // points.
            const long stride = perKind > 0 ? std::max(1L, (count + perKind - 1) / perKind) : s.stride;
            for (long n = 1; n <= count; n += stride) {
                Point p;
                p.scenario = scenario;
                p.kind = k;
                p.n = n;
                points.push_back(p);
            }
        }
    }
    // Explicit points are taken as given, except those whose scenario has no usable reference.
    for (const auto& [scenario, k, n] : s.only) {
        if (!counts.count(scenario))
            continue;
        Point p;
        p.scenario = scenario;
        p.kind = k;
        p.n = n;
        points.push_back(p);
    }
    for (Point& p : points)
        p.log = s.logDir + "/" + p.scenario->name + "-" + kindName(p.kind) + "-" + std::to_string(p.n) + ".log";
    std::printf("sweep: %zu scenarios; events per run of \"%s\":%s; running %zu points, %u at a time\n",
                s.scenarios.size(), s.scenarios.front()->name, counts[s.scenarios.front()].c_str(), points.size(),
                s.jobs);
    for (const Point& r : faultyReferences)
        std::printf("sweep: scenario %s faults without any failure (%s: %s); its points are not run\n",
                    r.scenario->name, r.klass.c_str(), r.signature.c_str());
    std::fflush(stdout);
    runAll(program, s, points, references);
    // Faulty references are put in front, so their faults also show up in the table and the
    // groups.
    points.insert(points.begin(), faultyReferences.begin(), faultyReferences.end());

#if defined(__SANITIZE_ADDRESS__)
    // Leaks whose quick stacks end in Qt: one point of each kind of fault is
    // run again with full stacks, to name the library's code below Qt.
    {
        // Only leaks with no project frame are rerun, once per class and signature, and at most 40
        // in all.
        std::set<std::pair<std::string, std::string>> seen;
        std::vector<Point> again;
        for (const Point& p : points) {
            if (std::find(p.faults.begin(), p.faults.end(), "leak") == p.faults.end() || !p.leakWhere.empty()
                || !seen.insert({p.klass, p.signature}).second || again.size() >= 40)
                continue;
            Point q;
            q.scenario = p.scenario;
            q.kind = p.kind;
            q.n = p.n;
            q.log = p.log + ".full";
            again.push_back(q);
        }
        if (!again.empty()) {
            std::printf("sweep: %zu points again with full stacks\n", again.size());
            std::fflush(stdout);
            runAll(program, s, again, references, true);
            // A rerun that still found no project frame leaves the original point unchanged. The
            // rerun's log is removed either way.
            for (const Point& q : again) {
                for (Point& p : points)
                    if (p.scenario == q.scenario && p.kind == q.kind && p.n == q.n && !q.leakWhere.empty())
                        p.leakWhere = q.leakWhere + " (full stacks)";
                fs::remove(q.log, ec);
            }
        }
    }
#endif

    // Outcomes by scenario and by kind, then the faults grouped by class and place.
    std::ostringstream report;
    std::map<const Scenario*, std::map<std::string, int>> byScenario;
    std::map<Kind, std::map<std::string, int>> byKind;
    std::map<std::string, int> byClass;
    // Faulty points are grouped by class and signature. Points without faults only count in the
    // tables.
    std::map<std::pair<std::string, std::string>, std::vector<const Point*>> clusters;
    int faulty = 0;
    for (const Point& p : points) {
        ++byScenario[p.scenario][p.klass];
        ++byKind[p.kind][p.klass];
        ++byClass[p.klass];
        if (!p.faults.empty()) {
            ++faulty;
            clusters[{p.klass, p.signature}].push_back(&p);
        }
    }
    // The column order is the clean classes, then the fault classes by severity.
    std::vector<std::string> classes(std::begin(kCleanClasses), std::end(kCleanClasses));
    classes.insert(classes.end(), std::begin(kFaultClasses), std::end(kFaultClasses));
    char head[96];
    std::snprintf(head, sizeof head, "%-38s %7s %6s", "scenario / kind", "events", "points");
    report << head;
    for (const std::string& c : classes)
        report << " " << c;
    report << "\n";
    for (const Scenario* scenario : s.scenarios) {
        long events = 0;
        // A scenario's events are summed over the chosen kinds that apply to it. `count` is
        // checked first so that `total` stays unchanged.
        for (Kind k : s.kinds)
            events += total.count({scenario, k}) ? total[{scenario, k}] : 0;
        reportRow(report, classes, scenario->name, events, byScenario[scenario]);
    }
    for (Kind k : s.kinds) {
        long events = 0;
        for (const Scenario* scenario : s.scenarios)
            events += total.count({scenario, k}) ? total[{scenario, k}] : 0;
        reportRow(report, classes, std::string("kind ") + kindName(k), events, byKind[k]);
    }
    report << "all: " << points.size() << " points";
    for (const std::string& c : classes)
        if (byClass.count(c))
            report << ", " << byClass[c] << " " << c;
    report << "\n";
    if (!clusters.empty()) {
        report << "\nfaults by place (" << clusters.size() << " distinct, " << faulty << " points):\n";
        std::vector<std::pair<std::pair<std::string, std::string>, std::vector<const Point*>>> sorted(
            clusters.begin(), clusters.end());
        // The map already orders the groups by class name and signature. The stable sort then
        // orders them by severity and keeps that order within a class. Classes outside
        // `kFaultClasses` rank last.
        std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) {
            const auto rank = [](const std::string& c) {
                return std::find(std::begin(kFaultClasses), std::end(kFaultClasses), c) - std::begin(kFaultClasses);
            };
            return rank(a.first.first) < rank(b.first.first);
        });
        for (const auto& [key, list] : sorted) {
            report << "- " << key.first << " x" << list.size() << ": " << key.second << "\n    points:";
            // Each group lists at most 12 points. The refusal's file:line is shown for the first
            // 3, and a point's full fault list is shown when it has more than one fault.
            for (size_t i = 0; i < list.size() && i < 12; ++i) {
                report << " " << pointName(*list[i]);
                if (!list[i]->site.empty() && i < 3)
                    report << "{" << list[i]->site.substr(list[i]->site.find(' ') + 1) << "}";
                if (list[i]->faults.size() > 1) {
                    report << "(";
                    for (size_t f = 0; f < list[i]->faults.size(); ++f)
                        report << (f ? "," : "") << list[i]->faults[f];
                    report << ")";
                }
            }
            if (list.size() > 12)
                report << " ...";
            report << "\n";
        }
    }
    // Leaks are grouped by allocation site alone, across classes, so a leak hidden under a worse
    // fault still shows.
    std::map<std::string, std::vector<const Point*>> leaks;
    for (const Point& p : points)
        if (std::find(p.faults.begin(), p.faults.end(), "leak") != p.faults.end())
            leaks[p.leakWhere.empty() ? std::string("(no frame of the project's code)") : p.leakWhere].push_back(&p);
    if (!leaks.empty()) {
        report << "\nleaks by allocation site (every leaking point, whatever its class):\n";
        for (const auto& [where, list] : leaks) {
            report << "- x" << list.size() << ": " << where << "\n    points:";
            for (size_t i = 0; i < list.size() && i < 12; ++i)
                report << " " << pointName(*list[i]) << "(" << list[i]->klass << ")";
            if (list.size() > 12)
                report << " ...";
            report << "\n";
        }
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - began).count();
    // The seconds are rounded to the nearest whole second.
    report << "sweep: " << points.size() << " points in " << static_cast<int>(seconds + 0.5) << " s\n";
    std::printf("%s", report.str().c_str());
    if (!s.reportFile.empty())
        std::ofstream(s.reportFile) << report.str();

    // Logs of faulty points are kept where asked for; the rest go.
    for (const Point& p : points)
        if (p.faults.empty() || ownLogs)
            fs::remove(p.log, ec);
    for (const Point& r : referenceRuns)
        if (ownLogs || r.faults.empty())
            fs::remove(r.log, ec);
    if (ownLogs)
        fs::remove_all(s.logDir, ec);
    else
        std::printf("sweep: logs of faulty points in %s\n", s.logDir.c_str());
    // Without `--strict`, faults never change the exit code.
    return s.strict && faulty > 0 ? 1 : 0;
}

} // namespace sweep
