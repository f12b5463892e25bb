#pragma once
// The stand-in host helper handed to ShowTarsivel.
#include <map>
#include <string>
#include <string_view>

#include <QList>
#include <QPair>
#include <QString>

#include "objects/Census.h"
#include "variable/ZTHelper.h"

namespace tsvhost {

class HostHelper final : public vq::variable::ZTHelper2 {
public:
    // One reference for the caller.
    static HostHelper* make();

    void addRef() override;
    void release() override;
    int loadControlType(const char* path, ZtVariant** type, HostTextHandle* name) override;
    int getTypeImage(ZtVariant* type, int* depth, std::uint8_t** pixels, int* width, int* height) override;
    int compareTypes(ZtVariant* a, ZtVariant* b) override;
    int getResourceFolder(HostPath path) override;
    bool isRuntimeHost() override;
    int getTypeInfo(ZtVariant* type, int* kind, void* reserved, char** name) override;
    bool getErrorText(int code, char** text) override;
    int showHelp(const char* topic, const char* file) override;
    int getDialogFolder(HostPath path) override;

    // Set-up by the host and by tests.
    void setResourceFolder(const QString& folder) { resourceFolder_ = folder; }
    const QString& resourceFolder() const { return resourceFolder_; }
    // An empty folder makes getDialogFolder fail.
    void setDialogFolder(const QString& folder) { dialogFolder_ = folder; }
    void setRuntimeHost(bool runtimeHost) { runtimeHost_ = runtimeHost; }
    void setErrorText(int code, const QString& text) { errorTexts_[code] = text; }
    void removeErrorText(int code) { errorTexts_.erase(code); }
    // What showHelp answers (0: shown).
    void setHelpResult(int result) { helpResult_ = result; }

    // Recorded calls.
    const QList<QPair<QString, QString>>& helpRequests() const { return helpRequests_; }
    int calls(const QString& operation) const;
    int references() const { return refs_.value(); }

    // The fixed-point kind getTypeInfo answers.
    static constexpr int kFixedPointKind = 15;

private:
    HostHelper();
    ~HostHelper();
    void count(const char* operation)
    {
        // Counted on every host call: no text is made once an operation is
        // known, and a call like the one before finds its counter at once
        // (a map's counters stay where they are).
        if (operation == lastOperation_) {
            ++*lastCounter_;
            return;
        }
        auto known = calls_.find(std::string_view(operation));
        if (known == calls_.end())
            known = calls_.emplace(operation, 0).first;
        ++known->second;
        lastOperation_ = operation;
        lastCounter_ = &known->second;
    }

    RefCount refs_;
    QString resourceFolder_;
    QString dialogFolder_;
    bool runtimeHost_ = false;
    int helpResult_ = 0;
    std::map<int, QString> errorTexts_;
    QList<QPair<QString, QString>> helpRequests_;
    std::map<std::string, int, std::less<>> calls_;
    const char* lastOperation_ = nullptr;
    int* lastCounter_ = nullptr;
};

} // namespace tsvhost
