#pragma once
// Counts what the stand-in host hands out, by kind, so tests can show that
// nothing is left behind or released twice.
#include <QString>

namespace tsvhost {

class Census {
public:
    static void made(const char* kind);
    static void destroyed(const char* kind);
    static void referenced(const char* kind);
    static void unreferenced(const char* kind);

    // Objects alive and references held, by kind or in total.
    static int live(const char* kind);
    static int liveTotal();
    static int references(const char* kind);
    static int referencesTotal();
    // Releases that found no reference to give back.
    static int overReleases();
    // "Kind: live n, refs m" for every kind not at zero.
    static QString report();
};

// The reference count of one stand-in object; the census follows it.
class RefCount {
public:
    explicit RefCount(const char* kind, int initial = 0);
    // Returns the new count.
    int increment();
    // Returns the new count; a release past zero is counted and refused.
    int decrement();
    int value() const { return count_; }

private:
    const char* kind_;
    int count_;
};

} // namespace tsvhost
