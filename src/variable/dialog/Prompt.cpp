/*
 * Routes every modal prompt through one process-wide handler, falling back to real Qt windows when
 * a handler's function is empty. Each prompt runs inside a LoopScope that links itself onto a
 * stack of running loops. endLoops walks that stack, marks each scope ended, rejects its window
 * and refuses new loops until allowLoops. A prompt whose scope was ended returns the Escape
 * answer, Rejected or an empty file name instead of what its loop returned.
 */
#include "variable/dialog/Prompt.h"

#include <QDialog>
#include <QFileDialog>

namespace vq {
namespace variable {
namespace dialog {
namespace prompt {

namespace {

// A function-local static, so the handler exists on first use whatever the order of static
// initialisation.
Handler& currentHandler()
{
    static Handler handler;
    return handler;
}

// The innermost running loop; each scope links to the one it runs in.
LoopScope* innermost = nullptr;
int running = 0;
// False between endLoops and allowLoops; every prompt then returns at once without opening a loop.
bool allowed = true;

} // namespace

LoopScope::LoopScope(QDialog* dialog) noexcept
    : outer(innermost)
    , window(dialog)
{
    innermost = this;
    ++running;
}

LoopScope::~LoopScope()
{
    // Scopes end in the reverse order of their start: they live on the stack.
    innermost = outer;
    --running;
}

int runningLoops() noexcept
{
    return running;
}

void endLoops() noexcept
{
    allowed = false;
    // Innermost first; a scope without a window, such as a handler's call, is only marked, and its
    // answer is discarded later.
    for (LoopScope* scope = innermost; scope; scope = scope->outer) {
        scope->endedByTeardown = true;
        if (scope->window)
            scope->window->reject();
    }
}

void allowLoops() noexcept
{
    allowed = true;
}

bool loopsAllowed() noexcept
{
    return allowed;
}

Handler setHandler(Handler handler)
{
    Handler previous = std::move(currentHandler());
    currentHandler() = std::move(handler);
    return previous;
}

QMessageBox::StandardButton defaultAnswer(const MessageRequest& request)
{
    if (request.defaultButton != QMessageBox::NoButton)
        return request.defaultButton;
    // Without a default the box answers with the button Enter would press,
    // which for the boxes of this dialog is the accepting one.
    static const QMessageBox::StandardButton order[] = {
        QMessageBox::Ok, QMessageBox::Yes, QMessageBox::Save, QMessageBox::Open,
        QMessageBox::Retry, QMessageBox::No, QMessageBox::Cancel, QMessageBox::Close};
    // Buttons Yes|No give Yes; No|Cancel give No, because No comes before Cancel in the order.
    for (QMessageBox::StandardButton b : order)
        if (request.buttons.testFlag(b))
            return b;
    return QMessageBox::NoButton;
}

QMessageBox::StandardButton escapeAnswer(const MessageRequest& request)
{
    static const QMessageBox::StandardButton order[] = {
        QMessageBox::Cancel, QMessageBox::No, QMessageBox::Close, QMessageBox::Abort, QMessageBox::Ignore,
        QMessageBox::Ok};
    // Cancel|Ok give Cancel, Yes|No give No, and a box with only Yes or Save gets NoButton.
    for (QMessageBox::StandardButton b : order)
        if (request.buttons.testFlag(b))
            return b;
    return QMessageBox::NoButton;
}

QMessageBox::StandardButton message(const MessageRequest& request)
{
    if (!allowed)
        return escapeAnswer(request);
    if (currentHandler().message) {
        // The handler's call still runs in a scope, so runningLoops counts it and endLoops can
        // void its answer.
        LoopScope scope;
        const QMessageBox::StandardButton answer = currentHandler().message(request);
        return scope.ended() ? escapeAnswer(request) : answer;
    }
    QMessageBox box(request.icon, request.title, request.text, request.buttons, request.parent);
    if (request.defaultButton != QMessageBox::NoButton)
        box.setDefaultButton(request.defaultButton);
    LoopScope scope(&box);
    const int answer = box.exec();
    return scope.ended() ? escapeAnswer(request) : QMessageBox::StandardButton(answer);
}

void critical(QWidget* parent, const QString& title, const QString& text)
{
    MessageRequest request;
    request.parent = parent;
    request.icon = QMessageBox::Critical;
    request.title = title;
    request.text = text;
    request.buttons = QMessageBox::Ok;
    message(request);
}

int execDialog(QDialog& dialog, int defaultResult)
{
    if (!allowed)
        return QDialog::Rejected;
    // The dialog is attached even when a handler runs it, so endLoops can reject a dialog that the
    // handler shows.
    LoopScope scope(&dialog);
    const int result = currentHandler().dialog ? currentHandler().dialog(dialog, defaultResult) : dialog.exec();
    return scope.ended() ? int(QDialog::Rejected) : result;
}

QString openFileName(const FileRequest& request)
{
    if (!allowed)
        return QString();
    if (currentHandler().openFileName) {
        LoopScope scope;
        QString chosen = currentHandler().openFileName(request);
        return scope.ended() ? QString() : chosen;
    }
    // A dialog of our own, not the static one: a teardown must be able to end it.
    QFileDialog dialog(request.parent, request.caption, request.directory, request.filter);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    LoopScope scope(&dialog);
    // A file chosen after endLoops is dropped; value(0) gives an empty string when nothing is
    // selected.
    if (dialog.exec() != QDialog::Accepted || scope.ended())
        return QString();
    return dialog.selectedFiles().value(0);
}

} // namespace prompt
} // namespace dialog
} // namespace variable
} // namespace vq
