// The demo host: loads the library by its exports as a host would, shows the
// "Shared Variable Properties" dialog on a configuration from a model file and
// prints the result and the configuration as JSON. Without a display it runs
// offscreen, saves a picture of the dialog and presses OK (or Cancel) itself;
// when OK cannot close the dialog it presses Cancel and exits with 7, when the
// page it was told to show cannot be shown, with 8.
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QPushButton>
#include <QStringList>
#include <QCommandLineParser>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>

#include <dlfcn.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <unistd.h>

#include "objects/Census.h"
#include "objects/HostModel.h"
#include "objects/LibraryExports.h"

namespace vv = vq::variable;

namespace {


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

// Ends the demo when the run cannot end: whatever the GUI thread is stuck in.
class Watchdog {
public:
    explicit Watchdog(std::chrono::seconds limit)
        : thread_([this, limit] {
              std::unique_lock<std::mutex> lock(mutex_);
              if (!done_.wait_for(lock, limit, [this] { return stopped_; }))
                  die(QStringLiteral("the dialog did not close within two minutes"), 4);
          })
    {
    }
    ~Watchdog()
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stopped_ = true;
        }
        done_.notify_all();
        thread_.join();
    }

private:
    std::mutex mutex_;
    std::condition_variable done_;
    bool stopped_ = false;
    std::thread thread_;
};

// Drives the library's modal dialog from outside, as a UI test does: saves a
// picture after its first paint and, when told to, shows a page (a click on
// its row) and presses OK or Cancel; every other modal window (a prompt of the
// dialog) gets its default answer. It presses only what a user could press,
// and every press is posted: the timer that drives it never waits inside a
// press, so it goes on answering boxes that the press opens, however deep.
class Driver : public QObject {
public:
    Driver(const QString& screenshot, bool autoAnswer, bool cancel, const QString& page)
        : screenshot_(screenshot), autoAnswer_(autoAnswer), cancel_(cancel), page_(page)
    {
        // Paints are watched from the start: the dialog usually paints before
        // the first poll finds it.
        qApp->installEventFilter(this);
        connect(&timer_, &QTimer::timeout, this, [this] { tick(); });
        timer_.start(25);
        clock_.start();
    }

    bool screenshotWritten() const { return written_; }
    // OK was wanted but was disabled, or did not close the dialog.
    bool okRefused() const { return okRefused_; }
    // The page asked for could not be shown; the run was cancelled.
    bool pageFailed() const { return pageFailed_; }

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
        return w->inherits(tsvhost::kDialogClass) || w->windowTitle() == QLatin1String(kDialogTitle);
    }

    // A press happens from the event loop, after the driver's slot returned.
    static void post(QWidget* target, std::function<void()> press)
    {
        QTimer::singleShot(0, target, std::move(press));
    }

    static void postClick(QAbstractButton* button)
    {
        post(button, [button] { button->click(); });
    }

    static void postEscape(QWidget* window)
    {
        post(window, [window] {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_Escape, Qt::NoModifier);
            QCoreApplication::sendEvent(window, &press);
            QCoreApplication::sendEvent(window, &release);
        });
    }

    static QAbstractButton* buttonOf(QWidget* window, QDialogButtonBox::ButtonRole role)
    {
        for (QDialogButtonBox* box : window->findChildren<QDialogButtonBox*>())
            for (QAbstractButton* button : box->buttons())
                if (box->buttonRole(button) == role && button->isVisible())
                    return button;
        return nullptr;
    }

    void tick()
    {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal)
            return;
        if (!isMainDialog(modal)) {
            if (autoAnswer_ && (modal != answered_ || clock_.elapsed() - answeredAt_ > 500)) {
                answered_ = modal;
                answeredAt_ = clock_.elapsed();
                const QString said = answerDefault(modal);
                if (pageClicked_ && !pageReached_ && !pageFailed_ && !pageBoxes_.contains(said))
                    pageBoxes_ << said;
            }
            return;
        }
        if (modal != dialog_) {
            dialog_ = modal;
            seenAt_ = clock_.elapsed();
            okPresses_ = 0;
            pageClicked_ = false;
        }
        // A first paint may never come to an unexposed window: grab it anyway after a while.
        if (paintedWindow_ != dialog_ && clock_.elapsed() - seenAt_ < 3000)
            return;
        if (!screenshot_.isEmpty() && !written_) {
            written_ = dialog_->grab().save(screenshot_, "PNG");
            if (!written_)
                std::fprintf(stderr, "tarsivel_demo: could not write %s\n", qPrintable(screenshot_));
        }
        if (!autoAnswer_ || clock_.elapsed() - lastPress_ < 500)
            return;
        lastPress_ = clock_.elapsed();
        // Once shown, the page may be left again (by an error on OK) without harm.
        if (!page_.isEmpty() && !pageReached_ && !pageFailed_) {
            if (pageShown()) {
                pageReached_ = true;
            } else if (!pageClicked_) {
                pageClicked_ = true;
                if (clickPage())
                    return;
            } else {
                // The click was handled, and whatever it opened answered: the
                // page's load failed or the dialog refused to leave its page.
                failPage(pageBoxes_.isEmpty()
                             ? QStringLiteral("a click on its row left it hidden")
                             : QStringLiteral("a click on its row left it hidden; the dialog said \"%1\"")
                                   .arg(pageBoxes_.join(QStringLiteral("\", \""))));
            }
        }
        // A page that was not shown is not what OK should commit.
        const bool cancelling = cancel_ || pageFailed_;
        QAbstractButton* ok = buttonOf(dialog_, QDialogButtonBox::AcceptRole);
        if (!cancelling && okPresses_ < 3 && ok && ok->isEnabled()) {
            ++okPresses_;
            postClick(ok);
            return;
        }
        // OK cannot be pressed, or three presses left the dialog open: give up with Cancel.
        if (!cancelling && !okRefused_) {
            okRefused_ = true;
            std::fprintf(stderr, "tarsivel_demo: OK %s; pressing Cancel\n",
                         okPresses_ ? "did not close the dialog" : "cannot be pressed");
        }
        QAbstractButton* cancel = buttonOf(dialog_, QDialogButtonBox::RejectRole);
        if (cancel && cancel->isEnabled())
            postClick(cancel);
        else
            postEscape(dialog_);
    }

    QAbstractItemView* pageList() const
    {
        for (QAbstractItemView* view : dialog_->findChildren<QAbstractItemView*>())
            if (view->inherits("vq::variable::dialog::PageList"))
                return view;
        return nullptr;
    }

    QModelIndex pageRow(QAbstractItemView* list) const
    {
        QAbstractItemModel* model = list ? list->model() : nullptr;
        for (int row = 0; model && row < model->rowCount(); ++row) {
            const QModelIndex index = model->index(row, 0);
            if (index.data(Qt::DisplayRole).toString() == page_)
                return index;
        }
        return QModelIndex();
    }

    bool pageShown() const
    {
        QAbstractItemView* list = pageList();
        const QModelIndex row = pageRow(list);
        return row.isValid() && list->currentIndex() == row;
    }

    void failPage(const QString& why)
    {
        pageFailed_ = true;
        std::fprintf(stderr, "tarsivel_demo: cannot show the page \"%s\": %s; pressing Cancel\n",
                     qPrintable(page_), qPrintable(why));
    }

    // A click on the page's row, as a user makes it; false when there is none to click.
    bool clickPage()
    {
        QAbstractItemView* list = pageList();
        const QModelIndex row = pageRow(list);
        if (!row.isValid()) {
            failPage(QStringLiteral("the dialog has no such page (none was offered by that name, "
                                    "or its plug-in or its attach failed)"));
            return false;
        }
        if (!list->isEnabled()) {
            failPage(QStringLiteral("the page list is disabled"));
            return false;
        }
        list->scrollTo(row);
        const QPoint at = list->visualRect(row).center();
        QWidget* viewport = list->viewport();
        post(viewport, [viewport, at] {
            const QPointF global = viewport->mapToGlobal(QPointF(at));
            QMouseEvent press(QEvent::MouseButtonPress, QPointF(at), global, Qt::LeftButton, Qt::LeftButton,
                              Qt::NoModifier);
            QMouseEvent release(QEvent::MouseButtonRelease, QPointF(at), global, Qt::LeftButton, Qt::NoButton,
                                Qt::NoModifier);
            QCoreApplication::sendEvent(viewport, &press);
            QCoreApplication::sendEvent(viewport, &release);
        });
        return true;
    }

    // Returns what the window said: a box's text, another window's title.
    static QString answerDefault(QWidget* modal)
    {
        // A file dialog's default is to pick nothing.
        if (auto* files = qobject_cast<QFileDialog*>(modal)) {
            std::fprintf(stderr, "tarsivel_demo: cancelling \"%s\"\n", qPrintable(files->windowTitle()));
            if (QAbstractButton* cancel = buttonOf(files, QDialogButtonBox::RejectRole))
                postClick(cancel);
            else
                postEscape(files);
            return files->windowTitle();
        }
        QAbstractButton* button = nullptr;
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            button = box->defaultButton();
            if (!button)
                button = box->escapeButton();
            if (!button && !box->buttons().isEmpty())
                button = box->buttons().front();
            if (button)
                std::fprintf(stderr, "tarsivel_demo: answering \"%s\" with \"%s\"\n", qPrintable(box->text()),
                             qPrintable(button->text()));
        } else {
            for (QPushButton* push : modal->findChildren<QPushButton*>())
                if (push->isDefault() && push->isVisible() && push->isEnabled())
                    button = push;
            if (!button)
                button = buttonOf(modal, QDialogButtonBox::AcceptRole);
            if (button && !button->isEnabled())
                button = buttonOf(modal, QDialogButtonBox::RejectRole);
            std::fprintf(stderr, "tarsivel_demo: answering \"%s\" with %s\n", qPrintable(modal->windowTitle()),
                         button ? qPrintable(QStringLiteral("\"%1\"").arg(button->text())) : "Escape");
        }
        if (button && button->isEnabled())
            postClick(button);
        else
            postEscape(modal);
        auto* box = qobject_cast<QMessageBox*>(modal);
        return box ? box->text() : modal->windowTitle();
    }

    QTimer timer_;
    QElapsedTimer clock_;
    QString screenshot_;
    bool autoAnswer_;
    bool cancel_;
    QString page_;
    QPointer<QWidget> dialog_;
    QPointer<QWidget> paintedWindow_;
    QPointer<QWidget> answered_;
    qint64 answeredAt_ = 0;
    bool written_ = false;
    bool okRefused_ = false;
    qint64 seenAt_ = 0;
    qint64 lastPress_ = -1000;
    int okPresses_ = 0;
    bool pageClicked_ = false;
    bool pageReached_ = false;
    bool pageFailed_ = false;
    QStringList pageBoxes_;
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
    const QCommandLineOption page({QStringLiteral("page")},
                                  QStringLiteral("Offscreen: show the page NAME (a click on its row) before OK; "
                                                 "exit with 8 when it cannot be shown."),
                                  QStringLiteral("NAME"));
    const QCommandLineOption screenshot({QStringLiteral("screenshot")},
                                        QStringLiteral("Save a PNG of the dialog after its first paint."),
                                        QStringLiteral("FILE"));
    const QCommandLineOption expect({QStringLiteral("expect")},
                                    QStringLiteral("Exit with 6 unless the result is RESULT (true or false) "
                                                   "and the picture asked for was written."),
                                    QStringLiteral("RESULT"));
    parser.addOptions(
        {model, resources, configuration, library, readOnly, runtimeHost, cancel, page, screenshot, expect});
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
    auto show = reinterpret_cast<tsvhost::ShowTarsivelFunction>(dlsym(module, "ShowTarsivel"));
    auto destroy = reinterpret_cast<tsvhost::DestroyTarsivelFunction>(dlsym(module, "DestroyTarsivel"));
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
    Driver driver(picture, !display, parser.isSet(cancel), parser.value(page));
    // Offscreen nobody else can end a run that hangs.
    std::optional<Watchdog> watchdog;
    if (!display)
        watchdog.emplace(std::chrono::seconds(120));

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
    watchdog.reset();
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
    if (driver.pageFailed())
        return 8;
    if (driver.okRefused())
        return 7;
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
