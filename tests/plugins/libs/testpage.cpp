// A page plug-in for the framework's tests: GetInterface makes a page with
// count 0 for any name but "Null". Making, attaching and deleting pages, and
// loading and unloading the library, are recorded in the probe.
#include <QLabel>
#include <QVBoxLayout>
#include <string>

#include "Probe.h"
#include "variable/dialog/PageContainer.h"
#include "variable/dialog/QtPage.h"
#include "vq/qel/RefCounted.h"
#include "vq/qel/WString.h"

namespace {

// Keeps each UTF-16 unit below 0x80 and writes ? for any other; null gives an empty string.
std::string narrow(const vq::qel::WChar* text)
{
    std::string result;
    for (; text && *text; ++text)
        result += *text < 0x80 ? static_cast<char>(*text) : '?';
    return result;
}

class TestPage : public vq::qel::RefCountedImplementation<vq::variable::dialog::QtPage> {
public:
    // The narrowed name tags each event, so a page asked for as A records make:page:A here and
    // delete:page:A when destroyed.
    explicit TestPage(const vq::qel::WChar* name) : name_(name), tag_(narrow(name))
    {
        tsvprobe::record("make:page:" + tag_);
    }
    ~TestPage() override { tsvprobe::record("delete:page:" + tag_); }

    const vq::qel::WString& name() const override { return name_; }
    const vq::qel::DLLVector<vq::qel::WString>& requiredFeatures() const override { return none_; }
    const vq::qel::DLLVector<vq::qel::WString>& pageFeatures() const override { return none_; }
    void load(vq::variable::Configuration*) override { tsvprobe::record("load:page:" + tag_); }
    void save(vq::variable::Configuration*, bool) override { tsvprobe::record("save:page:" + tag_); }
    bool hasHelp() const override { return false; }
    bool showHelp() override { return false; }
    bool enabledWhenReadOnly() const override { return true; }
    void attach(vq::variable::dialog::PageContainer* container) override
    {
        tsvprobe::record("attach:page:" + tag_);
        // The layout and label are parented to the container, so Qt deletes them with it.
        auto* layout = new QVBoxLayout(container);
        layout->addWidget(new QLabel(QString::fromStdString(tag_), container));
    }

private:
    vq::qel::WString name_;
    std::string tag_;
    vq::qel::DLLVector<vq::qel::WString> none_;
};

// A global whose construction and destruction record load:page and unload:page as the library is
// loaded and unloaded.
struct Lifetime {
    Lifetime() { tsvprobe::record("load:page"); }
    ~Lifetime() { tsvprobe::record("unload:page"); }
} lifetime;

} // namespace

// Records the call before deciding, so a Null request still shows in the probe; any other name
// gets a new page, returned through its Page base.
extern "C" __attribute__((visibility("default"))) vq::qel::IRefCounted* GetInterface(const vq::qel::WChar* name)
{
    tsvprobe::record("call:page:" + narrow(name));
    if (narrow(name) == "Null")
        return nullptr;
    vq::variable::dialog::Page* page = new TestPage(name);
    return page;
}
