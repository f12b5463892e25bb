// A plug-in library for the framework's tests. What GetInterface makes depends
// on the name it is asked for:
//   "Null"     nothing (null)
//   "Kept"     one object on which the library keeps a reference of its own
//   "Throw"    throws std::runtime_error
//   "FailNextN" a new object, and the Nth task allocation after it is refused
//   any other  a new object whose count is 0
// Everything it does is recorded in the probe, tagged with TSV_PLUGIN_TAG.
// Built with TSV_PLUGIN_NO_EXPORT it lacks GetInterface altogether.
#include <stdexcept>
#include <string>

#include "Probe.h"
#include "vq/qel/RefCounted.h"
#include "vq/qel/RefPointer.h"
#include "vq/qel/WChar.h"
#include "win/memory.h"

namespace {

const std::string tag = TSV_PLUGIN_TAG;

[[maybe_unused]] std::string narrow(const vq::qel::WChar* text)
{
    std::string result;
    for (; text && *text; ++text)
        result += *text < 0x80 ? static_cast<char>(*text) : '?';
    return result;
}

class Object : public vq::qel::RefCountedImplementation<tsvprobe::ProbeObject> {
public:
    explicit Object(std::string name) : name_(std::move(name)) { tsvprobe::record("make:" + tag + ":" + name_); }
    ~Object() override { tsvprobe::record("delete:" + tag + ":" + name_); }
    std::string name() const override { return name_; }
    int references() const override { return count.value(); }

private:
    std::string name_;
};

// Loading and unloading show in the probe, so tests can order them against
// the objects' deletion.
struct Lifetime {
    Lifetime() { tsvprobe::record("load:" + tag); }
    ~Lifetime()
    {
        kept.reset();
        tsvprobe::record("unload:" + tag);
    }
    vq::qel::RefPointer<tsvprobe::ProbeObject> kept;
} lifetime;

} // namespace

#ifndef TSV_PLUGIN_NO_EXPORT
extern "C" __attribute__((visibility("default"))) vq::qel::IRefCounted* GetInterface(const vq::qel::WChar* name)
{
    const std::string text = narrow(name);
    tsvprobe::record("call:" + tag + ":" + text);
    if (text == "Null")
        return nullptr;
    if (text == "Kept") {
        if (!lifetime.kept)
            lifetime.kept = new Object(text);
        return lifetime.kept.get();
    }
    if (text == "Throw")
        throw std::runtime_error("plug-in failure");
    auto* object = new Object(text);
    if (text.rfind("FailNext", 0) == 0)
        win::taskMemFailNth(static_cast<unsigned>(std::stoul(text.substr(8))));
    return object;
}
#else
extern "C" __attribute__((visibility("default"))) int NotGetInterface()
{
    return 0;
}
#endif
