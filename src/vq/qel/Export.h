#pragma once
// Classes whose type information must be one across modules (interfaces that
// plug-ins implement or call, exception classes) are marked with VQ_SHARED so
// that dynamic_cast and catch work between shared objects.
#define VQ_SHARED __attribute__((visibility("default")))
// The library's C entry points.
#define VQ_EXPORT extern "C" __attribute__((visibility("default")))
