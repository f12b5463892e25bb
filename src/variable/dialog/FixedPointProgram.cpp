/*
 * Finds the host program ConfigureFXP.zv, runs it through the host's C interface with a copy of
 * the starting type and one configuration flag written into its parameter block, and reads back
 * either an error record or the type the user accepted. The path is built in a guarded host path
 * that lives for the whole run. The owner-window setting points at the dialog's window during the
 * call and is put back by a scoped object on every way out. The call runs inside a prompt loop
 * scope, so a dialog run that ends meanwhile yields an empty result.
 */
#include "variable/dialog/FixedPointProgram.h"

#include "hostlink/CInterfaceReference.h"
#include "hostlink/HostFunctions.h"
#include "variable/Configuration.h"
#include "variable/ZTHelper.h"
#include "variable/dialog/Prompt.h"
#include "vq/qel/exception/Exception.h"
#include "vq/qel/zt/HostText.h"
#include "vq/qel/zt/ZTErrorException.h"

#include <QWidget>

#include <cstdint>
#include <cstring>
#include <string>

namespace vq {
namespace variable {
namespace dialog {

namespace host = vq::qel::zt::host;
using vq::qel::int32;

namespace {

// Not a host code: the host handed out no path to fill.
constexpr int32 kNoHostPath = 2;

// The host's error; a path it could not extend would run another program.
int32 appendName(HostPath path, const char* name)
{
    // The host takes a length-prefixed name: one byte holding the length, then the bytes, so
    // "types" goes in as 5 followed by the five letters.
    std::basic_string<std::uint8_t> text;
    text.push_back(std::uint8_t(std::strlen(name)));
    text.append(reinterpret_cast<const std::uint8_t*>(name), std::strlen(name));
    return host::FAppendName(path, text.c_str());
}

// Copies byte by byte, so an offset that is not aligned for T can still be read.
template <class T>
T readAt(const unsigned char* block, std::size_t offset)
{
    T value;
    std::memcpy(&value, block + offset, sizeof value);
    return value;
}

void writeWord(unsigned char* block, std::size_t offset, std::int32_t value)
{
    std::memcpy(block + offset, &value, sizeof value);
}

// Puts the owner-window setting back whatever the run did.
class OwnerWindowRestore {
public:
    // Made only after the new owner is set, so its destructor also restores on the early return
    // and on every exception below.
    OwnerWindowRestore(vq::qel::zt::CInterfaceFunctionTable* hostTable, std::uint32_t savedValue)
        : table(hostTable), saved(savedValue)
    {
    }
    ~OwnerWindowRestore() { table->setSetting()(0, vq::qel::zt::ownerWindowSetting, &saved, 0); }

private:
    vq::qel::zt::CInterfaceFunctionTable* table;
    std::uint32_t saved;
};

} // namespace

// Keeps both pointers without taking ownership; the class declares no destructor.
FixedPointProgram::FixedPointProgram(ZTHelper* hostHelper, QWidget* ownerWindow)
    : helper(hostHelper)
    , owner(ownerWindow)
{
}

FixedPointProgram::Result FixedPointProgram::run(ZtVariant* selected, Configuration* configuration)
{
    Result result;
    int32& code = result.code;
    // The guard holds the empty path the host hands out for the whole run.
    vq::qel::zt::HostPathGuard guard(host::FEmptyPath(nullptr));
    HostPath& path = guard.get();
    // No helper, or no path from the host: nothing can be located.
    if (!helper || !path) {
        code = kNoHostPath;
    } else if (auto* helper2 = dynamic_cast<ZTHelper2*>(helper)) {
        code = helper2->getDialogFolder(path);
        if (code == 0)
            code = appendName(path, "variable");
    } else {
        code = helper->getResourceFolder(path);
        for (const char* name : {"dialog", "variable", "types"})
            if (code == 0)
                code = appendName(path, name);
    }

    // No program opens once the run has ended.
    if (code == 0 && !prompt::loopsAllowed())
        return result;
    if (code == 0)
        code = appendName(path, "ConfigureFXP.zv");
    if (code == 0) {
        try {
            const bool runtimeHost = helper->isRuntimeHost();
            vq::qel::zt::CInterfaceReference reference(vq::qel::zt::pathToWText(&path, 1), runtimeHost);
            // The table of a runtime host comes first; the reference's own table is used only when
            // none is found.
            vq::qel::zt::CInterfaceFunctionTable* table = vq::qel::zt::cInterfaceFunctionTable(runtimeHost);
            if (!table)
                table = reference.getTable();

            std::uint32_t savedOwner = 0;
            table->getSetting()(0, vq::qel::zt::ownerWindowSetting, &savedOwner, 0);
            QWidget* window = owner ? owner->window() : nullptr;
            // The setting holds 32 bits, so only the low half of the window id is passed; with no
            // owner window, 0.
            std::uint32_t ownerId = window ? std::uint32_t(window->winId() & 0xFFFFFFFFu) : 0;
            table->setSetting()(0, vq::qel::zt::ownerWindowSetting, &ownerId, 0);
            OwnerWindowRestore restore(table, savedOwner);

            unsigned char* block = reference.getParameters();

            // The program works on a copy. If the block has no slot for it, the copy is destroyed
            // here.
            ZtVariant* input = nullptr;
            if (selected)
                host::ZtVariantCopy(selected, &input);
            writeWord(block, 0xB8, 0);
            if (auto* slot = readAt<ZtVariant**>(block, 0xB0))
                *slot = input;
            else if (input)
                host::ZtVariantDestroy(input);

            // The flag goes in inverted: a set flag writes 0 and an unset or missing one writes 1.
            bool keyValueFlag = false;
            if (configuration)
                configuration->getFlag(vq::qel::String("Industrial:KVD"), &keyValueFlag);
            writeWord(block, 0xA8, 0);
            if (auto* flagSlot = readAt<std::uint8_t*>(block, 0xA0))
                *flagSlot = keyValueFlag ? 0 : 1;

            {
                // The program's window runs its loop inside the call: the
                // dialog waits for it as for a box of its own.
                prompt::LoopScope wait;
                code = table->runUnit()(reference.getUnit(), 0, 0, 0);
                // A run ended meanwhile takes nothing the program answers.
                if (wait.ended())
                    return Result{};
            }
            // A successful call still reads the error record first. A nonzero first byte means
            // failure, and its code is taken from bytes 4 to 7. Otherwise a byte of 1 at the
            // accepted pointer means the user accepted, and the type in the result slot is copied
            // out.
            if (code == 0) {
                const auto* record = readAt<const unsigned char*>(block, 0x00);
                unsigned char error[16] = {};
                if (record)
                    std::memcpy(error, record, sizeof error);
                if (record && error[0] != 0) {
                    std::memcpy(&code, error + 4, sizeof code);
                } else {
                    const auto* accepted = readAt<const std::uint8_t*>(block, 0x20);
                    if (accepted && *accepted == 1) {
                        if (auto* resultSlot = readAt<ZtVariant**>(block, 0x30)) {
                            // A failed copy leaves no type with code 0, which the caller sees as a
                            // cancel.
                            if (host::ZtVariantCopy(*resultSlot, &result.accepted) != 0)
                                result.accepted = nullptr;
                        }
                    }
                }
            }
        } catch (const vq::qel::zt::ZTErrorException& e) {
            code = e.getErrorCode();
        } catch (const vq::qel::exception::Exception& e) {
            // A library exception that carries no code still counts as a failure: code 0 would
            // read as accept or cancel.
            code = e.getErrorCode() ? e.getErrorCode() : kNoHostPath;
        } catch (...) {
            code = kNoHostPath;
        }
    }
    return result;
}

} // namespace dialog
} // namespace variable
} // namespace vq
