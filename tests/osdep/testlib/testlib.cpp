// A small library for module tests: one export of its own, one call into its dependency.
extern "C" int tsvTestDependency();
extern "C" __attribute__((visibility("default"))) int tsvTestAnswer() { return 42; }
extern "C" __attribute__((visibility("default"))) int tsvTestViaDependency() { return tsvTestDependency() + 1; }
