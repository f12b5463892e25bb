#pragma once
#include "vq/qel/Export.h"

#include <QStack>
#include <QString>
#include <QWidget>

class QLabel;
class QToolButton;

namespace vq {
namespace variable {
namespace dialog {

// The message strip under a page: one message shown at a time, errors first.
// stateChanged tells whether a non-empty error is present.
class VQ_SHARED MessagePane : public QWidget {
    Q_OBJECT
public:
    struct Message {
        QString text; // empty: blank entry
        int kind = 0; // 0 error, 1 warning, 2 information
    };

    MessagePane();

    int addMessage(const QString& text, int kind);
    void removeMessage(int id);

    bool errorsPresent() const { return hasErrors; }
    int messageCount() const { return messages.size(); }
    // For tests and the dialog: what the strip shows.
    QString shownText() const;
    bool closeButtonShown() const;

signals:
    void stateChanged(bool hasErrors);

public slots:
    void closeBtnClicked(bool);

private:
    void dropBlankMessages();
    void refresh();

    QStack<Message> messages;
    QLabel* iconLabel;
    QLabel* textLabel;
    QToolButton* closeButton;
    bool hasErrors = false;
};

} // namespace dialog
} // namespace variable
} // namespace vq
