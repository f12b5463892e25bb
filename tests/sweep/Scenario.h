#pragma once
// What a point does with the dialog: the user's steps on the main dialog, the
// host's answers (its help, its fixed-point program, the file chosen), how
// every window that opens over the dialog is answered, and whether the host
// tears the library down from inside one of them.
#include "Sweep.h"

#include <string>
#include <utility>
#include <vector>

namespace sweep {

enum class Step {
    Rename,            // types a new name into the name box
    SelectPage,        // shows the Logging page
    SwitchOff,         // clears the Logging page's switch
    Ok,                // presses OK (Cancel after refused OKs)
    HelpButton,        // presses Help
    HelpKey,           // presses and releases F1
    HelpKeyAndCancel,  // F1 released and Cancel pressed in one go
    ConfigureFixedPoint, // presses "Configure Fixed Point..."
    ChooseCustomControl, // chooses the data-type list's custom-control row
};

// A window that opens over the dialog, by what opens it.
enum class Window {
    None,
    HelpBox,        // "Could not display help for page."
    FeatureCheck,   // the feature-check dialog
    FileDialog,     // the custom-control file dialog
    ProgramWindow,  // the fixed-point program's window (played by the sweep)
    ProgramBox,     // the box that tells the program's error
};

// Who calls DestroyTarsivel while the window `teardownAt` is open.
enum class TeardownBy {
    Answer, // the driver, instead of answering the window
    Timer,  // a timer of the program's window
    Hook,   // the program itself, without running a loop
};

struct Scenario {
    Scenario(const char* scenarioName, const char* text, std::vector<Step> userSteps,
             const char* configurationId = "main")
        : name(scenarioName), description(text), steps(std::move(userSteps)), configuration(configurationId)
    {
    }

    const char* name;
    const char* description;
    std::vector<Step> steps;
    // The configuration of the sweep's model the dialog edits.
    const char* configuration;
    // What the host's showHelp answers.
    int helpResult = 0;
    // The fixed-point program's text, when the scenario runs it.
    const char* program = nullptr;
    // The file that answers the custom-control file dialog (below the
    // resource folder); null cancels it.
    const char* controlFile = nullptr;
    // The feature-check dialog is accepted (features removed) or cancelled.
    bool acceptFeatureCheck = true;
    Window teardownAt = Window::None;
    TeardownBy teardownBy = TeardownBy::Answer;
    // The failure is armed when the program answers instead of at the start,
    // and only these kinds apply (empty: every kind).
    bool armAtProgramAnswer = false;
    std::vector<Kind> kinds;

    // The user's settings reach the source (OK) or nothing does.
    bool commits() const;
    // The data type may change (to the reference run's type).
    bool changesDataType() const;
    bool appliesTo(Kind kind) const;
};

// Every scenario, "edit" first.
const std::vector<Scenario>& scenarios();
// Null when `name` is no scenario's name.
const Scenario* findScenario(const std::string& name);

// The fixed-point configuration and the error texts the scenarios add to the
// host's model.
extern const char kFixedPointConfiguration[];
extern const char kFeatureCheckConfiguration[];
// The error the failing program reports; its host text is not ASCII, so that
// it passes through a code-page conversion.
constexpr int kProgramError = static_cast<int>(0x8BBB0210u);
extern const char kProgramErrorText[];

} // namespace sweep
