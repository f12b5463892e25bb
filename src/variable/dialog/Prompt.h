#pragma once
// Every message box, the feature-error dialog and file dialogs of the dialog
// shell go through this seam, so that tests can answer them in process.
// Without a handler each prompt is shown as a modal window; an unattended
// host answers it from outside, as a UI driver would.
#include <QMessageBox>
#include <QString>

#include <functional>

class QDialog;
class QWidget;

namespace vq {
namespace variable {
namespace dialog {
namespace prompt {

struct MessageRequest {
    QWidget* parent = nullptr;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QString title;
    QString text;
    QMessageBox::StandardButtons buttons = QMessageBox::Ok;
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
};

struct FileRequest {
    QWidget* parent = nullptr;
    QString caption;
    QString directory;
    QString filter;
};

// One answerer for each kind of prompt; an empty function keeps the default.
struct Handler {
    std::function<QMessageBox::StandardButton(const MessageRequest&)> message;
    // Runs (or answers for) a modal dialog; defaultResult is what Enter would give.
    std::function<int(QDialog& dialog, int defaultResult)> dialog;
    std::function<QString(const FileRequest&)> openFileName;
};

// Installs a handler for the process and returns the previous one.
Handler setHandler(Handler handler);

// A loop run for the user (a box, a file dialog, a host program's window),
// from start to end. While one runs, what it stands in may not be deleted;
// endLoops ends it.
class LoopScope {
public:
    // `window` is the dialog whose loop it is, rejected by endLoops; null for
    // a loop that is not ours to end (it is only waited for).
    explicit LoopScope(QDialog* window = nullptr) noexcept;
    ~LoopScope();
    LoopScope(const LoopScope&) = delete;
    LoopScope& operator=(const LoopScope&) = delete;
    // endLoops reached this loop: whatever it answers is no user's answer.
    bool ended() const { return endedByTeardown; }

private:
    friend void endLoops() noexcept;
    LoopScope* outer;
    QDialog* window;
    bool endedByTeardown = false;
};

// How many loops run now.
int runningLoops() noexcept;
// Ends every loop that runs and opens no other until allowLoops: each prompt
// then answers at once as Escape would. The dialog's runs open them.
void endLoops() noexcept;
void allowLoops() noexcept;
bool loopsAllowed() noexcept;
// The answer that Escape gives a box.
QMessageBox::StandardButton escapeAnswer(const MessageRequest& request);

// The answer that Enter gives a box: its default button, else the accepting one.
QMessageBox::StandardButton defaultAnswer(const MessageRequest& request);

QMessageBox::StandardButton message(const MessageRequest& request);
// A critical box with the one button OK.
void critical(QWidget* parent, const QString& title, const QString& text);
int execDialog(QDialog& dialog, int defaultResult);
QString openFileName(const FileRequest& request);

} // namespace prompt
} // namespace dialog
} // namespace variable
} // namespace vq
