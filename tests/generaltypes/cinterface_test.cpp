// The host C-interface reference: table lookup, context and unit.
#include "GeneralTypesSupport.h"

#include "hostlink/CInterfaceReference.h"
#include "vq/qel/zt/ZTErrorException.h"
#include "win/module.h"
#include "ztrt_test.h"

#include <QStringList>

#include <cstring>

// The runtime's own export of the function table; tests compare cInterfaceFunctionTable's results
// against this pointer.
extern "C" void* GetCInterfaceFunctionTable(void);

namespace generaltypes_test {
namespace {

using vq::qel::zt::CInterfaceReference;
using vq::qel::zt::cInterfaceFunctionTable;

// Each test starts from a reset test runtime, a Unit.zv program containing "result=cancel", and an
// empty call log. TearDown clears the host module and checks that no C-interface object is still
// open and that no bad free occurred.
class CInterface : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(temp.isValid());
        ztrtTest_reset();
        program = temp.path() + "/Unit.zv";
        writeFile(program, "result=cancel\n");
        Runtime::clearCInterfaceLog();
    }
    void TearDown() override
    {
        // Clears any host module a test set, so the next test again finds no table in the host
        // executable.
        win::setHostExecutableModule(std::string());
        EXPECT_EQ(Runtime::cinterfaceOpen(), 0);
        EXPECT_EQ(Runtime::badFrees(), 0);
    }
    // One entry per logged call; empty lines are dropped.
    QStringList log() const { return Runtime::cinterfaceLog().split('\n', Qt::SkipEmptyParts); }
    vq::qel::WString path() const { return wideOf(program); }
    static vq::qel::WString wideOf(const QString& text)
    {
        const auto* first = reinterpret_cast<const vq::qel::WChar*>(text.utf16());
        return vq::qel::WString(first, first + text.size());
    }
    // Returns the ZTErrorException code thrown by make, or 0 when nothing is thrown. Any other
    // exception is not caught.
    int failure(const std::function<void()>& make)
    {
        try {
            make();
        } catch (const vq::qel::zt::ZTErrorException& e) {
            return e.getErrorCode();
        }
        return 0;
    }

    QTemporaryDir temp;
    QString program;
};

TEST_F(CInterface, TableComesFromTheRuntimeOrFromTheHostExecutable)
{
    EXPECT_EQ(static_cast<void*>(cInterfaceFunctionTable(true)), GetCInterfaceFunctionTable());
    EXPECT_EQ(cInterfaceFunctionTable(false), nullptr); // the test program exports none
    // Once the runtime library is named as the host module, looking in the host finds the same
    // table.
    win::setHostExecutableModule("libztrt.so");
    EXPECT_EQ(static_cast<void*>(cInterfaceFunctionTable(false)), GetCInterfaceFunctionTable());
}

TEST_F(CInterface, MissingTableFailsWithNothingOpen)
{
    // Without a table, the constructor throws before any call reaches the log.
    EXPECT_NE(failure([&] { CInterfaceReference reference(path(), false); }), 0);
    EXPECT_TRUE(log().isEmpty());
}

TEST_F(CInterface, NewContextTakesTheSecondCallAndEverythingClosesInOrder)
{
    {
        // Construction logs the whole opening sequence shown below, and the temporary text is
        // freed before construction ends.
        CInterfaceReference reference(path(), true);
        EXPECT_NE(reference.getParameters(), nullptr);
        EXPECT_NE(reference.getUnit(), 0u);
        EXPECT_EQ(log(), (QStringList{"openApplication", "makeText", "invoke 0x815", "invoke 0x812",
                                      "openUnit " + program, "freeText", "closeReference"}));
        EXPECT_STREQ(ztrtTest_cinterfaceLastContextName(), "vq.variable.dialog");
        EXPECT_EQ(ztrtTest_cinterfaceLastUnitOptions(), 0x10000u);
        // Clearing here leaves only the calls made when the reference goes out of scope.
        Runtime::clearCInterfaceLog();
    }
    // Leaving scope closes the unit first, then the application reference.
    EXPECT_EQ(log(), (QStringList{"closeUnit", "closeReference"}));
}

TEST_F(CInterface, HostFailuresRaiseTheirCodeAndLeaveNothingOpen)
{
    // code 0: the host reports the failure without a code; withhold: the call
    // succeeds yet hands out nothing (no application reference, no parameter block).
    struct Case {
        const char* function;
        int code;
        bool withhold;
        QStringList calls;
    } cases[] = {
        {"openApplication", 11, false, {"openApplication"}},
        {"openApplication", 0, true, {"openApplication"}},
        {"makeText", 0, false, {"openApplication", "makeText", "closeReference"}},
        {"invoke", 12, false, {"openApplication", "makeText", "invoke 0x815", "freeText", "closeReference"}},
        {"openUnit", 13, false,
         {"openApplication", "makeText", "invoke 0x815", "invoke 0x812", "openUnit " + QString(), "freeText",
          "closeReference", "closeReference"}},
        {"openUnit", 0, true,
         {"openApplication", "makeText", "invoke 0x815", "invoke 0x812", "openUnit " + QString(), "freeText",
          "closeReference", "closeUnit", "closeReference"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.function) + (c.withhold ? " withholding" : ""));
        Runtime::clearCInterfaceLog();
        if (c.withhold)
            ASSERT_EQ(ztrtTest_cinterfaceWithholdNext(c.function), 1);
        else
            Runtime::failNext(c.function, c.code ? c.code : 1);
        const int code = failure([&] { CInterfaceReference reference(path(), true); });
        // Rows with code 0 only require some nonzero code, since no specific one is injected.
        if (c.code) {
            EXPECT_EQ(code, c.code);
        } else {
            EXPECT_NE(code, 0);
        }
        QStringList calls = log();
        // The unit path contains the temporary folder, so it is cut off before comparing.
        for (QString& call : calls)
            if (call.startsWith("openUnit "))
                call = "openUnit ";
        EXPECT_EQ(calls, c.calls);
        // After every case, nothing from the failed construction is still open.
        EXPECT_EQ(Runtime::cinterfaceOpen(), 0);
    }
}

// What the test's stand-in for the program's window saw of its unit.
struct ProgramWindow {
    unsigned char* block = nullptr;
    int runs = 0;
    bool answeredBeforeItClosed = false;
    bool closeUnit = false;
    CInterfaceReference* reference = nullptr;

    // Installed as the run hook. It counts runs and reads the pointer stored at offset 0x30 of the
    // parameter block to record whether a result was already set. If asked, it closes the unit
    // through the table while the run is still in progress.
    static void run(void* context)
    {
        auto* window = static_cast<ProgramWindow*>(context);
        ++window->runs;
        ZtVariant** result = nullptr;
        // memcpy reads the pointer without assuming that the offset is aligned for a pointer type.
        std::memcpy(&result, window->block + 0x30, sizeof result);
        window->answeredBeforeItClosed = *result != nullptr;
        if (window->closeUnit) {
            std::uint32_t unit = window->reference->getUnit();
            window->reference->getTable()->closeUnit()(&unit);
        }
    }
};

TEST_F(CInterface, ProgramWindowRunsBeforeTheProgramAnswersAndOnlyWhenItRuns)
{
    writeFile(program, "result=accept\n");
    ProgramWindow window;
    {
        CInterfaceReference reference(path(), true);
        window.block = reference.getParameters();
        ztrtTest_setRunUnitHook(&ProgramWindow::run, &window);
        // The run succeeds, the hook ran once before any result was set, and a result exists only
        // after runUnit returns.
        EXPECT_EQ(reference.getTable()->runUnit()(reference.getUnit(), 0, 0, 0), 0);
        EXPECT_EQ(window.runs, 1);
        EXPECT_FALSE(window.answeredBeforeItClosed);
        ZtVariant** result = nullptr;
        std::memcpy(&result, window.block + 0x30, sizeof result);
        EXPECT_NE(*result, nullptr);
    }
    // A program that fails to start shows no window; a reset forgets the window.
    const struct {
        const char* program;
        bool reset;
        int answer;
    } runs[] = {{"run=5\n", false, 5}, {"result=accept\n", true, 0}};
    for (const auto& run : runs) {
        if (run.reset)
            ztrtTest_reset();
        writeFile(program, run.program);
        CInterfaceReference reference(path(), true);
        EXPECT_EQ(reference.getTable()->runUnit()(reference.getUnit(), 0, 0, 0), run.answer);
    }
    EXPECT_EQ(window.runs, 1);
}

TEST_F(CInterface, UnitClosedWhileItsProgramRunsAnswersNothing)
{
    ProgramWindow window;
    window.closeUnit = true;
    {
        CInterfaceReference reference(path(), true);
        window.block = reference.getParameters();
        window.reference = &reference;
        ztrtTest_setRunUnitHook(&ProgramWindow::run, &window);
        // Closing the unit from inside its own run makes runUnit return ZTRT_ERR_ARGUMENT.
        EXPECT_EQ(reference.getTable()->runUnit()(reference.getUnit(), 0, 0, 0), ZTRT_ERR_ARGUMENT);
        EXPECT_EQ(window.runs, 1);
    }
    // The reference closed the unit a second time.
    EXPECT_EQ(Runtime::badFrees(), 1);
    // Resets the test runtime before TearDown runs its checks.
    ztrtTest_reset();
}

TEST_F(CInterface, UnitThatCannotBeOpenedIsAFailure)
{
    program = temp.path() + "/missing.zv";
    // A missing unit file makes the constructor throw with code 7.
    EXPECT_EQ(failure([&] { CInterfaceReference reference(path(), true); }), 7);
}

} // namespace
} // namespace generaltypes_test
