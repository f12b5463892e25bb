#pragma once
// The host helper handed to ShowTarsivel: host folders, error texts, data-type
// loading and images, the host mode. Texts and pixel buffers it returns through
// char** or uint8** belong to the caller and are freed with DSDisposePtr.
#include <cstdint>

#include "variable/HostTypes.h"
#include "vq/qel/Export.h"

namespace vq::variable {

class VQ_SHARED ZTHelper : public vq::qel::IRefCounted {
public:
    // addRef and release come first, from IRefCounted.
    // Reads the data type and name of a control file given by an ANSI path; 0 for success.
    virtual int loadControlType(const char* path, ZtVariant** type, HostTextHandle* name) = 0;
    // width * height pixels of depth/8 bytes each, most significant byte first.
    virtual int getTypeImage(ZtVariant* type, int* depth, std::uint8_t** pixels, int* width,
                             int* height) = 0;
    // 0 when the two types are equal.
    virtual int compareTypes(ZtVariant* a, ZtVariant* b) = 0;
    // Fills the path with the folder below which the "dialog" folder lies.
    virtual int getResourceFolder(HostPath path) = 0;
    virtual bool isRuntimeHost() = 0;
    // kind may be null; a fixed-point type answers 15. reserved is always null;
    // name may be null.
    virtual int getTypeInfo(ZtVariant* type, int* kind, void* reserved, char** name) = 0;
    // true when the host has a text for the code.
    virtual bool getErrorText(int code, char** text) = 0;
    // 0 when the help was shown.
    virtual int showHelp(const char* topic, const char* file) = 0;

protected:
    ~ZTHelper() = default;
};

// Reached from a ZTHelper by a dynamic cast.
class VQ_SHARED ZTHelper2 : public ZTHelper {
public:
    // Fills the path with the folder that holds "variable" with the fixed-point program.
    virtual int getDialogFolder(HostPath path) = 0;

protected:
    ~ZTHelper2() = default;
};

} // namespace vq::variable
