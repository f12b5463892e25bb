// A library that the module tests pin: it stays loaded for the rest of their process.
extern "C" __attribute__((visibility("default"))) int tsvTestPinned() { return 5; }
