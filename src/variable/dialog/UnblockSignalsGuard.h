#pragma once
#include <QObject>

namespace vq {
namespace variable {
namespace dialog {

// Unblocks an object's signals when the scope ends, also through an exception.
// It switches blocking off; it does not restore an earlier blocked state.
class unblockSignalsGuard {
public:
    explicit unblockSignalsGuard(QObject* blocked) : object(blocked) {}
    ~unblockSignalsGuard()
    {
        if (object)
            object->blockSignals(false);
    }
    unblockSignalsGuard(const unblockSignalsGuard&) = delete;
    unblockSignalsGuard& operator=(const unblockSignalsGuard&) = delete;

private:
    QObject* object;
};

} // namespace dialog
} // namespace variable
} // namespace vq
