// The benchmark's plug-in library: one small page per plug-in folder. Each
// folder holds its own copy of the library and names its page by the class
// its descriptor asks for.
#include <QCheckBox>
#include <QString>
#include <QVBoxLayout>

#include <dlfcn.h>

#include <string>

#include "variable/dialog/PageContainer.h"
#include "variable/dialog/QtPage.h"
#include "vq/qel/DLLVector.h"
#include "vq/qel/RefCounted.h"
#include "vq/qel/WChar.h"
#include "vq/qel/WString.h"

namespace {

using vq::qel::DLLVector;
using vq::qel::WString;

class BenchPage : public vq::qel::RefCountedImplementation<vq::variable::dialog::QtPage> {
public:
    explicit BenchPage(const WString& name) : name_(name) {}

    const WString& name() const override { return name_; }
    const DLLVector<WString>& requiredFeatures() const override { return none_; }
    const DLLVector<WString>& pageFeatures() const override { return none_; }
    void load(vq::variable::Configuration*) override {}
    void save(vq::variable::Configuration*, bool) override {}
    bool hasHelp() const override { return false; }
    bool showHelp() override { return false; }
    bool enabledWhenReadOnly() const override { return true; }

    void attach(vq::variable::dialog::PageContainer* container) override
    {
        auto* layout = new QVBoxLayout(container);
        layout->addWidget(new QCheckBox(QString::fromUtf16(name_.data(), name_.length()), container));
        layout->addStretch(1);
    }

protected:
    ~BenchPage() override = default;

private:
    WString name_;
    DLLVector<WString> none_;
};

} // namespace

extern "C" __attribute__((visibility("default"))) vq::qel::IRefCounted* GetInterface(const vq::qel::WChar* name)
{
    // The benchmark times discovery up to the last plug-in's call.
    using Mark = void (*)();
    static const auto mark = reinterpret_cast<Mark>(dlsym(RTLD_DEFAULT, "tarsivel_bench_interface_asked"));
    if (mark)
        mark();
    const std::u16string wanted = name ? std::u16string(name) : std::u16string();
    if (wanted.rfind(u"BenchPage", 0) != 0)
        return nullptr;
    // Count 0: the framework takes the first reference.
    vq::variable::dialog::Page* page = new BenchPage(WString(wanted.c_str()));
    return page;
}
