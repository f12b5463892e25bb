#pragma once
// The one entry point of a plug-in library.
//
// The library is the file that the descriptor's root attribute "lib" names,
// relative to the plug-in's folder; ".dll" is added to a file name without a
// dot, so lib="sample" loads "<plug-in folder>/sample.dll" (here an ELF shared
// object under that name). It is loaded once per plug-in, while the first
// ShowTarsivel makes the dialog's application object, and unloaded by
// DestroyTarsivel once the dialog and the plug-in have let go of its objects.
#include "vq/qel/IRefCounted.h"
#include "vq/qel/WChar.h"

// Exported undecorated as "GetInterface"; this declaration exports the
// plug-in's definition. Called on the host's thread once per "vdlg-iface"
// element of the descriptor that has an "iid", in their order, with the
// element's "class", or its "iid" when the class is absent or empty
// (NUL-terminated UTF-16).
// Returns the object for that name, or null when the library has none (the
// element is skipped); an exception leaves the whole plug-in out. For an
// element whose "iid" is "vq.variable.dialog.Page" the pointer must be the
// object's Page interface, and the object a QtPage.
// The caller takes the first reference at once and releases it when the
// plug-in goes at teardown: hand over no reference, so a new
// RefCountedImplementation object is returned with its count still 0 (or keep
// a reference of the library's own). The object deletes itself when its last
// reference goes.
extern "C" __attribute__((visibility("default"))) vq::qel::IRefCounted* GetInterface(const vq::qel::WChar* name);
