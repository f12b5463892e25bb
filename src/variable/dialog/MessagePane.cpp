/*
 * Shows a stack of messages as one strip: an icon, wrapped text and a close button. Ids returned
 * by addMessage are stack positions, so removing a message blanks its text, and blank entries are
 * popped only once they reach the top. refresh decides what is shown: the newest error (kind 0)
 * wins over the rest and hides the close button, otherwise the newest message is shown.
 * stateChanged fires only when the presence of errors flips.
 */
#include "variable/dialog/MessagePane.h"

#include <QApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace vq {
namespace variable {
namespace dialog {

MessagePane::MessagePane()
    : QWidget(nullptr)
    , iconLabel(nullptr)
    , textLabel(nullptr)
    , closeButton(nullptr)
{
    // Made inside the pane from the start: a failure part-way leaves nothing
    // without an owner.
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* group = new QGroupBox(this);
    outer->addWidget(group);
    auto* row = new QHBoxLayout(group);
    iconLabel = new QLabel(group);
    row->addWidget(iconLabel, 0, Qt::AlignLeft);
    textLabel = new QLabel(group);
    textLabel->setWordWrap(true);
    row->addWidget(textLabel, 1);
    closeButton = new QToolButton(group);
    closeButton->setAutoRaise(true);
    closeButton->setIcon(QIcon(QApplication::style()
                                   ->standardIcon(QStyle::SP_DockWidgetCloseButton)
                                   .pixmap(QSize(10, 10), QIcon::Normal, QIcon::Off)));
    closeButton->setIconSize(QSize(10, 10));
    row->addWidget(closeButton, 0, Qt::AlignRight);

    connect(closeButton, &QToolButton::clicked, this, &MessagePane::closeBtnClicked);
}

// Blank entries are dropped first, so the returned id is the new top's position.
int MessagePane::addMessage(const QString& text, int kind)
{
    dropBlankMessages();
    messages.push(Message{text, kind});
    refresh();
    return messages.size() - 1;
}

// -1 clears everything. Blanking rather than erasing keeps later ids valid: with [A, B, C],
// removing 1 blanks B, which stays until C goes.
void MessagePane::removeMessage(int id)
{
    if (id == -1) {
        messages.clear();
        refresh();
        return;
    }
    if (id < 0)
        return;
    if (id < messages.size())
        messages[id].text.clear();
    dropBlankMessages();
    refresh();
}

// Closing removes the top message, then any blanks it uncovers.
void MessagePane::closeBtnClicked(bool)
{
    try {
        if (!messages.isEmpty())
            messages.pop();
        dropBlankMessages();
        refresh();
    } catch (...) {
        // Nothing may leave a slot; the strip keeps what it showed.
    }
}

void MessagePane::dropBlankMessages()
{
    while (!messages.isEmpty() && messages.top().text.isEmpty())
        messages.pop();
}

QString MessagePane::shownText() const
{
    return textLabel->text();
}

bool MessagePane::closeButtonShown() const
{
    return !closeButton->isHidden();
}

void MessagePane::refresh()
{
    if (messages.isEmpty()) {
        hide();
        if (hasErrors) {
            hasErrors = false;
            emit stateChanged(false);
        }
        return;
    }
    int shown = -1;
    // Scans from the newest entry down for an error with text; blank errors in the middle are
    // passed over.
    for (int i = messages.size() - 1; i >= 0; --i) {
        if (messages[i].kind == 0 && !messages[i].text.isEmpty()) {
            shown = i;
            break;
        }
    }
    const bool errors = shown >= 0;
    if (errors) {
        closeButton->hide();
    } else {
        closeButton->show();
        // After dropBlankMessages the top is never blank, so the newest entry has text.
        shown = messages.size() - 1;
    }
    const Message& message = messages[shown];
    QStyle* style = QApplication::style();
    QStyle::StandardPixmap icon;
    bool hasIcon = true;
    switch (message.kind) {
    case 0: icon = QStyle::SP_MessageBoxCritical; break;
    case 1: icon = QStyle::SP_MessageBoxWarning; break;
    case 2: icon = QStyle::SP_MessageBoxInformation; break;
    // Unknown kinds show no icon; `icon` is set only so it is never left unassigned.
    default: hasIcon = false; icon = QStyle::SP_MessageBoxCritical; break;
    }
    if (hasIcon) {
        const int size = style->pixelMetric(QStyle::PM_SmallIconSize);
        iconLabel->setPixmap(
            style->standardIcon(icon).pixmap(QSize(size, size), QIcon::Normal, QIcon::Off));
    } else {
        iconLabel->clear();
    }
    textLabel->setText(message.text);
    show();
    // The signal fires only on a change between errors and none.
    if (errors != hasErrors) {
        hasErrors = errors;
        emit stateChanged(errors);
    }
}

} // namespace dialog
} // namespace variable
} // namespace vq
