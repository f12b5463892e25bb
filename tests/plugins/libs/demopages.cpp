// Pages that a plug-in author could write, for the demo host's tests. Built
// like any plug-in, against Tarsivel::plugin:
// - "Casts" finds its container with qobject_cast and dynamic_cast and its
//   dialog through it, makes a container of its own, and on OK appends
//   "+casts-<tag>" to the variable's name when every cast found what it should;
// - "Save fails" refuses to save with an in-house exception, "Save throws"
//   with a standard one;
// - "Holds OK" posts an error whenever it is shown, which holds OK;
// - "Load throws" cannot be shown, "Attach throws" never joins the dialog.
#include <QLabel>
#include <QObject>
#include <QVBoxLayout>
#include <stdexcept>
#include <string>

#include "variable/Configuration.h"
#include "variable/dialog/Event.h"
#include "variable/dialog/EventListener.h"
#include "variable/dialog/EventManager.h"
#include "variable/dialog/Exceptions.h"
#include "variable/dialog/GetInterface.h"
#include "variable/dialog/PageContainer.h"
#include "variable/dialog/PageFeedback.h"
#include "variable/dialog/QtPage.h"
#include "variable/dialog/Tarsivel.h"
#include "vq/qel/RefCounted.h"
#include "vq/qel/String.h"
#include "vq/qel/WString.h"

#ifndef TSV_DEMO_PAGES_TAG
#define TSV_DEMO_PAGES_TAG "plain"
#endif

namespace {

namespace dlg = vq::variable::dialog;

// A container of the plug-in's own, as an author may make to host part of a
// page: it takes PageContainer's meta-object and virtual table from the library.
class InnerContainer : public dlg::PageContainer {
public:
    InnerContainer(dlg::Page* page, dlg::Tarsivel* dialog, QWidget* parent)
        : dlg::PageContainer(parent), page_(page), dialog_(dialog)
    {
    }
    dlg::Page* page() const override { return page_; }
    dlg::Tarsivel* dialog() const override { return dialog_; }

private:
    dlg::Page* page_;
    dlg::Tarsivel* dialog_;
};

class DemoPage : public vq::qel::RefCountedImplementation<dlg::QtPage>, public dlg::EventListener {
public:
    explicit DemoPage(const std::u16string& name) : kind_(name), name_(name.c_str()) {}

    const vq::qel::WString& name() const override { return name_; }
    const vq::qel::DLLVector<vq::qel::WString>& requiredFeatures() const override { return none_; }
    const vq::qel::DLLVector<vq::qel::WString>& pageFeatures() const override { return none_; }
    bool hasHelp() const override { return false; }
    bool showHelp() override { return false; }
    bool enabledWhenReadOnly() const override { return true; }

    void attach(dlg::PageContainer* container) override
    {
        if (kind_ == u"Attach throws")
            throw std::runtime_error("the page's widgets cannot be made");
        dialog_ = container->dialog();
        auto* layout = new QVBoxLayout(container);
        layout->addWidget(new QLabel(QString::fromUtf16(name_.data()), container));
        if (kind_ == u"Casts") {
            QObject* object = container;
            QWidget* widget = container;
            auto* inner = new InnerContainer(this, dialog_, container);
            layout->addWidget(inner);
            QObject* innerObject = inner;
            castsFound_ = qobject_cast<dlg::PageContainer*>(object) == container
                && dynamic_cast<dlg::PageContainer*>(widget) == container
                && object->inherits("vq::variable::dialog::PageContainer")
                && qobject_cast<dlg::PageContainer*>(innerObject) == inner
                && container->page() == static_cast<dlg::Page*>(this) && dialog_ && dialog_->eventManager();
            if (castsFound_)
                dialog_->eventManager()->addListener(this);
        }
    }

    void load(vq::variable::Configuration*) override
    {
        if (kind_ == u"Load throws")
            throw std::runtime_error("the page's settings cannot be read");
        if (kind_ == u"Holds OK" && dialog_)
            dialog_->feedback()->postError(this, vq::qel::WString(u"This page never lets OK through."));
    }

    void save(vq::variable::Configuration*, bool enabled) override
    {
        if (!enabled)
            return;
        if (kind_ == u"Save fails")
            throw vq::qel::stampAndCopy(dlg::exception::UserError(), "demopages", 1);
        if (kind_ == u"Save throws")
            throw std::runtime_error("the page's store is full");
    }

    void onEvent(dlg::Event* event) override
    {
        auto* ok = dynamic_cast<dlg::DialogOKEvent*>(event);
        if (!ok || !ok->configuration())
            return;
        vq::variable::Configuration* configuration = ok->configuration().get();
        configuration->setName(configuration->getName() + "+casts-" TSV_DEMO_PAGES_TAG);
    }

protected:
    ~DemoPage() override = default;

private:
    std::u16string kind_;
    vq::qel::WString name_;
    vq::qel::DLLVector<vq::qel::WString> none_;
    dlg::Tarsivel* dialog_ = nullptr;
    bool castsFound_ = false;
};

} // namespace

extern "C" vq::qel::IRefCounted* GetInterface(const vq::qel::WChar* name)
{
    const std::u16string wanted = name ? std::u16string(name) : std::u16string();
    for (const char16_t* known :
         {u"Casts", u"Save fails", u"Save throws", u"Holds OK", u"Load throws", u"Attach throws"})
        if (wanted == known) {
            dlg::Page* page = new DemoPage(wanted);
            return page;
        }
    return nullptr;
}
