// A page that checks its value after the event that changed it, as pages do:
// a zero timer on its container, then a box over the dialog with the
// container as parent. When the value changes as the run ends, the box opens
// after the run, in the host's own loop. Built like any plug-in, against
// Tarsivel::plugin, so it links the library.
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QTimer>
#include <QVBoxLayout>

#include "variable/dialog/GetInterface.h"
#include "variable/dialog/PageContainer.h"
#include "variable/dialog/QtPage.h"
#include "vq/qel/RefCounted.h"
#include "vq/qel/WString.h"

namespace {

namespace dlg = vq::variable::dialog;

class CheckPage : public vq::qel::RefCountedImplementation<dlg::QtPage> {
public:
    const vq::qel::WString& name() const override { return name_; }
    const vq::qel::DLLVector<vq::qel::WString>& requiredFeatures() const override { return none_; }
    const vq::qel::DLLVector<vq::qel::WString>& pageFeatures() const override { return none_; }
    bool hasHelp() const override { return false; }
    bool showHelp() override { return false; }
    bool enabledWhenReadOnly() const override { return true; }

    void attach(dlg::PageContainer* container) override
    {
        auto* layout = new QVBoxLayout(container);
        layout->addWidget(new QLabel(QStringLiteral("Upper limit"), container));
        auto* edit = new QLineEdit(container);
        edit->setObjectName(QStringLiteral("checkedValue"));
        layout->addWidget(edit);
        QObject::connect(edit, &QLineEdit::textChanged, container, [container] {
            QTimer::singleShot(0, container, [container] {
                QMessageBox::warning(container, QStringLiteral("Range"), QStringLiteral("Out of range."));
            });
        });
    }
    void load(vq::variable::Configuration*) override {}
    void save(vq::variable::Configuration*, bool) override {}

protected:
    ~CheckPage() override = default;

private:
    vq::qel::WString name_{u"Range"};
    vq::qel::DLLVector<vq::qel::WString> none_;
};

} // namespace

extern "C" vq::qel::IRefCounted* GetInterface(const vq::qel::WChar* name)
{
    if (name && std::u16string(name) == u"Range") {
        dlg::Page* page = new CheckPage;
        return page;
    }
    return nullptr;
}
