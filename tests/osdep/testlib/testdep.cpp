// A dependency of the test library; its symbol must not be found through it.
extern "C" __attribute__((visibility("default"))) int tsvTestDependency() { return 7; }
