/*
 * Holds the state that one model's configurations share. The first part is a list of injected
 * failures that take consults in insertion order. The second is a counter of every operation asked
 * for. The third is a text log of "configuration operation argument" entries, which count and
 * entries search by their second word.
 */
#include "objects/HostState.h"

namespace tsvhost {

void HostState::injectOnce(const QString& operation, int code, const QString& argument, Target target)
{
    Injection injection;
    injection.operation = operation;
    injection.argument = argument;
    injection.code = code;
    injection.target = target;
    inject(injection);
}

// The first injection in insertion order that matches decides, whether on operation, argument
// (case-insensitively) or target. Example: an entry {operation "commit", skip 1, once true} lets
// the first matching commit through by dropping skip to 0. It then fails the second with its code
// and is removed.
int HostState::take(const QString& operation, const QString& argument, bool isWorkingCopy)
{
    ++taken_;
    for (int i = 0; i < injections_.size(); ++i) {
        Injection& injection = injections_[i];
        if (!injection.operation.isEmpty() && injection.operation != operation)
            continue;
        if (!injection.argument.isEmpty()
            && injection.argument.compare(argument, Qt::CaseInsensitive) != 0)
            continue;
        // Any applies to both kinds, Source only to non-working-copies, and Copy only to working
        // copies.
        if ((injection.target == Target::Source && isWorkingCopy)
            || (injection.target == Target::Copy && !isWorkingCopy))
            continue;
        // The call goes ahead when a skip is spent, but the scan moves on, so a later matching
        // entry can still fail this same call.
        if (injection.skip > 0) {
            --injection.skip;
            continue;
        }
        // The code is copied out before removeAt destroys the entry that the reference points to.
        const int code = injection.code;
        if (injection.once)
            injections_.removeAt(i);
        return code;
    }
    return 0;
}

void HostState::log(const QString& configuration, const QString& operation, const QString& argument)
{
    QString entry = configuration + QLatin1Char(' ') + operation;
    if (!argument.isEmpty())
        entry += QLatin1Char(' ') + argument;
    log_.append(entry);
}

int HostState::count(const QString& operation) const { return entries(operation).size(); }

QStringList HostState::entries(const QString& operation) const
{
    QStringList found;
    for (const QString& entry : log_) {
        // Only the second word is compared, so an argument that contains spaces does not change
        // which operation an entry counts under.
        const QStringList words = entry.split(QLatin1Char(' '));
        if (words.size() >= 2 && words.at(1) == operation)
            found.append(entry);
    }
    return found;
}

} // namespace tsvhost
