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
    // Fill the widgets from the configuration (borrowed for the call), the
    // run's working copy. The dialog calls it for a page of its list each time
    // the page is shown (page 0 as every run starts, any page when the user
    // picks it) and when the user switches it on; a page whose load throws is
    // neither shown nor switched on. (Attribute configuration pages are
    // loaded and saved by page 0.)
    virtual void load(Configuration* configuration) = 0;
    // Write the page into the configuration; enabled false: the page was
    // switched off and its features are to leave the configuration.
    // Failures: vq::qel::exception::Exception or a non-zero getLastError.
    // Called with true when the user leaves the page for another and at OK for
    // the page shown, only while the page is on and enabled (not in a
    // read-only run, nor for a read-only configuration unless
    // enabledWhenReadOnly); any failure then keeps the page shown, and the
    // dialog open at OK, and is shown in an error box. Called with false when
    // the user switches the page off, after its messages were removed;
    // exception::InvalidConfiguration and exception::UserError are ignored
    // then, and any other failure, or a feature of the page left in the
    // configuration, keeps the page on.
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
