/*
 * Keeps process-wide tallies of live objects and held references, keyed by a kind string, plus one
 * separate count of refused releases. Census's static methods adjust and read the tallies, and
 * report() turns them into text. RefCount holds one object's own count and reports every step to
 * the census, so the census totals follow each counted object.
 */
#include "objects/Census.h"

#include <map>
#include <string>

namespace tsvhost {
namespace {

struct Counts {
    int live = 0;
    int references = 0;
};

// A function-local static is built on its first use, so the table exists before any caller can
// reach it.
std::map<std::string, Counts>& table()
{
    static std::map<std::string, Counts> counts;
    return counts;
}

int& overReleaseCount()
{
    static int count = 0;
    return count;
}

} // namespace

// operator[] inserts a zeroed entry for a kind not seen before, so a destroy before any make
// leaves that kind at -1 rather than failing.
void Census::made(const char* kind) { ++table()[kind].live; }
void Census::destroyed(const char* kind) { --table()[kind].live; }
void Census::referenced(const char* kind) { ++table()[kind].references; }
void Census::unreferenced(const char* kind) { --table()[kind].references; }

int Census::live(const char* kind)
{
    // find is used instead of operator[], so a query never adds a kind to the table.
    auto it = table().find(kind);
    return it == table().end() ? 0 : it->second.live;
}

int Census::liveTotal()
{
    int total = 0;
    for (const auto& entry : table())
        total += entry.second.live;
    return total;
}

int Census::references(const char* kind)
{
    auto it = table().find(kind);
    return it == table().end() ? 0 : it->second.references;
}

int Census::referencesTotal()
{
    int total = 0;
    for (const auto& entry : table())
        total += entry.second.references;
    return total;
}

int Census::overReleases() { return overReleaseCount(); }

QString Census::report()
{
    QString text;
    for (const auto& entry : table()) {
        // Kinds back at zero in both tallies are skipped, so a clean run reports only the
        // over-release line, if any.
        if (entry.second.live == 0 && entry.second.references == 0)
            continue;
        text += QStringLiteral("%1: live %2, refs %3\n")
                    .arg(QString::fromStdString(entry.first))
                    .arg(entry.second.live)
                    .arg(entry.second.references);
    }
    if (overReleaseCount() != 0)
        text += QStringLiteral("over-releases: %1\n").arg(overReleaseCount());
    return text;
}

// Each initial reference is reported on its own, so RefCount("X", 2) adds 2 to X's references.
RefCount::RefCount(const char* kind, int initial) : kind_(kind), count_(initial)
{
    for (int i = 0; i < initial; ++i)
        Census::referenced(kind_);
}

int RefCount::increment()
{
    Census::referenced(kind_);
    return ++count_;
}

int RefCount::decrement()
{
    // A release at zero changes neither the count nor the census and returns -1, so a caller that
    // deletes on 0 never deletes twice.
    if (count_ <= 0) {
        ++overReleaseCount();
        return -1;
    }
    Census::unreferenced(kind_);
    return --count_;
}

} // namespace tsvhost
