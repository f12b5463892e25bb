/*
 * A Qt page with two line edits, one for a logging period and one for a log file. attach builds
 * the widgets once. load clears them when a different configuration arrives and shows the
 * mapping's default values as placeholders. Each user edit of the period reruns checkPeriod, which
 * keeps at most one error message posted through the dialog's feedback. save either removes the
 * page's features or, once the period passes validation, adds them and writes only the non-empty
 * fields as default values, stopping at the first host error.
 */
#include "LoggingPage.h"

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QString>

#include <cstdint>

#include "variable/Configuration.h"
#include "variable/FeatureRegistry.h"
#include "variable/dialog/Exceptions.h"
#include "variable/dialog/PageContainer.h"
#include "variable/dialog/PageFeedback.h"
#include "variable/dialog/Tarsivel.h"
#include "vq/qel/String.h"

namespace sample {

using vq::qel::WString;
using vq::variable::Configuration;

namespace {

// One hour in milliseconds, the top of the accepted period range.
const long long maxPeriod = 3600000;
const char16_t* const periodKey = u"vq.logging.period";
const char16_t* const fileKey = u"vq.logging.file";

// The length is passed, so the text need not be null-terminated.
QString toQt(const WString& text)
{
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

WString fromQt(const QString& text)
{
    // The text is read up to the null terminator that QString::utf16 supplies.
    return WString(reinterpret_cast<const char16_t*>(text.utf16()));
}

// The mapping's default-value entry under `key`, or null.
const vq::variable::DefaultValueEntry* findDefault(vq::variable::dialog::Tarsivel* dialog,
                                                    Configuration* configuration, const char16_t* key)
{
    // A missing dialog, registry or mapping at any step yields null; otherwise the result is the
    // first entry whose key matches.
    vq::variable::FeatureRegistry* registry = dialog ? dialog->featureRegistry() : nullptr;
    vq::variable::VariableMapping* mapping = registry ? registry->findMapping(configuration) : nullptr;
    if (!mapping)
        return nullptr;
    const WString wanted(key);
    for (const vq::variable::DefaultValueEntry& entry : mapping->getDefaultValues())
        if (entry.key == wanted)
            return &entry;
    return nullptr;
}

bool hasFeature(Configuration* configuration, const WString& name)
{
    // A linear scan by name; the caller must pass a non-null configuration.
    for (vq::variable::Feature* feature : configuration->getFeatures())
        if (feature->getName() == name)
            return true;
    return false;
}

} // namespace

LoggingPage::LoggingPage() : name_(u"Logging")
{
    // required_ stays empty, so the page needs no prerequisite feature; features_ lists the one
    // feature it switches on and off.
    features_.push_back(WString(u"Logging"));
}

LoggingPage::~LoggingPage()
{
    // The widgets belong to the dialog and may outlive the page.
    for (const QMetaObject::Connection& connection : connections_)
        QObject::disconnect(connection);
}

const WString& LoggingPage::name() const
{
    return name_;
}

const vq::qel::DLLVector<WString>& LoggingPage::requiredFeatures() const
{
    return required_;
}

const vq::qel::DLLVector<WString>& LoggingPage::pageFeatures() const
{
    return features_;
}

void LoggingPage::attach(vq::variable::dialog::PageContainer* container)
{
    // A page that is already attached keeps its widgets; period_ becomes null again only when Qt
    // deletes the edit.
    if (period_)
        return;
    dialog_ = container->dialog();
    // Every widget is parented to the container, which owns and deletes them.
    auto* layout = new QFormLayout(container);
    period_ = new QLineEdit(container);
    period_->setObjectName(QStringLiteral("logPeriod"));
    file_ = new QLineEdit(container);
    file_->setObjectName(QStringLiteral("logFile"));
    layout->addRow(new QLabel(QObject::tr("Log period (ms):"), container), period_);
    layout->addRow(new QLabel(QObject::tr("Log file:"), container), file_);
    // textEdited fires only on user edits, not on clear or setText, so load calls checkPeriod
    // itself. Using period_ as the context object also drops the connection when the edit is
    // destroyed.
    connections_.push_back(QObject::connect(period_.data(), &QLineEdit::textEdited, period_.data(),
                                            [this](const QString&) { checkPeriod(); }));
}

long long LoggingPage::typedPeriod() const
{
    // Before attach there is no field, so the period counts as invalid.
    if (!period_)
        return -1;
    const QString text = period_->text().trimmed();
    if (text.isEmpty())
        return 0;
    bool ok = false;
    // For example, " 250 " gives 250 and "" gives 0, while "0", "3600001", "1.5" and "abc" each
    // give -1.
    const long long value = text.toLongLong(&ok);
    return ok && value >= 1 && value <= maxPeriod ? value : -1;
}

void LoggingPage::checkPeriod()
{
    vq::variable::dialog::PageFeedback* feedback = dialog_ ? dialog_->feedback() : nullptr;
    if (!feedback)
        return;
    // messageId_ is -1 while nothing is posted. Only a change between valid and invalid touches
    // the feedback, so repeated invalid edits post a single message.
    const bool valid = typedPeriod() != -1;
    if (valid && messageId_ != -1) {
        feedback->removeMessage(this, messageId_);
        messageId_ = -1;
    } else if (!valid && messageId_ == -1) {
        messageId_ = feedback->postError(
            this, fromQt(QObject::tr("The log period must be a whole number of milliseconds from 1 to %1.")
                             .arg(maxPeriod)));
    }
}

void LoggingPage::load(Configuration* configuration)
{
    if (!period_)
        return;
    // Configurations are compared by address, so returning to the same one keeps the typed text
    // and the placeholders.
    if (editing_.get() != configuration) {
        // A new run: nothing typed yet. The mapping's defaults are what a
        // variable that never set its own values uses.
        editing_ = configuration;
        QString period;
        // Only an Int64 default appears in the placeholder; any other kind, or a missing entry,
        // leaves the plain hint.
        if (const auto* entry = findDefault(dialog_, configuration, periodKey))
            if (entry->value && entry->value->kind() == vq::variable::DefaultValue::Int64)
                period = QString::number(*static_cast<const std::int64_t*>(entry->value->payload()));
        QString file;
        if (const auto* entry = findDefault(dialog_, configuration, fileKey))
            if (entry->value && entry->value->kind() == vq::variable::DefaultValue::Text)
                file = toQt(WString(*static_cast<const vq::qel::String*>(entry->value->payload())));
        // Clearing does not emit textEdited, so no check runs until the call below.
        period_->clear();
        file_->clear();
        period_->setPlaceholderText(period.isEmpty() ? QObject::tr("as the variable holds it")
                                                     : QObject::tr("as the variable holds it (default %1)").arg(period));
        file_->setPlaceholderText(file.isEmpty() ? QObject::tr("as the variable holds it")
                                                 : QObject::tr("as the variable holds it (default %1)").arg(file));
    }
    // The dialog removed what the page posted when it was shown or switched off.
    messageId_ = -1;
    // The message is posted again if kept text is still invalid; an empty field is valid and posts
    // nothing.
    checkPeriod();
}

void LoggingPage::save(Configuration* configuration, bool enabled)
{
    // Without a dialog there is no registry, so no feature is added or removed.
    vq::variable::FeatureRegistry* registry = dialog_ ? dialog_->featureRegistry() : nullptr;
    if (!enabled) {
        // Switched off: the page's features leave the configuration.
        for (const WString& name : features_) {
            // Only features that the configuration holds are removed, so a second save of a
            // disabled page removes nothing.
            if (!hasFeature(configuration, name))
                continue;
            if (vq::variable::Feature* feature = registry ? registry->findFeature(name.data()) : nullptr) {
                configuration->removeFeature(feature);
                if (configuration->getLastError() != 0)
                    return; // the dialog reports the host's error
            }
        }
        return;
    }
    // The period is validated before any feature is added, so an invalid period leaves the
    // configuration unchanged, and its message is posted before UserError is thrown.
    const long long period = typedPeriod();
    if (period == -1) {
        checkPeriod();
        throw vq::qel::stampAndCopy(vq::variable::dialog::exception::UserError(), "sample/LoggingPage", 1);
    }
    for (const WString& name : features_) {
        if (hasFeature(configuration, name))
            continue;
        if (vq::variable::Feature* feature = registry ? registry->findFeature(name.data()) : nullptr) {
            configuration->addFeature(feature);
            if (configuration->getLastError() != 0)
                return; // the dialog reports the host's error
        }
    }
    // An empty field leaves the variable's own value alone.
    if (period != 0) {
        // A mapping without this key skips the write silently; the value is passed by address as
        // an int64.
        if (const auto* entry = findDefault(dialog_, configuration, periodKey)) {
            const std::int64_t value = period;
            configuration->setDefaultValue(*entry, &value);
            if (configuration->getLastError() != 0)
                return;
        }
    }
    // The text is not trimmed, so a field holding only spaces is written as it stands.
    const QString file = file_ ? file_->text() : QString();
    if (!file.isEmpty()) {
        if (const auto* entry = findDefault(dialog_, configuration, fileKey)) {
            // Host texts are ANSI.
            const vq::qel::String value(fromQt(file));
            configuration->setDefaultValue(*entry, &value);
            if (configuration->getLastError() != 0)
                return;
        }
    }
}

bool LoggingPage::hasHelp() const
{
    return true;
}

bool LoggingPage::showHelp()
{
    // Help needs a dialog and counts as shown only when the dialog's showHelp returns 0.
    return dialog_ && dialog_->showHelp("logging", "sample.chm") == 0;
}

bool LoggingPage::enabledWhenReadOnly() const
{
    return false;
}

} // namespace sample
