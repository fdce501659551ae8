/*
 * Carries out one display of the reading pane. Settings are read in one go, a fresh security key
 * is drawn and published, and the items are loaded into a data document whose markup fields are
 * made well-formed. The style is then ensured in the temporary folder, and TMicrocontent renders
 * the page into the next of the rotating page files. Afterwards WritePageKeyScript reopens the
 * file, finds the policy element the renderer wrote and inserts a script carrying the key right
 * after it. displayMutex_ lets one display or style change run at a time, while the key is atomic
 * and the last page file has its own mutex, so readers on other threads do not wait for a display.
 */
#include "render/BRPageBuilder.h"

#include "common/BRIOUtils.h"
#include "platform/BRPaths.h"
#include "render/BRContentSecurity.h"
#include "render/BRDisplayQueries.h"
#include "render/BRHtmlFragment.h"
#include "retrieval/BRXmlUtils.h"
#include "settings/BROptions.h"

#include <algorithm>
#include <filesystem>
#include <random>
#include <system_error>

namespace brontle {

namespace fs = std::filesystem;

TBRPageSettings PageSettingsFromOptions() {
    TBROptions& options = Options();
    TBRPageSettings settings;
    settings.currentStyle = options.GetCurrentStyle();
    settings.removeUnsafeHtml = options.GetRemoveUnsafeHtml();
    settings.expandIndividual = options.GetExpandIndividual();
    settings.expandOverView = options.GetExpandOverView();
    settings.blockRemotePictures = options.GetBlockRemotePictures();
    settings.sort = CurrentItemSort();
    return settings;
}

int DrawSecurityKey() {
    // The key is all that keeps a page from acting on the store through the command channel, so
    // it comes from the system's random source rather than a seeded generator.
    std::random_device source;
    // The draw covers 0 to 899998 inclusive, so after adding 100000 the key runs from 100000 to
    // 998998 and always has six decimal digits; a draw of 0 gives 100000.
    std::uniform_int_distribution<int> draw(0, 899998);
    return 100000 + draw(source);
}

namespace {

// The first place at or after `from` where the UTF-16LE bytes hold `part` on a character
// boundary, or npos.
std::size_t FindUtf16(const std::string& bytes, const std::string& part, std::size_t from) {
    // A byte match at an odd offset would begin inside a UTF-16 character, so it is passed over
    // and the search resumes one byte later; a hit at offset 7 is skipped, one at 8 is returned.
    for (std::size_t at = bytes.find(part, from); at != std::string::npos;
         at = bytes.find(part, at + 1))
        if (at % 2 == 0)
            return at;
    return std::string::npos;
}

} // namespace

void WritePageKeyScript(const std::string& pageFile, const TMicrocontentOptions& options, int key) {
    // The renderer starts every page with this policy element, whose nonce is drawn for the page:
    // no text of a feed can stand in for it.
    const std::string policy = Utf8ToUtf16Le(ContentSecurityMetaElement(
        options.scriptNonce,
        options.blockRemoteContent ? TRemoteContent::Blocked : TRemoteContent::Allowed));
    // The policy is rebuilt with the same nonce and remote-content choice the renderer was given,
    // then converted to UTF-16LE, so it can be found byte for byte in the file as written.
    std::string page = ReadTextFile(pageFile);
    const std::size_t at = FindUtf16(page, policy, 0);
    // Without a nonce no inserted script could run under the policy, and without the policy
    // element there is no known place to insert it, so in both cases the file is left untouched.
    if (options.scriptNonce.empty() || at == std::string::npos)
        return;
    const std::string script = "<script nonce=\"" + options.scriptNonce + "\">const " +
                               std::string(kPageKeyConstant) + " = \"" + std::to_string(key) +
                               "\";</script>";
    // Placing the script directly after the policy puts the key ahead of all template content, so
    // it is defined before the template's own inline scripts run.
    page.insert(at + policy.size(), Utf8ToUtf16Le(script));
    WriteTextFile(pageFile, page);
}

namespace {

bool IsOneOf(std::string_view name, std::initializer_list<std::string_view> names) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

void MakeMarkupSelfContained(TBRXmlNode field, TBRHtmlFragmentCleaner& cleaner) {
    // The field's text is replaced by the cleaner's well-formed version of it; the one cleaner is
    // reused for every field of the document.
    field.SetText(cleaner.WellFormed(field.Text()));
}

} // namespace

void MakeItemTextsSelfContained(const TBRXmlDocument& data) {
    TBRHtmlFragmentCleaner cleaner;
    const TBRXmlNode root = data.DocumentElement();
    // A document without a root element gives a null node, and the loop then does not run; each
    // child element of the root is taken as one item.
    for (TBRXmlNode item = root ? root.FirstChildElement() : TBRXmlNode(); item;
         item = item.NextSiblingElement()) {
        for (TBRXmlNode field = item.FirstChildElement(); field;
             field = field.NextSiblingElement()) {
            const std::string name = field.Name();
            if (IsOneOf(name, {"title", "author", "description", "feedTitle", "feedImageTitle",
                               "feedImageDescription"})) {
                MakeMarkupSelfContained(field, cleaner);
            } else if (name == "comment") {
                for (TBRXmlNode part = field.FirstChildElement(); part;
                     part = part.NextSiblingElement())
                    if (IsOneOf(part.Name(), {"title", "author", "description"}))
                        MakeMarkupSelfContained(part, cleaner);
            }
        }
    }
}

namespace {

std::string WithSlash(std::string folder) {
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    return folder;
}

} // namespace

// tempFolder_ is declared before styles_, so it is already set when styles_ receives it; styles
// therefore unpack into the same folder the pages are written to.
TBRPageBuilder::TBRPageBuilder(std::string tempFolder, std::string stylesFolder)
    : tempFolder_(WithSlash(tempFolder.empty() ? GetTempFolder() : std::move(tempFolder))),
      styles_(std::move(stylesFolder), tempFolder_) {}

std::string TBRPageBuilder::PageFilePath(int number) const {
    // With tempFolder_ "/tmp/x/", page 3 is "/tmp/x/3.html".
    return tempFolder_ + std::to_string(number) + ".html";
}

std::string TBRPageBuilder::LastPageFile() const {
    std::lock_guard lock(lastPageMutex_);
    return lastPageFile_;
}

bool TBRPageBuilder::IsCurrentSecurityKey(std::string_view text) const {
    // The key is compared as text, so it must arrive exactly in decimal form: "123456" matches
    // 123456, while "0123456" or " 123456" does not.
    return text == std::to_string(securityKey_.load());
}

std::string TBRPageBuilder::ApplyStyle(const std::string& style) {
    std::lock_guard lock(displayMutex_);
    return styles_.Apply(style, reportError_);
}

std::optional<TBRRenderedPage> TBRPageBuilder::DisplayItems(const std::vector<int>& ids,
                                                            std::stop_token stop) {
    // Checked before reading settings or taking the shared connection, so an empty selection does
    // no work.
    if (ids.empty())
        return std::nullopt;
    return DisplayItems(ids, PageSettingsFromOptions(), SharedConnection(), std::move(stop));
}

std::optional<TBRRenderedPage> TBRPageBuilder::DisplayItems(const std::vector<int>& ids,
                                                            const TBRPageSettings& settings,
                                                            Connection& connection,
                                                            std::stop_token stop) {
    if (ids.empty())
        return std::nullopt;
    // Held for the whole display, so ApplyStyle and other displays wait until this page has been
    // written.
    std::lock_guard lock(displayMutex_);

    TBRRenderedPage page;
    page.securityKey = DrawSecurityKey();
    // The key is published before anything is loaded, so the previous page's key stops being
    // accepted even when this display is then cancelled.
    securityKey_.store(page.securityKey);
    if (stop.stop_requested())
        return std::nullopt;

    std::optional<TBRDisplayData> data = LoadDisplayData(ids, settings.sort, connection, stop);
    if (!data || stop.stop_requested())
        return std::nullopt;
    page.itemCount = data->rows.size();

    TBRDisplayDocument document =
        BuildDisplayDocument(data->rows, page.securityKey, data->comments, data->enclosures,
                             settings.expandIndividual, settings.expandOverView, reportError_);
    page.kind = document.kind;
    // The loaded rows are released once the document is built, before the style and rendering
    // steps.
    data.reset();
    MakeItemTextsSelfContained(document.document);
    if (stop.stop_requested())
        return std::nullopt;

    try {
        page.style = styles_.Ensure(settings.currentStyle, reportError_);
    } catch (const std::runtime_error& e) {
        // Rendered anyway: templates left from an earlier unpack still serve, and without them
        // the page itself says which template is missing.
        if (reportError_)
            reportError_(e.what());
    }
    if (stop.stop_requested())
        return std::nullopt;

    // The counter wraps after the last file: with 21 files, number 20 is followed by 0. Reading
    // and storing it separately relies on displayMutex_ being held.
    const int number = pageCounter_.load();
    pageCounter_.store((number + 1) % kPageFileCount);
    page.pageFile = PageFilePath(number);
    // An empty page writes nothing; what the file held would belong to another display.
    std::error_code error;
    // Failures such as the file not existing are caught in error and ignored.
    fs::remove(page.pageFile, error);

    // The nonce is drawn here so that the same value reaches the renderer's policy and, later, the
    // key script; the colour scheme keeps its default.
    const TMicrocontentOptions options{settings.removeUnsafeHtml, tempFolder_, NewScriptNonce(),
                                       settings.blockRemotePictures};
    TMicrocontent renderer(std::move(document.document), options);
    renderer.Render(page.pageFile, page.kind);
    page.scriptNonce = options.scriptNonce;
    // The file's presence is the only sign that the template produced a page, since Render writes
    // nothing for an empty page; a failed check also counts as not written.
    page.written = fs::is_regular_file(page.pageFile, error);
    if (page.written)
        WritePageKeyScript(page.pageFile, options, page.securityKey);
    {
        // Recorded even when nothing was written, so LastPageFile names this display's path rather
        // than an older one.
        std::lock_guard pageLock(lastPageMutex_);
        lastPageFile_ = page.pageFile;
    }
    return page;
}

} // namespace brontle
