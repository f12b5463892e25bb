#include "variable/dialog/Prompt.h"

#include <QDialog>
#include <QFileDialog>

namespace vq {
namespace variable {
namespace dialog {
namespace prompt {

namespace {

Handler& currentHandler()
{
    static Handler handler;
    return handler;
}

} // namespace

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
    for (QMessageBox::StandardButton b : order)
        if (request.buttons.testFlag(b))
            return b;
    return QMessageBox::NoButton;
}

QMessageBox::StandardButton message(const MessageRequest& request)
{
    if (currentHandler().message)
        return currentHandler().message(request);
    QMessageBox box(request.icon, request.title, request.text, request.buttons, request.parent);
    if (request.defaultButton != QMessageBox::NoButton)
        box.setDefaultButton(request.defaultButton);
    return QMessageBox::StandardButton(box.exec());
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
    if (currentHandler().dialog)
        return currentHandler().dialog(dialog, defaultResult);
    return dialog.exec();
}

QString openFileName(const FileRequest& request)
{
    if (currentHandler().openFileName)
        return currentHandler().openFileName(request);
    return QFileDialog::getOpenFileName(request.parent, request.caption, request.directory,
                                        request.filter);
}

} // namespace prompt
} // namespace dialog
} // namespace variable
} // namespace vq
