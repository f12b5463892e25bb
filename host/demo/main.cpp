// The demo host: loads the library by its exports as a host would, shows the
// "Shared Variable Properties" dialog on a configuration from a model file and
// prints the result and the configuration as JSON. Without a display it runs
// offscreen, saves a picture of the dialog and presses OK (or Cancel) itself.
#include <QAbstractButton>
#include <QApplication>
#include <QPushButton>
#include <QCommandLineParser>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <unistd.h>

#include "objects/Census.h"
#include "objects/HostModel.h"

namespace vv = vq::variable;

namespace {

using ShowFunction = bool (*)(win::IUnknown* host, vv::Configuration* source, vv::FeatureRegistry* registry,
                              vv::ZTHelper* helper, bool readOnly);
using DestroyFunction = void (*)();

const char kDialogClass[] = "vq::variable::dialog::TarsivelImpl";
const char kDialogTitle[] = "Shared Variable Properties";

bool envSet(const char* name)
{
    const char* value = std::getenv(name);
    return value && *value;
}

// A display is there when X11 or Wayland is and nobody asked for offscreen.
bool haveDisplay()
{
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    if (platform && std::string(platform) == "offscreen")
        return false;
    return envSet("DISPLAY") || envSet("WAYLAND_DISPLAY");
}

// Qt's runtime folder when the demo made it; removed on every way out.
std::string g_runtimeFolder;

void removeRuntimeFolder()
{
    if (g_runtimeFolder.empty())
        return;
    std::error_code ignored;
    std::filesystem::remove_all(g_runtimeFolder, ignored);
    g_runtimeFolder.clear();
}

[[noreturn]] void die(const QString& text, int code)
{
    removeRuntimeFolder();
    std::fprintf(stderr, "tarsivel_demo: %s\n", qPrintable(text));
    std::fflush(stderr);
    std::fflush(stdout);
    _exit(code);
}

// Drives the library's modal dialog from outside, as a UI test does: saves a
// picture after its first paint and, when told to, presses OK or Cancel;
// every other modal window (a prompt of the dialog) gets its default answer.
class Driver : public QObject {
public:
    Driver(const QString& screenshot, bool autoAnswer, bool cancel)
        : screenshot_(screenshot), autoAnswer_(autoAnswer), cancel_(cancel)
    {
        // Paints are watched from the start: the dialog usually paints before
        // the first poll finds it.
        qApp->installEventFilter(this);
        connect(&timer_, &QTimer::timeout, this, [this] { tick(); });
        timer_.start(25);
        clock_.start();
    }

    bool screenshotWritten() const { return written_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && watched->isWidgetType()) {
            QWidget* window = static_cast<QWidget*>(watched)->window();
            if (window != paintedWindow_ && isMainDialog(window))
                paintedWindow_ = window;
        }
        return false;
    }

private:
    static bool isMainDialog(QWidget* w)
    {
        return w->inherits(kDialogClass) || w->windowTitle() == QLatin1String(kDialogTitle);
    }

    void tick()
    {
        if (autoAnswer_ && clock_.elapsed() > 120000)
            die(QStringLiteral("the dialog did not close within two minutes"), 4);
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal)
            return;
        if (!isMainDialog(modal)) {
            if (autoAnswer_)
                answerDefault(modal);
            return;
        }
        if (modal != dialog_) {
            dialog_ = modal;
            seenAt_ = clock_.elapsed();
            presses_ = 0;
        }
        // A first paint may never come to an unexposed window: grab it anyway after a while.
        if (paintedWindow_ != dialog_ && clock_.elapsed() - seenAt_ < 3000)
            return;
        if (!screenshot_.isEmpty() && !written_) {
            written_ = dialog_->grab().save(screenshot_, "PNG");
            if (!written_)
                std::fprintf(stderr, "tarsivel_demo: could not write %s\n", qPrintable(screenshot_));
        }
        if (!autoAnswer_)
            return;
        if (clock_.elapsed() - lastPress_ < 500)
            return;
        // OK may be refused (a page that cannot save keeps the dialog open): then give up with Cancel.
        const bool ok = !cancel_ && presses_ < 3;
        press(dialog_, ok ? QDialogButtonBox::AcceptRole : QDialogButtonBox::RejectRole);
        ++presses_;
        lastPress_ = clock_.elapsed();
    }

    static bool press(QWidget* dialog, QDialogButtonBox::ButtonRole role)
    {
        for (QDialogButtonBox* box : dialog->findChildren<QDialogButtonBox*>()) {
            for (QAbstractButton* button : box->buttons()) {
                if (box->buttonRole(button) == role && button->isEnabled()) {
                    button->click();
                    return true;
                }
            }
        }
        if (auto* d = qobject_cast<QDialog*>(dialog)) {
            if (role == QDialogButtonBox::AcceptRole)
                d->accept();
            else
                d->reject();
            return true;
        }
        return false;
    }

    static void answerDefault(QWidget* modal)
    {
        // A file dialog's default is to pick nothing.
        if (auto* files = qobject_cast<QFileDialog*>(modal)) {
            std::fprintf(stderr, "tarsivel_demo: cancelling \"%s\"\n", qPrintable(files->windowTitle()));
            files->reject();
            return;
        }
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            QAbstractButton* button = box->defaultButton();
            if (!button)
                button = box->escapeButton();
            if (!button && !box->buttons().isEmpty())
                button = box->buttons().front();
            if (button) {
                std::fprintf(stderr, "tarsivel_demo: answering \"%s\" with \"%s\"\n", qPrintable(box->text()),
                             qPrintable(button->text()));
                button->click();
                return;
            }
        }
        std::fprintf(stderr, "tarsivel_demo: answering \"%s\" with its default\n", qPrintable(modal->windowTitle()));
        press(modal, QDialogButtonBox::AcceptRole);
    }

    QTimer timer_;
    QElapsedTimer clock_;
    QString screenshot_;
    bool autoAnswer_;
    bool cancel_;
    QPointer<QWidget> dialog_;
    QPointer<QWidget> paintedWindow_;
    bool written_ = false;
    qint64 seenAt_ = 0;
    qint64 lastPress_ = -1000;
    int presses_ = 0;
};

QString defaultLibrary()
{
    return QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(QStringLiteral("../lib/libtarsivel.so"));
}

// In the build or source tree, else under share/ beside an installed program.
QString besideProgram(const QString& inBuildTree, const QString& installed)
{
    const QDir programDir(QCoreApplication::applicationDirPath());
    const QString built = programDir.absoluteFilePath(inBuildTree);
    return QFileInfo::exists(built) ? built : programDir.absoluteFilePath(installed);
}

QString defaultResources()
{
    return besideProgram(QStringLiteral("../resources"), QStringLiteral("../share/tarsivel/resources"));
}

QString defaultModel()
{
    return besideProgram(QStringLiteral(TSV_DEMO_SAMPLE_MODEL), QStringLiteral("../share/tarsivel/sample.json"));
}

} // namespace

int main(int argc, char** argv)
{
    const bool display = haveDisplay();
    // The demo program stands for the host executable; the runtime it links
    // plays that part for the host functions and the C-interface table.
    if (!envSet("TSV_HOST_EXECUTABLE_MODULE"))
        setenv("TSV_HOST_EXECUTABLE_MODULE", "libztrt.so", 1);
    if (!display) {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        if (!envSet("XDG_RUNTIME_DIR")) {
            std::string folder = (std::filesystem::temp_directory_path() / "tsv-demo-XXXXXX").string();
            if (mkdtemp(folder.data())) {
                g_runtimeFolder = folder;
                std::atexit(removeRuntimeFolder);
                setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
            }
        }
    }
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tarsivel_demo"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Shows the Shared Variable Properties dialog as a host would."));
    parser.addHelpOption();
    const QCommandLineOption model({QStringLiteral("model")}, QStringLiteral("The host model file (JSON)."),
                                   QStringLiteral("FILE"), defaultModel());
    const QCommandLineOption resources({QStringLiteral("resources")},
                                       QStringLiteral("The host's resource folder."), QStringLiteral("DIR"));
    const QCommandLineOption configuration({QStringLiteral("configuration")},
                                           QStringLiteral("Which configuration of the model to edit."),
                                           QStringLiteral("ID"));
    const QCommandLineOption library({QStringLiteral("library")}, QStringLiteral("The library to load."),
                                     QStringLiteral("FILE"));
    const QCommandLineOption readOnly({QStringLiteral("read-only")},
                                      QStringLiteral("Show the dialog with its pages disabled."));
    const QCommandLineOption runtimeHost({QStringLiteral("runtime-host")},
                                         QStringLiteral("Act as the runtime host (help beside the program)."));
    const QCommandLineOption cancel({QStringLiteral("cancel")},
                                    QStringLiteral("Offscreen: press Cancel instead of OK."));
    const QCommandLineOption screenshot({QStringLiteral("screenshot")},
                                        QStringLiteral("Save a PNG of the dialog after its first paint."),
                                        QStringLiteral("FILE"));
    const QCommandLineOption expect({QStringLiteral("expect")},
                                    QStringLiteral("Exit with 6 unless the result is RESULT (true or false) "
                                                   "and the picture asked for was written."),
                                    QStringLiteral("RESULT"));
    parser.addOptions({model, resources, configuration, library, readOnly, runtimeHost, cancel, screenshot, expect});
    parser.process(app);

    const QString resourceFolder =
        QDir(parser.isSet(resources) ? parser.value(resources) : defaultResources()).absolutePath();
    if (!QFileInfo(resourceFolder).isDir())
        die(QStringLiteral("no resource folder %1").arg(resourceFolder), 2);
    QString error;
    std::unique_ptr<tsvhost::HostModel> hostModel = tsvhost::HostModel::fromFile(parser.value(model), &error);
    if (!hostModel)
        die(error, 2);
    tsvhost::ConfigurationImpl* source = hostModel->makeConfiguration(parser.value(configuration), &error);
    if (!source)
        die(error, 2);

    // Loaded by its exports, as the host loads it.
    const QString libraryPath = QFileInfo(parser.isSet(library) ? parser.value(library) : defaultLibrary())
                                    .absoluteFilePath();
    void* module = dlopen(libraryPath.toLocal8Bit().constData(), RTLD_NOW | RTLD_LOCAL);
    if (!module)
        die(QStringLiteral("cannot load the library %1: %2").arg(libraryPath, QString::fromLocal8Bit(dlerror())), 3);
    auto show = reinterpret_cast<ShowFunction>(dlsym(module, "ShowTarsivel"));
    auto destroy = reinterpret_cast<DestroyFunction>(dlsym(module, "DestroyTarsivel"));
    if (!show || !destroy)
        die(QStringLiteral("%1 does not export ShowTarsivel and DestroyTarsivel").arg(libraryPath), 3);

    tsvhost::HostHelper* helper = hostModel->makeHelper(resourceFolder);
    if (parser.isSet(runtimeHost))
        helper->setRuntimeHost(true);
    tsvhost::DialogHost* host = hostModel->makeDialogHost(resourceFolder);

    QString picture = parser.value(screenshot);
    if (picture.isEmpty() && !display)
        picture = QStringLiteral("tarsivel_demo.png");
    if (!picture.isEmpty())
        picture = QFileInfo(picture).absoluteFilePath();
    Driver driver(picture, !display, parser.isSet(cancel));

    const bool result = show(host, source, hostModel->registry(), helper, parser.isSet(readOnly));

    QJsonObject out;
    out.insert(QStringLiteral("result"), result);
    out.insert(QStringLiteral("configuration"), source->toJson());
    if (driver.screenshotWritten())
        out.insert(QStringLiteral("screenshot"), picture);
    std::printf("%s", QJsonDocument(out).toJson(QJsonDocument::Indented).constData());
    std::fflush(stdout);

    destroy();
    // A host may unload the library while its application lives on.
    if (dlclose(module) != 0)
        die(QStringLiteral("cannot unload the library: %1").arg(QString::fromLocal8Bit(dlerror())), 3);
    host->Release();
    helper->release();
    source->release();
    hostModel.reset();
    // The library must give back everything the host handed it.
    if (tsvhost::Census::liveTotal() != 0 || tsvhost::Census::overReleases() != 0) {
        std::fprintf(stderr, "tarsivel_demo: host objects left behind:\n%s",
                     qPrintable(tsvhost::Census::report()));
        return 5;
    }
    if (parser.isSet(expect)) {
        const bool wanted = parser.value(expect) == QLatin1String("true");
        if (result != wanted) {
            std::fprintf(stderr, "tarsivel_demo: expected the result %s\n", wanted ? "true" : "false");
            return 6;
        }
        if (parser.isSet(screenshot) && !driver.screenshotWritten()) {
            std::fprintf(stderr, "tarsivel_demo: no picture of the dialog was written\n");
            return 6;
        }
    }
    return 0;
}
