// The sample plug-in library's entry point.
#include <string>

#include "LoggingPage.h"
#include "variable/dialog/GetInterface.h"

extern "C" vq::qel::IRefCounted* GetInterface(const vq::qel::WChar* name)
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
