#include <QApplication>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

namespace {

QtMessageHandler previousHandler = nullptr;

// An exception that reached Qt's event loop, or a loop entered again because
// one did, fails the test that runs: nothing may throw through Qt.
void failOnQtFault(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    static const char* const faults[] = {"exception thrown from an event handler", "Recursive call detected"};
    const QByteArray text = message.toLocal8Bit();
    for (const char* fault : faults)
        if (std::strstr(text.constData(), fault))
            ADD_FAILURE() << "Qt reported: " << text.constData();
    if (previousHandler)
        previousHandler(type, context, message);
}

// A private runtime folder for Qt, removed when the process that made it
// exits. Death-test children inherit the setting and so never own one.
class RuntimeFolder {
public:
    RuntimeFolder()
    {
        if (std::getenv("XDG_RUNTIME_DIR"))
            return;
        std::string pattern = (std::filesystem::temp_directory_path() / "tsv-runtime-XXXXXX").string();
        if (mkdtemp(pattern.data())) {
            path_ = pattern;
            setenv("XDG_RUNTIME_DIR", path_.c_str(), 1);
        }
    }
    ~RuntimeFolder()
    {
        if (path_.empty())
            return;
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    RuntimeFolder(const RuntimeFolder&) = delete;
    RuntimeFolder& operator=(const RuntimeFolder&) = delete;

private:
    std::string path_;
};

} // namespace

// Every suite gets a QApplication; without a display it runs offscreen.
int main(int argc, char** argv)
{
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Static, so that a test that ends the process with exit() removes it too.
    static RuntimeFolder runtimeFolder;
    ::testing::InitGoogleTest(&argc, argv);
    // Death tests re-run the binary: safe with the threads a QApplication may start.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    previousHandler = qInstallMessageHandler(failOnQtFault);
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
