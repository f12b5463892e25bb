/*
 * Implements the host's dialog services behind a reference-counted interface and records each call
 * so tests can read back what was asked. Setters decide how QueryInterface, createDialog,
 * loadTranslation and getHelpSubfolder answer. The counters and last values those calls record are
 * read through the header's accessors. A translator loaded by loadTranslation stays installed in
 * the application until the next request or until destruction.
 */
#include "objects/DialogHost.h"

#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QTranslator>

#include "objects/ObjectModel.h"
#include "objects/Text.h"

namespace tsvhost {

namespace {
const char kKind[] = "HostDialogServices";

// Reference counts are returned as ULONG, so a count below zero is reported as 0.
win::ULONG counted(int value) { return value < 0 ? 0 : static_cast<win::ULONG>(value); }
} // namespace

DialogHost* DialogHost::make() { return new DialogHost(); }

// The count starts at 1, the reference make hands to its caller. The help subfolder starts as
// "variable" until setHelpSubfolder changes it.
DialogHost::DialogHost() : refs_(kKind, 1), helpSubfolder_(u"variable") { Census::made(kKind); }

DialogHost::~DialogHost()
{
    removeTranslator();
    Census::destroyed(kKind);
}

void DialogHost::removeTranslator()
{
    if (!translator_)
        return;
    // Unregistering needs a running application, but the translator is deleted even when there is
    // none.
    if (QCoreApplication::instance())
        QCoreApplication::removeTranslator(translator_);
    delete translator_;
    translator_ = nullptr;
}

win::HRESULT DialogHost::QueryInterface(win::REFIID iid, void** object)
{
    if (!object)
        return win::E_POINTER;
    *object = nullptr;
    // IUnknown is answered whatever answer_ says; only requests for the dialog services are
    // counted and shaped by answer_.
    if (iid == kIID_IUnknown) {
        AddRef();
        *object = static_cast<win::IUnknown*>(this);
        return win::S_OK;
    }
    if (iid != vq::variable::IID_HostDialogServices)
        return win::E_NOINTERFACE;
    ++serviceQueries_;
    switch (answer_) {
    case Answer::NoInterface: return win::E_NOINTERFACE;
    // Reports success but leaves *object null.
    case Answer::NullInterface: return win::S_OK;
    case Answer::Services: break;
    }
    AddRef();
    *object = static_cast<vq::variable::HostDialogServices*>(this);
    return win::S_OK;
}

win::ULONG DialogHost::AddRef() { return counted(refs_.increment()); }

win::ULONG DialogHost::Release()
{
    const int left = refs_.decrement();
    if (left == 0)
        delete this;
    // The result comes from the local count, because the object may already be deleted by this
    // point.
    return counted(left);
}

win::HRESULT DialogHost::createDialog(vq::variable::DialogFactory factory, QDialog** slot)
{
    ++createDialogCalls_;
    if (!factory || !slot)
        return win::E_POINTER;
    // When storing is off, the factory is not called and *slot is left as it was.
    if (!storeDialog_)
        return win::S_FALSE;
    QDialog* dialog = factory();
    *slot = dialog;
    lastDialog_ = dialog;
    // A factory that returns null still gives S_OK but is not counted as a created dialog.
    if (dialog)
        ++dialogsCreated_;
    return win::S_OK;
}

win::HRESULT DialogHost::loadTranslation(const vq::qel::WChar* fileName, int flags)
{
    ++translationRequests_;
    // The name and flags are recorded before any check, so rejected requests show up as well.
    lastTranslationFile_ = fromW(fileName);
    lastTranslationFlags_ = flags;
    if (lastTranslationFile_.isEmpty())
        return win::E_INVALIDARG;
    // The previous translator is removed before the new file is tried, so a skipped or failed load
    // leaves no translator installed.
    removeTranslator();
    const QString path = QDir(translationFolder_).filePath(lastTranslationFile_);
    if (translationFolder_.isEmpty() || !QFileInfo(path).isFile() || !QCoreApplication::instance())
        return win::S_FALSE;
    auto* translator = new QTranslator();
    if (!translator->load(path)) {
        delete translator;
        return win::E_FAIL;
    }
    QCoreApplication::installTranslator(translator);
    translator_ = translator;
    return win::S_OK;
}

win::HRESULT DialogHost::getHelpSubfolder(vq::qel::WChar** name)
{
    ++helpSubfolderRequests_;
    if (!name)
        return win::E_POINTER;
    *name = helpSubfolderNull_ ? nullptr : helpSubfolder_.data();
    return win::S_OK;
}

void DialogHost::setHelpSubfolder(const QString& name)
{
    // A null QString makes getHelpSubfolder hand back null, while an empty but non-null one hands
    // back an empty text.
    helpSubfolderNull_ = name.isNull();
    helpSubfolder_.assign(reinterpret_cast<const char16_t*>(name.utf16()), static_cast<size_t>(name.size()));
}

} // namespace tsvhost
