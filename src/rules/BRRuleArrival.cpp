/*
 * Connects the stored rules to the refresh. CurrentRuleSet keeps one compiled TRuleSet in a
 * process-wide cache, keyed by database path and rule-set revision. JudgeNewItems runs that set
 * over each batch of new items: it writes read and flag changes straight into the items and
 * returns, per item, whether it goes to Deleted Items and whether it raises an alert.
 * InstallRulesOnArrival registers JudgeNewItems with the merge. Threads share the cache under its
 * mutex, and each thread keeps its own description scratch buffer between batches.
 */
#include "rules/BRRuleArrival.h"

#include "rules/BRRuleEngine.h"
#include "rules/BRRuleScope.h"
#include "rules/BRRuleStore.h"

#include <functional>
#include <mutex>

namespace brontle {

namespace {

// One compiled set for the whole process, replaced whole when the database or its revision
// changes. All fields are read and written only under the mutex.
struct TCompiledCache {
    std::mutex mutex;
    std::string path; // the database the set was read from
    std::string revision;
    std::shared_ptr<const TRuleSet> rules;
};

TCompiledCache& Cache() {
    // Never deleted, so no static destructor runs while a refreshing thread might still lock the
    // mutex.
    static auto* cache = new TCompiledCache; // outlives the threads that may still use it
    return *cache;
}

// 256 KiB, that is 262144 bytes. A scratch buffer that grew past this is released after the batch
// rather than kept by the thread.
constexpr std::size_t kLargestKeptScratch = 256 * 1024;

// Joins the enclosures' media types with newlines, for example "audio/mpeg\nimage/png". This is
// the one-type-a-line form that the EnclosureType condition splits again.
std::string EnclosureTypes(const TBRFeedItem& item) {
    std::string types;
    for (const auto& enclosure : item.enclosures) {
        if (!types.empty())
            types += '\n';
        types += enclosure.type;
    }
    return types;
}

} // namespace

std::shared_ptr<const TRuleSet> CurrentRuleSet() {
    Connection& connection = SharedConnection();
    // Read before the lock: threads of one pass look at the revision side by side.
    std::string revision = ReadRuleSetRevision(connection);
    auto& cache = Cache();
    std::lock_guard lock(cache.mutex);
    // Recompiles when there is no set yet, the shared connection now points at another database,
    // or the revision moved. Doing this under the lock makes the other threads wait instead of
    // compiling the same rules again.
    if (!cache.rules || cache.path != connection.Path() || cache.revision != revision) {
        cache.rules = std::make_shared<const TRuleSet>(LoadRules(connection));
        cache.path = connection.Path();
        cache.revision = std::move(revision);
    }
    // Callers get their own reference, so a set replaced by a later revision stays alive until the
    // last thread judging with it lets go.
    return cache.rules;
}

TArrivalVerdicts JudgeNewItems(const TBRFeed& feed, const std::vector<TBRFeedItem*>& items) {
    TArrivalVerdicts verdicts;
    try {
        std::shared_ptr<const TRuleSet> rules = CurrentRuleSet();
        // With no enabled rules the verdict vectors stay empty rather than sized to the items.
        if (rules->Empty())
            return verdicts;
        // One entry per item, in the order of `items`, with 0 meaning no.
        verdicts.moveToDeletedItems.assign(items.size(), 0);
        verdicts.alert.assign(items.size(), 0);
        // The feed's place in the tree is looked up only when some rule is scoped, and only among
        // the scope nodes the set names.
        const std::vector<int> places = rules->HasScopes()
                                            ? NodeAndHoldersAmong(feed.id, rules->ScopeNodes())
                                            : std::vector<int>{};
        // Fields no condition reads are not prepared: the date callback and the joined enclosure
        // types are left out.
        const bool needsAge = rules->NeedsField(TRuleField::AgeDays);
        const bool needsEnclosures = rules->NeedsField(TRuleField::EnclosureType);
        const double now = DatabaseNow();
        const std::string& feedTitle = feed.GetDisplayTitle();
        // Kept by the refreshing thread from one document to the next, unless a huge
        // description made it large.
        thread_local TRuleScratch scratch;
        for (std::size_t i = 0; i < items.size(); ++i) {
            TBRFeedItem& item = *items[i];
            // Parses the raw date only when a condition asks for the age and the stored date is 0.
            // The subject calls it at most once per item.
            const std::function<double()> readPublishedDate = [&item] {
                SetPublishedDateFromRaw(item);
                return item.publishedDate;
            };
            // Built before `fields` because `fields` holds a view into it. It must live until
            // Judge returns for this item.
            const std::string enclosureTypes = needsEnclosures ? EnclosureTypes(item) : "";
            TRuleItemFields fields{
                item.title,     item.description,   item.author,
                item.subject,   item.permalink,     feedTitle,
                enclosureTypes, item.publishedDate, needsAge ? &readPublishedDate : nullptr};
            TRuleSubject subject(fields, now, &scratch);
            // Rules start from the item's current read and flag state. An arriving item is never
            // already deleted.
            TRuleItemState start{item.status == fisRead, IsFlagged(item.flagStatus), false};
            const TRuleJudgement judgement = rules->Judge(subject, places, start);
            // Rules only ever add states: an unread item may become read and an unflagged one
            // flagged, but nothing is cleared.
            if (judgement.state.read && item.status == fisUnread)
                item.status = fisRead;
            if (judgement.state.flagged && !IsFlagged(item.flagStatus))
                item.flagStatus = kFlagFlagged;
            verdicts.moveToDeletedItems[i] = judgement.state.deleted;
            verdicts.alert[i] = judgement.alert;
        }
        // Checked once per batch, after every item, so that one huge description does not pin its
        // memory in the thread.
        if (scratch.description.capacity() > kLargestKeptScratch)
            scratch = TRuleScratch{};
    } catch (const std::exception&) {
        // The rules could not be read (a locked or damaged table): the items arrive unjudged
        // rather than not at all.
        return {};
    }
    return verdicts;
}

// call_once makes repeated or concurrent calls register the judge a single time.
void InstallRulesOnArrival() {
    static std::once_flag once;
    std::call_once(once, [] { SetNewItemJudge(JudgeNewItems); });
}

} // namespace brontle
