#include <QApplication>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

// Every suite gets a QApplication; without a display it runs offscreen.
int main(int argc, char** argv)
{
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    if (!std::getenv("XDG_RUNTIME_DIR")) {
        std::string tmpl = "/tmp/tsv-runtime-XXXXXX";
        if (char* dir = mkdtemp(tmpl.data()))
            setenv("XDG_RUNTIME_DIR", dir, 1);
    }
    ::testing::InitGoogleTest(&argc, argv);
    // Death tests re-run the binary: safe with the threads a QApplication may start.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
