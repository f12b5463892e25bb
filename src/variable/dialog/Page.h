#pragma once
// The page interface: every page of the dialog (the built-in page 0, plug-in
// pages, attribute configuration pages) is reached only through it.
#include "vq/qel/DLLVector.h"
#include "vq/qel/Export.h"
#include "vq/qel/IRefCounted.h"
#include "vq/qel/WString.h"

namespace vq {
namespace variable {
class Configuration;

namespace dialog {

// Counted: a page ends when its last reference is released, never through
// this interface's destructor.
// Lifetime of what the dialog hands a page: its container, and through it the
// Tarsivel with its event manager, feedback, feature registry and helper,
// stay valid until the dialog releases the page (at teardown), the page's
// destructor included when that release is its last. A page kept alive past
// it by references of its own must not use them afterwards.
class VQ_SHARED Page : public vq::qel::RefCountedInterface<Page> {
public:
    // The title; also the translation key of the list row and of "Enable %1".
    virtual const vq::qel::WString& name() const = 0;
    // Features the page needs; one that does not support the data type
    // makes the page neither active nor toggleable.
    virtual const vq::qel::DLLVector<vq::qel::WString>& requiredFeatures() const = 0;
    // Features the page switches on and off, sorted ascending (case-insensitive).
    virtual const vq::qel::DLLVector<vq::qel::WString>& pageFeatures() const = 0;
    // Fill the widgets from the configuration (borrowed for the call).
    virtual void load(Configuration* configuration) = 0;
    // Write the page into the configuration; enabled false: the page was
    // switched off and its features are to leave the configuration.
    // Failures: vq::qel::exception::Exception or a non-zero getLastError.
    virtual void save(Configuration* configuration, bool enabled) = 0;
    virtual bool hasHelp() const = 0;
    // True when help was shown.
    virtual bool showHelp() = 0;
    // True: the page stays enabled for a read-only configuration.
    virtual bool enabledWhenReadOnly() const = 0;

protected:
    Page() = default;
    ~Page() = default;
};

} // namespace dialog
} // namespace variable
} // namespace vq
