#pragma once
// The host object handed to ShowTarsivel as its first argument: it answers for
// the host's dialog services.
#include <QDialog>
#include <QPointer>
#include <QString>

#include <string>

#include "objects/Census.h"
#include "variable/HostDialogServices.h"

class QTranslator;

namespace tsvhost {

class DialogHost final : public vq::variable::HostDialogServices {
public:
    // How QueryInterface answers for the dialog services.
    enum class Answer { Services, NoInterface, NullInterface };

    // One reference for the caller.
    static DialogHost* make();

    win::HRESULT QueryInterface(win::REFIID iid, void** object) override;
    win::ULONG AddRef() override;
    win::ULONG Release() override;
    win::HRESULT createDialog(vq::variable::DialogFactory factory, QDialog** slot) override;
    win::HRESULT loadTranslation(const vq::qel::WChar* fileName, int flags) override;
    win::HRESULT getHelpSubfolder(vq::qel::WChar** name) override;

    // Set-up by the host and by tests.
    void setAnswer(Answer answer) { answer_ = answer; }
    // false: createDialog stores no dialog (and does not call the factory).
    void setStoreDialog(bool store) { storeDialog_ = store; }
    // The folder searched for translation files.
    void setTranslationFolder(const QString& folder) { translationFolder_ = folder; }
    // A null text makes getHelpSubfolder hand back null.
    void setHelpSubfolder(const QString& name);

    // Recorded calls.
    int references() const { return refs_.value(); }
    int serviceQueries() const { return serviceQueries_; }
    int dialogsCreated() const { return dialogsCreated_; }
    int createDialogCalls() const { return createDialogCalls_; }
    // The last dialog the host stored; null once it is gone.
    QDialog* lastDialog() const { return lastDialog_.data(); }
    int translationRequests() const { return translationRequests_; }
    const QString& lastTranslationFile() const { return lastTranslationFile_; }
    int lastTranslationFlags() const { return lastTranslationFlags_; }
    bool translationInstalled() const { return translator_ != nullptr; }
    int helpSubfolderRequests() const { return helpSubfolderRequests_; }

private:
    DialogHost();
    ~DialogHost();
    void removeTranslator();

    RefCount refs_;
    Answer answer_ = Answer::Services;
    bool storeDialog_ = true;
    QString translationFolder_;
    bool helpSubfolderNull_ = false;
    std::u16string helpSubfolder_;
    int serviceQueries_ = 0;
    int dialogsCreated_ = 0;
    int createDialogCalls_ = 0;
    QPointer<QDialog> lastDialog_;
    int translationRequests_ = 0;
    QString lastTranslationFile_;
    int lastTranslationFlags_ = -1;
    QTranslator* translator_ = nullptr;
    int helpSubfolderRequests_ = 0;
};

} // namespace tsvhost
