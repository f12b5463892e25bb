/*
 * Implements the data-type tests' support. A host helper template sends its calls to the tsvhost
 * runtime, and switches can make it fail, return a fixed image or run a hook afterwards. It also
 * provides recorded feedback and prompts, thin wrappers over the runtime's ztrtTest_ counters, and
 * PageFixture. SetUp resets the runtime and records the counts of live variants, paths and
 * buffers. TearDown releases the page, container, sources, prompts and model before comparing
 * those counts again, so anything the page leaves behind shows up. attachPage must come before
 * loadPage, which loads into the page it creates.
 */
#include "GeneralTypesSupport.h"

#include "ztrt_test.h"

#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QStandardItemModel>

namespace vq::variable::dialog {

// Converts the path to UTF-8 for the page's String type before forwarding it.
int GeneralTypesTestAccess::addCustomControlType(const QString& path, bool check, bool* ok)
{
    return p->addCustomControlType(vq::qel::String(path.toUtf8().constData()), check, ok);
}

} // namespace vq::variable::dialog

namespace generaltypes_test {

namespace prompt = vq::variable::dialog::prompt;

template <class Base>
int HelperT<Base>::loadControlType(const char* path, ZtVariant** type, HostTextHandle* name)
{
    return tsvhost::loadControlFile(path, type, name);
}

template <class Base>
int HelperT<Base>::getTypeImage(ZtVariant* type, int* depth, std::uint8_t** pixels, int* width, int* height)
{
    // Counted on every call, including failing ones.
    ++imageCalls;
    // The buffer handed out on failure is still counted by the runtime, so TearDown's buffer check
    // shows whether the page frees it.
    if (imageFails) {
        // A failing helper that hands out a buffer all the same.
        *pixels = static_cast<std::uint8_t*>(DSNewPtr(4));
        return ZTRT_ERR_NOT_SUPPORTED;
    }
    if (!useFixedImage) {
        const int result = tsvhost::controlTypeImage(type, depth, pixels, width, height);
        // The hook runs only after an image has been produced, and never on the failing path.
        if (afterTypeImage)
            afterTypeImage();
        return result;
    }
    *depth = fixedDepth;
    *width = fixedWidth;
    *height = fixedHeight;
    *pixels = static_cast<std::uint8_t*>(DSNewPtr(size_t(fixedBytes.size())));
    memcpy(*pixels, fixedBytes.constData(), size_t(fixedBytes.size()));
    if (afterTypeImage)
        afterTypeImage();
    return 0;
}

template <class Base>
int HelperT<Base>::compareTypes(ZtVariant* a, ZtVariant* b)
{
    // With everythingEqual set, even null pointers compare as equal.
    if (everythingEqual)
        return 0;
    // Two nulls are equal, and one null against a type gives 1.
    if (!a || !b)
        return a == b ? 0 : 1;
    return ZtVariantCompare(a, b);
}

template <class Base>
int HelperT<Base>::getResourceFolder(HostPath path)
{
    // An empty folder reports not found without running the hook.
    if (resourceFolder.isEmpty())
        return ZTRT_ERR_NOT_FOUND;
    const int result = tsvhost::fillPath(path, resourceFolder);
    // The hook runs after fillPath whatever fillPath returned.
    if (afterResourceFolder)
        afterResourceFolder();
    return result;
}

template <class Base>
int HelperT<Base>::getTypeInfo(ZtVariant* type, int* kind, void*, char** name)
{
    // Cleared first, so every early return leaves no name behind.
    if (name)
        *name = nullptr;
    if (!type)
        return ZTRT_ERR_ARGUMENT;
    if (kind)
        *kind = tsvhost::isFixedPoint(type) ? 15 : ZtVariantGetKind(type);
    if (name && !namelessTypes)
        *name = tsvhost::newHostText(tsvhost::variantName(type));
    return 0;
}

template <class Base>
bool HelperT<Base>::getErrorText(int code, char** text)
{
    const auto own = errorTexts.find(code);
    *text = tsvhost::newHostText(own != errorTexts.end() ? own->second : QStringLiteral("text of %1").arg(code));
    if (afterErrorText)
        afterErrorText();
    return true;
}

// Explicit instantiations for both bases, because the member definitions exist only in this file.
template class HelperT<vq::variable::ZTHelper>;
template class HelperT<vq::variable::ZTHelper2>;

int Helper2::getDialogFolder(HostPath path)
{
    // Same contract as getResourceFolder, but without a hook.
    if (dialogFolder.isEmpty())
        return ZTRT_ERR_NOT_FOUND;
    return tsvhost::fillPath(path, dialogFolder);
}

void RecordingFeedback::removeMessage(vq::variable::dialog::Page*, int id)
{
    standing.erase(id);
    removed.push_back(id);
    // Erase-remove drops every occurrence of the id from live.
    live.erase(std::remove(live.begin(), live.end(), id), live.end());
}

// Installs a handler that answers prompts from the queues in FIFO order. Messages fall back to
// prompt::defaultAnswer, and file requests fall back to an empty name. Each request is recorded
// before it is answered.
Prompts::Prompts()
{
    prompt::Handler handler;
    handler.message = [this](const prompt::MessageRequest& request) {
        messages.push_back(request);
        if (answers.empty())
            return prompt::defaultAnswer(request);
        const auto answer = answers.front();
        answers.pop_front();
        return answer;
    };
    // Dialogs are not run; each one reports its default result.
    handler.dialog = [](QDialog&, int defaultResult) { return defaultResult; };
    handler.openFileName = [this](const prompt::FileRequest& request) {
        fileRequests.push_back(request);
        if (files.empty())
            return QString();
        const QString file = files.front();
        files.pop_front();
        return file;
    };
    prompt::setHandler(handler);
}

Prompts::~Prompts()
{
    // Installs an empty Handler so that no later prompt reaches lambdas that capture this
    // destroyed object.
    prompt::setHandler(prompt::Handler());
}

void writeFile(const QString& path, const QByteArray& text)
{
    // Creates the parent folders first, so that paths like numbers/double.ctl can be written.
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    // On failure, ASSERT_TRUE leaves this void function before anything is written.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    file.write(text);
}

int64_t Runtime::liveVariants() { return ztrtTest_liveVariants(); }
int64_t Runtime::livePaths() { return ztrtTest_livePaths(); }
int64_t Runtime::livePtrs() { return ztrtTest_livePtrs(); }
int64_t Runtime::badFrees() { return ztrtTest_badFrees(); }
int64_t Runtime::cinterfaceOpen() { return ztrtTest_cinterfaceOpen(); }
QString Runtime::cinterfaceLog() { return QString::fromUtf8(ztrtTest_cinterfaceLog()); }
void Runtime::clearCInterfaceLog() { ztrtTest_cinterfaceClearLog(); }
uint32_t Runtime::hostSetting(uint32_t id) { return ztrtTest_hostSetting(id); }
void Runtime::setHostSetting(uint32_t id, uint32_t value) { ztrtTest_setHostSetting(id, value); }
void Runtime::failNext(const char* function, int32_t code) { ztrtTest_failNext(function, code, 0); }

std::unique_ptr<tsvhost::HostModel> loadModel()
{
    QString error;
    auto model = tsvhost::HostModel::fromFile(QStringLiteral(TSV_TEST_DIR "/model.json"), &error);
    EXPECT_TRUE(model) << error.toStdString();
    return model;
}

ZtVariant* makeType(const char* json)
{
    QString error;
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray(json));
    // Text that parses to a JSON object is used as that object; anything else becomes a JSON
    // string, so "double" (not valid JSON) turns into the string value "double".
    ZtVariant* type = tsvhost::variantFromJson(doc.isObject() ? QJsonValue(doc.object()) : QJsonValue(QString::fromUtf8(json)), &error);
    EXPECT_TRUE(type) << error.toStdString();
    return type;
}

void PageFixture::SetUp()
{
    ASSERT_TRUE(temp.isValid());
    // The runtime is reset before the baselines are read, so earlier tests' leftovers are not
    // counted.
    ztrtTest_reset();
    variantsAtStart = Runtime::liveVariants();
    pathsAtStart = Runtime::livePaths();
    ptrsAtStart = Runtime::livePtrs();
    model = loadModel();
    ASSERT_TRUE(model);
    prompts = std::make_unique<Prompts>();
    dialog.registry = model->registry();
    dialog.hostHelper = &helper;
}

void PageFixture::TearDown()
{
    // Releases in order: page, container, loaded sources, prompt handler, then model, all before
    // the live counts are compared.
    page.reset();
    container.reset();
    sources.clear();
    prompts.reset();
    model.reset();
    EXPECT_EQ(Runtime::liveVariants(), variantsAtStart) << "data types left behind";
    EXPECT_EQ(Runtime::livePaths(), pathsAtStart) << "host paths left behind";
    EXPECT_EQ(Runtime::livePtrs(), ptrsAtStart) << "host buffers left behind";
    EXPECT_EQ(Runtime::badFrees(), 0);
}

void PageFixture::writeSampleTypes()
{
    writeFile(typesFolder() + "/boolean.ctl", "type=boolean\nlabel=Boolean\n");
    writeFile(typesFolder() + "/numbers/double.ctl", "type=double\nlabel=Double\n");
    writeFile(typesFolder() + "/numbers/fxp.ctl",
              "type=fixedPoint\nsigned=1\nwordLength=16\nintegerWordLength=8\nlabel=Fixed point\n");
    writeFile(typesFolder() + "/string.ctl", "type=string\nlabel=String\n");
}

void PageFixture::attachPage(bool withTypes)
{
    // Both helpers share the resource folder temp/res, which typesFolder lies under.
    helper.resourceFolder = temp.path() + QStringLiteral("/res");
    plainHelper.resourceFolder = helper.resourceFolder;
    if (withTypes)
        writeSampleTypes();
    page = new GeneralPage;
    container = std::make_unique<TestContainer>(page.get(), &dialog);
    // The container must exist before attach, since it holds both the page and the dialog
    // interface.
    page->attach(container.get());
}

void PageFixture::loadPage(const QString& configurationId)
{
    QString error;
    // adopt takes over the reference that makeConfiguration returns, and keeping it in sources
    // keeps the configuration alive until TearDown.
    RefPointer<Configuration> source = RefPointer<Configuration>::adopt(model->makeConfiguration(configurationId, &error));
    ASSERT_TRUE(source) << error.toStdString();
    sources.push_back(source);
    page->load(source.get());
}

QStringList PageFixture::rowTexts() const
{
    QStringList texts;
    QStandardItemModel* rows = access().dataTypeModel();
    for (int row = 0; row < rows->rowCount(); ++row)
        texts << rows->item(row)->text();
    return texts;
}

int PageFixture::rowOf(const QString& text) const
{
    // -1 when no row has that text.
    return int(rowTexts().indexOf(text));
}

} // namespace generaltypes_test
