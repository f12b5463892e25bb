/*
 * Builds, once, the fixed table of named scenarios the sweep runs, and answers questions about
 * each scenario. makeScenarios appends the entries in order, with "edit" first. Many entries reuse
 * one Scenario: its fields are changed between add calls, so each later entry keeps whatever the
 * earlier ones set and it does not reset. scenarios() keeps the table in a function-local static,
 * and findScenario returns pointers into it. commits, changesDataType and appliesTo derive their
 * answers from a scenario's steps, program, controlFile, teardownAt and kinds.
 */
#include "Scenario.h"

#include <algorithm>

namespace sweep {

// Passed as the configuration id of the fixed-point scenarios in place of the constructor's
// default "main".
const char kFixedPointConfiguration[] = "sweepFixedPoint";
// The sample's fixed-point variable: its Scaling feature rejects the type.
const char kFeatureCheckConfiguration[] = "fixedPoint";
const char kProgramErrorText[] = "Das Programm hat den Festkommatyp nicht übernommen (Größe).";

namespace {

// What every scenario that commits does besides its own steps.
constexpr Step kRename = Step::Rename;
constexpr Step kSelect = Step::SelectPage;
constexpr Step kSwitchOff = Step::SwitchOff;
constexpr Step kOk = Step::Ok;

// The program's answers are newline-separated key=value lines. The accepting answer also carries
// the type the program hands back.
const char kProgramAccepts[] = "result=accept\nsigned=1\nwordLength=24\nintegerWordLength=10\n";
const char kProgramCancels[] = "result=cancel\n";
// The error code in both texts is kProgramError.
const char kProgramFails[] = "result=error\nerror=0x8BBB0210\n";
const char kProgramDoesNotRun[] = "run=0x8BBB0210\n";
const int kHelpFails = 2; // any answer but 0 is a failure

std::vector<Scenario> makeScenarios()
{
    std::vector<Scenario> all;
    // add takes its Scenario by value, so add(s) stores a copy, and s can still be changed and
    // added again.
    auto add = [&all](Scenario s) { all.push_back(std::move(s)); };

    add({"edit", "rename, switch the Logging page off, OK", {kRename, kSelect, kSwitchOff, kOk}});

    // Help, by button and by key, shown or refused by the host.
    for (const bool key : {false, true}) {
        for (const bool fails : {false, true}) {
            // The two loops give four entries: help-button, help-button-fails, help-key and
            // help-key-fails. A failing entry's name is overwritten and its helpResult is set to
            // kHelpFails.
            Scenario s{key ? "help-key" : "help-button", "", {key ? Step::HelpKey : Step::HelpButton, kRename, kSelect,
                                                              kSwitchOff, kOk}};
            if (fails) {
                s.name = key ? "help-key-fails" : "help-button-fails";
                s.helpResult = kHelpFails;
            }
            s.description = key ? (fails ? "F1, the host's help fails, then the edit and OK"
                                         : "F1, the host shows help, then the edit and OK")
                                : (fails ? "Help, the host's help fails, then the edit and OK"
                                         : "Help, the host shows help, then the edit and OK");
            add(s);
        }
    }
    {
        // This entry has no Ok step and tears down at HelpBox, so commits() is false.
        Scenario s{"help-fails-teardown", "rename, Help fails; DestroyTarsivel while its box is open",
                   {kRename, Step::HelpButton}};
        s.helpResult = kHelpFails;
        s.teardownAt = Window::HelpBox;
        add(s);
    }
    {
        // teardownAt stays None, yet there is no Ok step, so commits() is still false.
        Scenario s{"help-key-cancel-teardown",
                   "F1 released and Cancel pressed at once, the host's help fails, DestroyTarsivel as soon as "
                   "ShowTarsivel returns",
                   {Step::HelpKeyAndCancel}};
        s.helpResult = kHelpFails;
        add(s);
    }

    // The fixed-point program, on a fixed-point variable.
    const std::vector<Step> fixedPointSteps = {kRename, Step::ConfigureFixedPoint, kSelect, kSwitchOff, kOk};
    {
        Scenario s{"fixed-point", "the program accepts a new type, then the edit and OK", fixedPointSteps,
                   kFixedPointConfiguration};
        s.program = kProgramAccepts;
        add(s);
        // The next entries keep fixedPointSteps and kFixedPointConfiguration; only name,
        // description and program change.
        s.name = "fixed-point-cancel";
        s.description = "the user cancels the program, then the edit and OK";
        s.program = kProgramCancels;
        add(s);
        s.name = "fixed-point-error";
        s.description = "the program reports an error, then the edit and OK";
        s.program = kProgramFails;
        add(s);
        s.name = "fixed-point-run-fails";
        s.description = "the program does not run, then the edit and OK";
        s.program = kProgramDoesNotRun;
        add(s);
        // Only this entry sets armAtProgramAnswer and kinds, so its appliesTo answers true for
        // Kind::Conversion alone.
        s.name = "fixed-point-error-text";
        s.description = "the program reports an error; the failure is armed when it answers (the error text's "
                        "conversion among the points)";
        s.program = kProgramFails;
        s.armAtProgramAnswer = true;
        s.kinds = {Kind::Conversion};
        add(s);
    }
    const std::vector<Step> intoProgram = {kRename, Step::ConfigureFixedPoint};
    {
        Scenario s{"fixed-point-teardown", "rename; DestroyTarsivel from a timer while the program's window runs",
                   intoProgram, kFixedPointConfiguration};
        s.program = kProgramAccepts;
        // The teardown entries use intoProgram, which has no Ok, so none of them commits.
        s.teardownAt = Window::ProgramWindow;
        s.teardownBy = TeardownBy::Timer;
        add(s);
        s.name = "fixed-point-teardown-hook";
        s.description = "rename; the program calls DestroyTarsivel before it answers";
        s.teardownBy = TeardownBy::Hook;
        add(s);
        // teardownBy must go back to Answer here, or the value Hook from the previous entry would
        // carry over.
        s.name = "fixed-point-error-teardown";
        s.description = "rename; the program reports an error, DestroyTarsivel while its box is open";
        s.program = kProgramFails;
        s.teardownAt = Window::ProgramBox;
        s.teardownBy = TeardownBy::Answer;
        add(s);
    }

    // The data-type list's custom-control row.
    {
        const std::vector<Step> steps = {kRename, Step::ChooseCustomControl, kSelect, kSwitchOff, kOk};
        Scenario s{"custom-control", "a control file of the resources chosen, then the edit and OK", steps};
        s.controlFile = "dialog/variable/types/numeric/int32.ctl";
        add(s);
        s.name = "custom-control-cancel";
        s.description = "the file dialog cancelled, then the edit and OK";
        // A null controlFile makes changesDataType() false for this entry and for the teardown
        // entry that inherits it.
        s.controlFile = nullptr;
        add(s);
        s.name = "custom-control-teardown";
        s.description = "rename; DestroyTarsivel while the file dialog is open";
        s.steps = {kRename, Step::ChooseCustomControl};
        s.teardownAt = Window::FileDialog;
        add(s);
    }

    // The feature check before the pages.
    {
        Scenario s{"feature-check", "features removed in the feature check, then the edit and OK",
                   {kRename, kSelect, kSwitchOff, kOk}, kFeatureCheckConfiguration};
        add(s);
        s.name = "feature-check-cancel";
        s.description = "the feature check cancelled";
        // With no steps the dialog is only opened and the feature check cancelled, so commits() is
        // false.
        s.steps = {};
        s.acceptFeatureCheck = false;
        add(s);
        s.name = "feature-check-teardown";
        s.description = "DestroyTarsivel while the feature check is open";
        // acceptFeatureCheck is restored to true, but steps stays empty as the cancel entry left
        // it.
        s.acceptFeatureCheck = true;
        s.teardownAt = Window::FeatureCheck;
        add(s);
    }
    return all;
}

} // namespace

bool Scenario::commits() const
{
    // Both conditions are needed: fixed-point-teardown never reaches Ok, while a scenario that
    // reaches Ok is ruled out anyway if it tears down first.
    return std::find(steps.begin(), steps.end(), Step::Ok) != steps.end() && teardownAt == Window::None;
}

bool Scenario::changesDataType() const
{
    // Only a non-null answer counts. fixed-point-cancel still returns true because its cancelling
    // program text is non-null, whereas custom-control-cancel returns false.
    for (Step s : steps)
        if ((s == Step::ConfigureFixedPoint && program) || (s == Step::ChooseCustomControl && controlFile))
            return true;
    return false;
}

bool Scenario::appliesTo(Kind kind) const
{
    // An empty kinds vector, the default for every entry but fixed-point-error-text, matches any
    // kind.
    return kinds.empty() || std::find(kinds.begin(), kinds.end(), kind) != kinds.end();
}

const std::vector<Scenario>& scenarios()
{
    // The function-local static is built on the first call only; later calls return the same
    // vector.
    static const std::vector<Scenario> all = makeScenarios();
    return all;
}

const Scenario* findScenario(const std::string& name)
{
    // A linear search that returns the first match. The pointer stays valid because the static
    // vector is never changed after it is built.
    for (const Scenario& s : scenarios())
        if (name == s.name)
            return &s;
    return nullptr;
}

} // namespace sweep
