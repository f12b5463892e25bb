// A page that checks its value after the event that changed it, as pages do:
// a zero timer on its container, then a box over the dialog with the
// container as parent (or a menu, or a short wait in a loop of its own). When the value changes as the run ends, the box opens
// after the run, in the host's own loop. Built like any plug-in, against
// Tarsivel::plugin, so it links the library.
#include <QEventLoop>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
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
        QObject::connect(edit, &QLineEdit::textChanged, container, [container](const QString& text) {
            QTimer::singleShot(0, container, [container, text] {
                // "menu" offers the page's choices, "wait" waits a moment in a
                // loop of the page's own; any other value is out of range.
                if (text == QLatin1String("menu")) {
                    QMenu menu(container);
                    menu.addAction(QStringLiteral("Reset"));
                    menu.exec(container->mapToGlobal(QPoint(5, 5)));
                } else if (text == QLatin1String("wait")) {
                    QEventLoop wait;
                    QTimer::singleShot(200, &wait, &QEventLoop::quit);
                    wait.exec();
                } else {
                    QMessageBox::warning(container, QStringLiteral("Range"), QStringLiteral("Out of range."));
                }
                // The page's code goes on with its container once the loop has returned.
                container->setEnabled(true);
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
