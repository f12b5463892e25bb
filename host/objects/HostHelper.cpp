/*
 * Answers the variable library's host-helper calls. Control files and type images are passed to
 * the control-file code, and type comparison and naming go to the runtime. Folders, runtime mode,
 * error texts and help results come from values the host or a test sets beforehand. Every call
 * first bumps its counter through count, which calls reads back, and the object deletes itself
 * when release drops the last reference.
 */
#include "objects/HostHelper.h"

#include "objects/ControlFiles.h"
#include "objects/HostState.h"
#include "objects/Runtime.h"
#include "objects/Text.h"

namespace tsvhost {

namespace {
const char kKind[] = "ZTHelper";

// The host's own texts for the codes the library and the stand-in use.
const struct {
    unsigned code;
    const char* text;
} kTexts[] = {
    {0x8BBB0023u, "The variable name is empty."},
    {0x8BBB0037u, "The variable name contains characters that are not allowed."},
    {0x8BBB0038u, "The variable name is longer than 255 characters."},
    {0x8BBB002Eu, "The data type is not supported by the variable."},
    {0x8BBB0101u, "An argument of the configuration operation is invalid."},
};
} // namespace

HostHelper* HostHelper::make()
{
    auto* helper = new HostHelper();
    // make adds the caller's reference, so the caller's matching release deletes the helper.
    helper->addRef();
    return helper;
}

HostHelper::HostHelper() : refs_(kKind)
{
    for (const auto& entry : kTexts)
        errorTexts_[static_cast<int>(entry.code)] = QLatin1String(entry.text);
    Census::made(kKind);
}

HostHelper::~HostHelper() { Census::destroyed(kKind); }

void HostHelper::addRef() { refs_.increment(); }

void HostHelper::release()
{
    if (refs_.decrement() == 0)
        delete this;
}

int HostHelper::calls(const QString& operation) const
{
    auto it = calls_.find(operation.toStdString());
    // An operation that was never called reads as 0.
    return it == calls_.end() ? 0 : it->second;
}

int HostHelper::loadControlType(const char* path, ZtVariant** type, HostTextHandle* name)
{
    count("loadControlType");
    return loadControlFile(path, type, name);
}

int HostHelper::getTypeImage(ZtVariant* type, int* depth, std::uint8_t** pixels, int* width, int* height)
{
    count("getTypeImage");
    // The pointer is cleared first, so a failing call leaves no stale pointer behind.
    if (pixels)
        *pixels = nullptr;
    return controlTypeImage(type, depth, pixels, width, height);
}

int HostHelper::compareTypes(ZtVariant* a, ZtVariant* b)
{
    count("compareTypes");
    // Two nulls compare equal (0), while one null against a type compares unequal (1).
    if (!a || !b)
        return a == b ? 0 : 1;
    return ZtVariantCompare(a, b);
}

int HostHelper::getResourceFolder(HostPath path)
{
    count("getResourceFolder");
    if (resourceFolder_.isEmpty())
        return ZTRT_ERR_NOT_FOUND;
    return fillPath(path, resourceFolder_);
}

bool HostHelper::isRuntimeHost()
{
    count("isRuntimeHost");
    return runtimeHost_;
}

int HostHelper::getTypeInfo(ZtVariant* type, int* kind, void* reserved, char** name)
{
    count("getTypeInfo");
    if (name)
        *name = nullptr;
    // A null type fails only after *name, if given, has been cleared, so the caller never reads an
    // old pointer.
    if (!type)
        return ZTRT_ERR_ARGUMENT;
    if (kind)
        *kind = isFixedPoint(type) ? kFixedPointKind : ZtVariantGetKind(type);
    if (name) {
        // A stored ASCII name, or the fixed name of a plain kind, is already
        // the text to hand out.
        const char* stored = ZtVariantGetName(type);
        // The plain name is looked up only when no name is stored. A stored ASCII name is copied
        // as it is, and an unnamed type of a plain kind gets that kind's fixed name. A stored
        // non-ASCII name leaves plain null, so it goes through variantName as host text.
        const char* plain = stored && *stored ? nullptr : ZtrtPlainTypeName(ZtVariantGetKind(type));
        if (stored && *stored && isAscii(stored))
            *name = ZtrtNewTextPtr(stored);
        else if (plain)
            *name = ZtrtNewTextPtr(plain);
        else
            *name = newHostText(variantName(type));
    }
    return 0;
}

bool HostHelper::getErrorText(int code, char** text)
{
    count("getErrorText");
    if (!text)
        return false;
    *text = nullptr;
    auto it = errorTexts_.find(code);
    // An unknown code answers false and leaves *text null.
    if (it == errorTexts_.end())
        return false;
    *text = newHostText(it->second);
    return true;
}

int HostHelper::showHelp(const char* topic, const char* file)
{
    count("showHelp");
    // A null topic or file is recorded as a null QString, which stays distinct from an empty one.
    helpRequests_.append(qMakePair(topic ? fromNarrow(topic) : QString(), file ? fromNarrow(file) : QString()));
    return helpResult_;
}

int HostHelper::getDialogFolder(HostPath path)
{
    count("getDialogFolder");
    if (dialogFolder_.isEmpty())
        return ZTRT_ERR_NOT_FOUND;
    return fillPath(path, dialogFolder_);
}

} // namespace tsvhost
