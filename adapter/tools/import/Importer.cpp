/*
 * Turns the checked rows of an import into rows of the target, giving out ids and positions
 * itself. Import fixes the order of the stages: the months of the samples open the transaction,
 * the tree read there fills a Tree, the tags are resolved against it, then the samples and after
 * them the batches with their values are written, and Commit ends it. The resolved tags run
 * parallel to ImportData::tags, so the tag numbers in samples and batch values index both. A fault
 * of the input leaves by an InputError before Commit is reached.
 */
#include "adapter/tools/import/Importer.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>
#include <set>

#include "adapter/core/HistorianTime.h"
#include "adapter/tools/import/CsvReader.h"
#include "runtime/CivilDate.h"

namespace import {

namespace {

using historian::TagValueType;

bool IsNumeric(TagValueType type) { return type == TagValueType::Float || type == TagValueType::Double; }

const char* TypeText(TagValueType type) { return historian::TagValueTypeName(type); }

// The target's tree, with the rows the import adds to it.
class Tree {
public:
    Tree(ImportTarget& rTarget, StoredTree stored) : m_rTarget(rTarget), m_stored(std::move(stored)) {
        for (const StoredNode& node : m_stored.nodes) {
            m_nextNodeId = std::max(m_nextNodeId, node.id + 1);
            // A node without a parent is filed under parent 0, which no node made here can have as
            // its id, since those start at 1.
            Position(m_nextNodePosition, node.parent.value_or(0), node.position);
        }
        // Siblings of one name: the first in the tree's order is the one a
        // path names, as a host finds it.
        std::vector<const StoredNode*> nodes;
        for (const StoredNode& node : m_stored.nodes) nodes.push_back(&node);
        std::stable_sort(nodes.begin(), nodes.end(),
                         [](const StoredNode* a, const StoredNode* b) { return a->position < b->position; });
        // emplace leaves an existing key alone, so after the sort the sibling with the lowest
        // position wins; at equal positions the one the target listed first does.
        for (const StoredNode* pNode : nodes) m_nodes.emplace(std::make_pair(pNode->parent.value_or(0), pNode->name), pNode->id);
        std::vector<const StoredTag*> tags;
        for (const StoredTag& tag : m_stored.tags) {
            tags.push_back(&tag);
            m_nextTagId = std::max(m_nextTagId, tag.id + 1);
            Position(m_nextTagPosition, tag.node, tag.position);
        }
        std::stable_sort(tags.begin(), tags.end(),
                         [](const StoredTag* a, const StoredTag* b) { return a->position < b->position; });
        for (const StoredTag* pTag : tags) m_tags.emplace(std::make_pair(pTag->node, pTag->name), *pTag);
        for (const StoredBatch& batch : m_stored.batches) m_nextBatchId = std::max(m_nextBatchId, batch.id + 1);
    }

    // Walks the first `count` names down from the root and makes what is missing, so the target
    // gets a parent before its children. With A stored as 1 and nothing below it, A/B finds (0,
    // A), then adds B with parent 1. A count of 0 gives 0, the root level.
    std::int64_t Node(const std::vector<std::string>& names, std::size_t count, ImportCounts& rCounts) {
        std::int64_t parent = 0;
        for (std::size_t i = 0; i < count; ++i) {
            const auto key = std::make_pair(parent, names[i]);
            auto found = m_nodes.find(key);
            if (found == m_nodes.end()) {
                StoredNode node;
                node.id = m_nextNodeId++;
                if (parent != 0) node.parent = parent;
                node.position = m_nextNodePosition[parent]++;
                node.name = names[i];
                m_rTarget.AddNode(node);
                ++rCounts.nodes;
                found = m_nodes.emplace(key, node.id).first;
            }
            parent = found->second;
        }
        return parent;
    }

    const StoredTag* FindTag(std::int64_t node, const std::string& name) const {
        const auto found = m_tags.find(std::make_pair(node, name));
        return found == m_tags.end() ? nullptr : &found->second;
    }

    // Meant for a name that FindTag did not find: for a known one the target would get a second
    // tag while m_tags kept the first.
    StoredTag AddTag(std::int64_t node, const std::string& name, TagValueType type, bool step) {
        StoredTag tag{m_nextTagId++, node, m_nextTagPosition[node]++, name, type, step};
        m_rTarget.AddTag(tag);
        m_tags.emplace(std::make_pair(node, name), tag);
        return tag;
    }

    std::int64_t NextBatchId() { return m_nextBatchId++; }
    // The batches as read at the start, without those added since; WriteBatches keeps a map of its
    // own for both.
    const std::vector<StoredBatch>& StoredBatches() const { return m_stored.batches; }

private:
    // Keeps the slot one above the highest position seen: 0, 4 and 2 give 5, and the gaps stay
    // unfilled. A new slot starts at 0.
    static void Position(std::map<std::int64_t, std::int64_t>& rNext, std::int64_t parent, std::int64_t position) {
        std::int64_t& rSlot = rNext[parent];
        rSlot = std::max(rSlot, position + 1);
    }

    ImportTarget& m_rTarget;
    StoredTree m_stored;
    std::map<std::pair<std::int64_t, std::string>, std::int64_t> m_nodes;
    std::map<std::pair<std::int64_t, std::string>, StoredTag> m_tags;
    std::map<std::int64_t, std::int64_t> m_nextNodePosition;
    std::map<std::int64_t, std::int64_t> m_nextTagPosition;
    std::int64_t m_nextNodeId = 1;
    std::int64_t m_nextTagId = 1;
    std::int64_t m_nextBatchId = 1;
};

// Each tag of the input as the target holds it: found by its path, or made
// with the type its column gives, else float when every value is a number.
std::vector<StoredTag> ResolveTags(const ImportData& data, Tree& rTree, ImportCounts& rCounts) {
    // Gets one entry for each of data.tags, in the same order, because RawSample::tag and
    // ImportedBatchValue::tag are used as indexes into it.
    std::vector<StoredTag> tags;
    for (const ImportedTag& entry : data.tags) {
        // The last name is the tag's own and the ones before it are nodes, so `names` must not be
        // empty.
        const std::int64_t node = rTree.Node(entry.names, entry.names.size() - 1, rCounts);
        const std::string& name = entry.names.back();
        const StoredTag* pExisting = rTree.FindTag(node, name);
        if (pExisting == nullptr) {
            // A declared type wins over the values: a column declared string stays one even if it
            // holds nothing but numbers.
            const TagValueType type = entry.type == DeclaredType::String ? TagValueType::String
                                      : entry.type == DeclaredType::Float ? TagValueType::Float
                                      : entry.allNumbers                  ? TagValueType::Float
                                                                         : TagValueType::String;
            tags.push_back(rTree.AddTag(node, name, type, entry.step == 1));
            ++rCounts.tags;
            continue;
        }
        // An existing tag keeps its type. A declared float is met by a float or a double tag but
        // not by an integer one; with no declaration, Convert judges the values later.
        const bool typeFits = entry.type == DeclaredType::None ||
                              (entry.type == DeclaredType::Float ? IsNumeric(pExisting->type)
                                                                : pExisting->type == TagValueType::String);
        if (!typeFits) {
            throw InputError(entry.declaredAt + ": " + entry.path + " is a " + TypeText(pExisting->type) +
                             " tag in the historian, not a " + (entry.type == DeclaredType::Float ? "float" : "string") +
                             " one");
        }
        if (entry.step >= 0 && (entry.step == 1) != pExisting->step) {
            throw InputError(entry.declaredAt + ": " + entry.path + " is " + (pExisting->step ? "a step" : "an interpolated") +
                             " tag in the historian, so its step flag is " + (pExisting->step ? "1" : "0"));
        }
        tags.push_back(*pExisting);
    }
    return tags;
}

// The digits of a whole number, blanks around them allowed, exactly.
bool ParseInteger(std::string_view text, std::int64_t& rValue) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    const char* end = text.data() + text.size();
    const auto result = std::from_chars(text.data(), end, rValue);
    // The whole text has to be used up: in "5.0" the parse stops at the point, so the answer is
    // false although rValue is already 5. Digits beyond 64 bits fail through result.ec.
    return !text.empty() && result.ec == std::errc() && result.ptr == end;
}

// A value of the input in the form of its tag's type; `at` makes the place
// for a refusal.
template <typename At>
StoredValue Convert(std::string_view text, const StoredTag& tag, const std::string& path, const At& at) {
    // `at` is called only for a refusal, so good values cost no message text. For a string tag the
    // result points into `text`, which has to outlive it.
    StoredValue value;
    value.type = tag.type;
    if (tag.type == TagValueType::String) {
        value.text = text;
        return value;
    }
    if (!ParseNumber(text, value.number)) {
        throw InputError(at() + ": '" + std::string(text) + "' is not a number, and " + path + " is a " +
                         TypeText(tag.type) + " tag");
    }
    // The digits are tried first because a double cannot hold every integer above 2^53:
    // 9007199254740993 would come out as 9007199254740992.
    if (tag.type == TagValueType::Integer && !ParseInteger(text, value.integer)) {
        // A whole number written as one, or one that a double holds exactly
        // ("5.0", "1e3").
        if (value.number != std::floor(value.number) || std::fabs(value.number) > 9.007199254740992e15) {
            // Reached for "5.5", which has a fraction, and for digits too long for 64 bits, such
            // as 20000000000000000000, whose double lies above the limit of 2^53.
            throw InputError(at() + ": '" + std::string(text) + "' is not a whole number, and " + path +
                             " is an integer tag");
        }
        value.integer = static_cast<std::int64_t>(value.number);
    }
    return value;
}

// Maps each sample's time to the first millisecond of its month, sorted and without repeats.
// 1710504000000 is noon of 2024-03-15, day 19797; that month's first day is 19783, which gives
// 1709251200000.
std::vector<std::int64_t> Months(const ImportData& data) {
    std::set<std::int64_t> months;
    std::int64_t lastDay = std::numeric_limits<std::int64_t>::min();
    for (const RawSample& sample : data.samples) {
        const std::int64_t day = runtime::FloorDivide(sample.time, 86'400'000);
        if (day == lastDay) continue;
        lastDay = day;
        const runtime::CivilDate date = runtime::CivilFromDays(day);
        months.insert(runtime::DaysFromCivil(date.year, date.month, 1) * 86'400'000);
    }
    return std::vector<std::int64_t>(months.begin(), months.end());
}

// Sorts rData.samples in place, so their input order is gone afterwards; a sample carries its own
// file, line and column for the messages.
void WriteSamples(ImportData& rData, const std::vector<StoredTag>& tags, ImportTarget& rTarget,
                  const ImportOptions& options, ImportCounts& rCounts) {
    std::vector<RawSample>& rSamples = rData.samples;
    // In tag and time order the target appends to its index; the order of
    // the input decides which of two samples at one time is the later.
    std::stable_sort(rSamples.begin(), rSamples.end(), [](const RawSample& a, const RawSample& b) {
        return a.tag != b.tag ? a.tag < b.tag : a.time < b.time;
    });
    // Indexes in rSamples of the rows handed to the target, in sending order.
    std::vector<std::size_t> sent;
    sent.reserve(rSamples.size());
    rTarget.BeginSamples(options.replace);
    for (std::size_t i = 0; i < rSamples.size(); ++i) {
        const RawSample& sample = rSamples[i];
        const ImportedTag& entry = rData.tags[sample.tag];
        // Samples of one tag and time are neighbours after the sort, so looking one ahead is
        // enough. Of three at the same time, the first two are `twice` and the third is sent.
        const bool twice = i + 1 < rSamples.size() && rSamples[i + 1].tag == sample.tag && rSamples[i + 1].time == sample.time;
        if (twice && !options.replace) {
            throw InputError(rData.PlaceOf(rSamples[i + 1]) + ": " + entry.path + " has a sample at " +
                             historian::FormatIsoMilliseconds(sample.time) + " already, at " + rData.PlaceOf(sample) +
                             " (--replace keeps the later one)");
        }
        // Converted before the skip below, so even a sample that is about to be replaced must have
        // a value that fits its tag.
        const StoredValue value = Convert(rData.ValueOf(sample), tags[sample.tag], entry.path,
                                          [&] { return rData.PlaceOf(sample); });
        if (twice) continue;  // the later one replaces it
        if (!rTarget.AddSample(tags[sample.tag].id, sample.time, value)) {
            throw InputError(rData.PlaceOf(sample) + ": " + entry.path + " already holds a sample at " +
                             historian::FormatIsoMilliseconds(sample.time) + " (--replace replaces it)");
        }
        sent.push_back(i);
        if (options.progress && sent.size() % 65536 == 0) options.progress(i, rSamples.size());
    }
    // The number counts the rows sent, not the samples read, hence the way back through `sent`.
    if (const std::optional<std::size_t> conflict = rTarget.EndSamples()) {
        const RawSample& sample = rSamples[sent.at(*conflict)];
        throw InputError(rData.PlaceOf(sample) + ": " + rData.tags[sample.tag].path + " already holds a sample at " +
                         historian::FormatIsoMilliseconds(sample.time) + " (--replace replaces it)");
    }
    rCounts.samples = static_cast<std::int64_t>(sent.size());
}

// Ordering by node, then name, then begin puts the batches of one node and name side by side,
// which the range walk in WriteBatches relies on.
struct BatchKey {
    std::int64_t node;
    std::string name;
    std::int64_t begin;
    bool operator<(const BatchKey& other) const {
        return std::tie(node, name, begin) < std::tie(other.node, other.name, other.begin);
    }
};

// Writes the batches before the values, so a value can name a batch of the same import as well as
// a stored one. `batches` knows both kinds by key; `imported` holds where this input gave a key.
void WriteBatches(const ImportData& data, const std::vector<StoredTag>& tags, Tree& rTree, ImportTarget& rTarget,
                  const ImportOptions& options, ImportCounts& rCounts) {
    std::map<BatchKey, std::int64_t> batches;
    for (const StoredBatch& batch : rTree.StoredBatches()) batches.emplace(BatchKey{batch.node, batch.name, batch.begin}, batch.id);
    std::map<BatchKey, std::string> imported;
    for (const ImportedBatch& entry : data.batches) {
        const std::int64_t node = rTree.Node(entry.node, entry.node.size(), rCounts);
        BatchKey key{node, entry.name, entry.begin};
        const auto earlier = imported.find(key);
        if (earlier != imported.end() && !options.replace) {
            throw InputError(entry.at + ": the batch " + entry.name + " of " + entry.nodePath + " that begins at " +
                             historian::FormatIsoMilliseconds(entry.begin) + " is given at " + earlier->second +
                             " already (--replace keeps the later one)");
        }
        imported[key] = entry.at;
        const auto found = batches.find(key);
        if (found != batches.end()) {
            if (!options.replace && earlier == imported.end()) {
                throw InputError(entry.at + ": the historian holds the batch " + entry.name + " of " + entry.nodePath +
                                 " that begins at " + historian::FormatIsoMilliseconds(entry.begin) +
                                 " already (--replace sets its end)");
            }
            // The batch keeps its id and takes the new end, even an empty one; it does not count
            // as made.
            rTarget.SetBatchEnd(found->second, entry.end);
            continue;
        }
        const StoredBatch batch{rTree.NextBatchId(), node, entry.name, entry.begin, entry.end};
        rTarget.AddBatch(batch);
        batches.emplace(std::move(key), batch.id);
        ++rCounts.batches;
    }
    std::set<std::pair<std::int64_t, std::int64_t>> valued;
    for (const ImportedBatchValue& entry : data.batchValues) {
        const std::int64_t node = rTree.Node(entry.node, entry.node.size(), rCounts);
        std::vector<std::int64_t> candidates;
        // The smallest possible begin makes lower_bound land on the first batch of this node and
        // name. With B1 at 1000, B1 at 5000 and B2 at 0 the walk takes both B1 and stops at B2; a
        // begin of 5000 leaves one candidate, no begin leaves two and is refused.
        for (auto it = batches.lower_bound(BatchKey{node, entry.name, std::numeric_limits<std::int64_t>::min()});
             it != batches.end() && it->first.node == node && it->first.name == entry.name; ++it) {
            if (!entry.begin || *entry.begin == it->first.begin) candidates.push_back(it->second);
        }
        if (candidates.empty()) {
            throw InputError(entry.at + ": " + entry.nodePath + " has no batch named " + entry.name +
                             (entry.begin ? " that begins at " + historian::FormatIsoMilliseconds(*entry.begin) : ""));
        }
        if (candidates.size() > 1) {
            throw InputError(entry.at + ": " + entry.nodePath + " has " + std::to_string(candidates.size()) +
                             " batches named " + entry.name + "; give the batch's begin in a column begin");
        }
        const StoredTag& tag = tags[entry.tag];
        const auto pair = std::make_pair(candidates[0], tag.id);
        if (!options.replace && (valued.count(pair) != 0 || rTarget.HasBatchValue(candidates[0], tag.id))) {
            throw InputError(entry.at + ": the batch " + entry.name + " of " + entry.nodePath + " has a value of " +
                             data.tags[entry.tag].path + " already (--replace replaces it)");
        }
        valued.insert(pair);
        rTarget.PutBatchValue(candidates[0], tag.id,
                              Convert(entry.value, tag, data.tags[entry.tag].path, [&] { return entry.at; }));
        ++rCounts.batchValues;
    }
}

}  // namespace

// The Tree needs what Begin returns, and the writers need the ids that ResolveTags finds or makes.
// An exception from any stage passes through, so counts come back only once Commit has returned.
// The samples in rData are left reordered.
ImportCounts Import(ImportData& rData, ImportTarget& rTarget, const ImportOptions& options) {
    ImportCounts counts;
    Tree tree(rTarget, rTarget.Begin(Months(rData)));
    const std::vector<StoredTag> tags = ResolveTags(rData, tree, counts);
    WriteSamples(rData, tags, rTarget, options, counts);
    WriteBatches(rData, tags, tree, rTarget, options, counts);
    rTarget.Commit();
    return counts;
}

}  // namespace import
