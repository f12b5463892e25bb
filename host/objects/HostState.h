#pragma once
// What the configurations of one model share: the operation log and the
// injected host errors.
#include <QList>
#include <QString>
#include <QStringList>

namespace tsvhost {

// Host error codes of the stand-in configurations.
constexpr int kErrorArgument = static_cast<int>(0x8BBB0101u); // a null or foreign argument

// Which configurations an injected error applies to.
enum class Target { Any, Source, Copy };

struct Injection {
    QString operation;       // e.g. "addFeature", "commit", "createWorkingCopy"; empty matches any
    QString argument;        // feature name or the like; empty matches any
    int code = 0;
    Target target = Target::Any;
    int skip = 0;            // matching calls let through first
    bool once = true;        // false: every matching call fails
};

class HostState {
public:
    // The next matching operation fails with the code and changes nothing.
    void inject(const Injection& injection) { injections_.append(injection); }
    void injectOnce(const QString& operation, int code, const QString& argument = QString(),
                    Target target = Target::Any);
    void clearInjections() { injections_.clear(); }
    int pendingInjections() const { return injections_.size(); }

    // The code an operation fails with, 0 when it may go ahead; consumes one-shot entries.
    int take(const QString& operation, const QString& argument, bool isWorkingCopy);
    // Operations asked for so far, failed ones included.
    int operationCount() const { return taken_; }

    // "c2 addFeature Logging": configuration id, operation, argument.
    void log(const QString& configuration, const QString& operation,
             const QString& argument = QString());
    const QStringList& operations() const { return log_; }
    // Entries whose operation (second word) is `operation`.
    int count(const QString& operation) const;
    QStringList entries(const QString& operation) const;
    void clearLog() { log_.clear(); }

    QString nextConfigurationId() { return QStringLiteral("c%1").arg(++lastId_); }

private:
    QList<Injection> injections_;
    QStringList log_;
    int lastId_ = 0;
    int taken_ = 0;
};

} // namespace tsvhost
