// The sample plug-in library's entry point.
#include <cstring>

#include "LoggingPage.h"
#include "vq/qel/WChar.h"

extern "C" __attribute__((visibility("default"))) vq::qel::IRefCounted* GetInterface(const vq::qel::WChar* name)
{
    const std::u16string wanted = name ? std::u16string(name) : std::u16string();
    if (wanted == u"LoggingPage") {
        // Count 0: the framework takes the first reference. The pointer is
        // the object's Page interface, as the dialog expects.
        vq::variable::dialog::Page* page = new sample::LoggingPage;
        return page;
    }
    return nullptr;
}
