/*
 * Turns the JSON text of a scenario into a ScenarioModel and refuses what does not fit.
 * LoadScenario reads the file, ReadScenario parses its text, and ReadRoot builds the model: the
 * tree first, then the list of all batches, then the faults, which refer to the finished tree.
 * TreeReader makes a node with its tags on the way down and reads its batches on the way back up.
 * Pointers into the model stay good because nodes and tags live on the heap and the model is
 * handed on by pointer.
 */
#include "adapter/scenario/ScenarioReader.h"

#include <algorithm>
#include <deque>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <new>
#include <system_error>

#include "runtime/Exception.h"
#include "adapter/scenario/FaultReader.h"
#include "adapter/scenario/ObjectView.h"
#include "adapter/scenario/ValueReader.h"

namespace historian::scenario {

namespace {

constexpr std::int64_t kDefaultEvery = 60'000;
// 366 days in milliseconds, 31'622'400'000, which needs 64 bits; hence the LL on the first factor.
// It also bounds a sine's period.
constexpr std::int64_t kMaxEvery = 366LL * 86'400'000;

// Reads the node tree into the model. It holds references only, so the ValueReader, its document
// and the model must outlive it.
class TreeReader {
public:
    TreeReader(const ValueReader& values, ScenarioModel& rModel) noexcept
        : m_values(values), m_rDocument(values.Document()), m_rModel(rModel) {}

    // The top-level nodes and everything below them, depth first with a
    // stack of its own, so that the depth of the tree costs heap, not stack.
    void Read(const JsonCursor& list) const {
        struct Level {
            NodeModel* pNode;
            const JsonCursor* pNodeCursor;  // null for the root
            const JsonCursor* pList;        // its list of nodes, or null
            std::size_t next;
        };
        // A deque keeps the addresses of its other elements when one is added or removed at the
        // end, which the pointers in Level rely on; a vector would move them.
        std::deque<JsonCursor> cursors;  // those the levels point to, kept in place
        std::vector<Level> levels{{&m_rModel.root, nullptr, &Listed(list), 0}};
        // For a node A that holds B, followed by C, the calls run Begin A, Begin B, Finish B,
        // Finish A, Begin C, Finish C.
        while (!levels.empty()) {
            Level& level = levels.back();
            if (level.pList != nullptr && level.next < level.pList->Value().size()) {
                const std::size_t index = level.next++;
                const JsonCursor& element = cursors.emplace_back(*level.pList, index, level.pList->Value()[index]);
                NodeModel& node = Begin(element, *level.pNode);
                const JsonCursor* pNodes = nullptr;
                const auto it = element.Value().find("nodes");
                if (it != element.Value().end()) pNodes = &Listed(cursors.emplace_back(element, it.key(), it.value()));
                // A node without "nodes" is pushed too, with a null list, so that Finish still
                // runs for it. The push may move the levels, which ends the use of the reference.
                levels.push_back({&node, &element, pNodes, 0});  // `level` is not used again
                continue;
            }
            if (level.pNodeCursor != nullptr) {
                Finish(*level.pNodeCursor, *level.pNode);
                // Takes back what this level added, in reverse: the cursor of its list when it had
                // one, then that of the node.
                if (level.pList != nullptr) cursors.pop_back();
                cursors.pop_back();
            }
            levels.pop_back();
        }
    }

    // The cursor handed to each lives only for that call, so each must not keep its address.
    template <class F>
    void ForEach(const JsonCursor& cursor, F each) const {
        Listed(cursor);
        for (std::size_t i = 0; i < cursor.Value().size(); ++i) each(JsonCursor(cursor, i, cursor.Value()[i]));
    }

private:
    const JsonCursor& Listed(const JsonCursor& cursor) const {
        if (!cursor.Value().is_array()) m_rDocument.Fail(cursor, "expected a list");
        return cursor;
    }

    // A node as its list of nodes is reached: its name and its tags.
    NodeModel& Begin(const JsonCursor& cursor, NodeModel& parent) const {
        const ObjectView view(m_rDocument, cursor, {"name", "nodes", "tags", "batches"}, "a node");
        auto hNode = std::make_unique<NodeModel>();
        hNode->name = view.Required("name", [&](const JsonCursor& c) { return Name(c); });
        hNode->pParent = &parent;
        NodeModel& node = *hNode;
        parent.nodes.push_back(std::move(hNode));
        // Faults name nodes and tags by path, so siblings must differ.
        if (!parent.nodesByName.emplace(node.name, &node).second) {
            m_rDocument.Fail(cursor, "a second node named '" + node.name + "' " +
                                         (&parent == &m_rModel.root ? "at the top of the tree" : "in one node"));
        }
        view.Optional("tags", [&](const JsonCursor& c) {
            ForEach(c, [&](const JsonCursor& element) {
                node.tags.push_back(Tag(element));
                const TagModel& tag = *node.tags.back();
                if (!node.tagsByName.emplace(tag.name, &tag).second) {
                    m_rDocument.Fail(element, "a second tag named '" + tag.name + "' in one node");
                }
            });
        });
        return node;
    }

    // A node once the nodes below it are read: its batches, whose records
    // name tags below it.
    void Finish(const JsonCursor& cursor, NodeModel& node) const {
        const ObjectView view(m_rDocument, cursor, "a node", ObjectView::kMembersChecked);
        view.Optional("batches", [&](const JsonCursor& c) {
            ForEach(c, [&](const JsonCursor& element) { node.batches.push_back(Batch(element, node)); });
            // Batches with the same begin keep their file order.
            std::stable_sort(node.batches.begin(), node.batches.end(),
                             [](const BatchModel& a, const BatchModel& b) { return a.begin < b.begin; });
        });
    }

    // Names are what paths are made of, so they cannot hold "/".
    std::string Name(const JsonCursor& cursor) const {
        const std::string& name = m_values.Text(cursor);
        // An empty name would also spoil NodeModel::Path, which leaves out the "/" while the path
        // is still empty.
        if (name.empty() || name.find('/') != std::string::npos) {
            m_rDocument.Fail(cursor, "a name is a text that is not empty and holds no '/'");
        }
        return name;
    }

    // The order of the reads matters: value and history are converted to the type, and a table of
    // points also takes step, so both must be set by then.
    std::unique_ptr<TagModel> Tag(const JsonCursor& cursor) const {
        const ObjectView view(m_rDocument, cursor, {"name", "type", "step", "value", "updated", "history"}, "a tag");
        auto hTag = std::make_unique<TagModel>();
        hTag->name = view.Required("name", [&](const JsonCursor& c) { return Name(c); });
        hTag->type = view.Required("type", [&](const JsonCursor& c) { return Type(c); });
        view.Optional("step", [&](const JsonCursor& c) { hTag->step = m_values.Flag(c); });
        view.Optional("value", [&](const JsonCursor& c) {
            // A null value means the same as none at all.
            if (!c.Value().is_null()) hTag->current = m_values.TagValue(c, hTag->type).boxed;
        });
        view.Optional("updated", [&](const JsonCursor& c) { hTag->updated = m_values.Time(c); });
        view.Optional("history", [&](const JsonCursor& c) { hTag->history = History(c, *hTag); });
        return hTag;
    }

    ValueType Type(const JsonCursor& cursor) const {
        static const std::pair<const char*, ValueType> kTypes[] = {
            {"float", ValueType::Float}, {"double", ValueType::Double},
            {"string", ValueType::String}, {"integer", ValueType::Integer}};
        const std::string& name = m_values.Text(cursor);
        for (const auto& [text, type] : kTypes) {
            if (name == text) return type;
        }
        m_rDocument.Fail(cursor, "the type '" + name + "' is not float, double, string or integer");
    }

    // Picks the one rule that the history names and reads its member in the form of that rule. The
    // interval goes to constant, ramp and sine; steps and samples bring the times of their own
    // points.
    Series History(const JsonCursor& cursor, const TagModel& tag) const {
        const ObjectView view(m_rDocument, cursor, {"constant", "ramp", "sine", "steps", "samples", "every"},
                              "a history");
        const std::int64_t every = view.Optional("every", [&](const JsonCursor& c) {
            return m_values.Duration(c, kMaxEvery);
        }).value_or(kDefaultEvery);
        const char* rule = view.OnlyOne({"constant", "ramp", "sine", "steps", "samples"});
        if (!rule) m_rDocument.Fail(cursor, "a history has one of constant, ramp, sine, steps or samples");
        // A string, so that == below compares text and not pointers.
        const std::string name = rule;
        const bool numeric = tag.type == ValueType::Float || tag.type == ValueType::Double;
        if ((name == "ramp" || name == "sine") && !numeric) {
            m_rDocument.Fail(cursor, "a " + name + " is for float and double tags only");
        }
        if (name == "constant") {
            return view.Required("constant", [&](const JsonCursor& c) {
                return Series::Constant(tag.type, m_values.TagValue(c, tag.type), every);
            });
        }
        if (name == "ramp") return view.Required("ramp", [&](const JsonCursor& c) { return Ramp(c, tag, every); });
        if (name == "sine") return view.Required("sine", [&](const JsonCursor& c) { return Sine(c, tag, every); });
        return view.Required(rule, [&](const JsonCursor& c) {
            return Series::Table(name == "steps" ? Series::Rule::Steps : Series::Rule::Samples, tag.type, tag.step,
                                 Points(c, tag));
        });
    }

    Series Ramp(const JsonCursor& cursor, const TagModel& tag, std::int64_t every) const {
        const ObjectView view(m_rDocument, cursor, {"from", "to"}, "a ramp");
        TypedPoint from = view.Required("from", [&](const JsonCursor& c) { return Point(c, tag); });
        TypedPoint to = view.Required("to", [&](const JsonCursor& c) { return Point(c, tag); });
        // Equal times are refused as well, since the ramp would have no length; its value may fall
        // as well as rise.
        if (to.time <= from.time) m_rDocument.Fail(cursor, "a ramp's 'to' must come after its 'from'");
        return Series::Ramp(tag.type, std::move(from), std::move(to), every);
    }

    Series Sine(const JsonCursor& cursor, const TagModel& tag, std::int64_t every) const {
        const ObjectView view(m_rDocument, cursor, {"mean", "amplitude", "period", "zero"}, "a sine");
        const auto number = [&](const JsonCursor& c) { return m_values.Number(c); };
        const double mean = view.Required("mean", number);
        const double amplitude = view.Required("amplitude", number);
        const std::int64_t period =
            view.Required("period", [&](const JsonCursor& c) { return m_values.Duration(c, kMaxEvery); });
        // Without "zero" the sine counts from time 0, the Unix epoch.
        const std::int64_t zero =
            view.Optional("zero", [&](const JsonCursor& c) { return m_values.Time(c); }).value_or(0);
        return Series::Sine(tag.type, mean, amplitude, period, zero, every);
    }

    // [time, value]
    TypedPoint Point(const JsonCursor& cursor, const TagModel& tag) const {
        const Json& value = cursor.Value();
        if (!value.is_array() || value.size() != 2) m_rDocument.Fail(cursor, "a point is a list [time, value]");
        // TagValue gives a TypedPoint, whose time is filled in by the next line; the index in each
        // cursor lets a message point to the value or the time.
        TypedPoint point = m_values.TagValue(JsonCursor(cursor, 1, value[1]), tag.type);
        point.time = m_values.Time(JsonCursor(cursor, 0, value[0]));
        return point;
    }

    std::vector<TypedPoint> Points(const JsonCursor& cursor, const TagModel& tag) const {
        std::vector<TypedPoint> points;
        ForEach(cursor, [&](const JsonCursor& element) {
            points.push_back(Point(element, tag));
            // With the times 1000, 2000, 2000 the third point fails, as 2000 <= 2000. The first
            // has nothing to be compared with.
            if (points.size() > 1 && points.back().time <= points[points.size() - 2].time) {
                m_rDocument.Fail(element, "points must be in strictly ascending time");
            }
        });
        return points;
    }

    BatchModel Batch(const JsonCursor& cursor, const NodeModel& node) const {
        const ObjectView view(m_rDocument, cursor, {"name", "begin", "end", "values"}, "a batch");
        BatchModel batch;
        batch.name = view.Required("name", [&](const JsonCursor& c) { return m_values.Text(c); });
        batch.begin = view.Required("begin", [&](const JsonCursor& c) { return m_values.Time(c); });
        view.Optional("end", [&](const JsonCursor& c) {
            // A null end means a batch still running, as does a missing one. An end equal to the
            // begin is allowed.
            if (c.Value().is_null()) return;
            batch.end = m_values.Time(c);
            if (*batch.end < batch.begin) m_rDocument.Fail(c, "a batch cannot end before it begins");
        });
        view.Optional("values", [&](const JsonCursor& c) {
            if (!c.Value().is_object()) m_rDocument.Fail(c, "a batch's values are an object of tag paths");
            for (auto it = c.Value().begin(); it != c.Value().end(); ++it) {
                const JsonCursor member(c, it.key(), it.value());
                // The path starts at the batch's own node: "Unit/Tag" is the tag Tag in its child
                // Unit. The tag found also decides the type its value is read as.
                const TagModel* pTag = FindTag(node, it.key());
                if (pTag == nullptr) m_rDocument.Fail(member, "no tag '" + it.key() + "' under " + node.Path());
                batch.values.emplace(pTag, m_values.TagValue(member, pTag->type).boxed);
            }
        });
        return batch;
    }

    const ValueReader& m_values;
    const JsonDocument& m_rDocument;
    ScenarioModel& m_rModel;
};

// Every batch of the tree, each node's before those of its children.
void CollectBatches(ScenarioModel& rModel) {
    // The number beside each node counts its visits. A node with two children is met three times:
    // at 0 its batches are taken and child 0 is pushed, at 1 child 1 is pushed, at 2 it is popped.
    std::vector<std::pair<const NodeModel*, std::size_t>> stack{{&rModel.root, 0}};
    while (!stack.empty()) {
        const NodeModel& node = *stack.back().first;
        const std::size_t next = stack.back().second++;
        if (next == 0) {
            // These point into the node's own vector, which must not grow or be sorted after this.
            for (const BatchModel& batch : node.batches) rModel.batches.push_back(&batch);
        }
        if (next < node.nodes.size()) {
            stack.emplace_back(node.nodes[next].get(), 0);
        } else {
            stack.pop_back();
        }
    }
}

std::unique_ptr<ScenarioModel> ReadRoot(const JsonDocument& document) {
    const ValueReader values(document);
    const JsonCursor root(document.Root());
    const ObjectView view(document, root, {"description", "now", "nodes", "faults"}, "a scenario");
    auto hModel = std::make_unique<ScenarioModel>();
    // Checked to be text and otherwise dropped.
    view.Optional("description", [&](const JsonCursor& c) { values.Text(c); });
    hModel->now = view.Required("now", [&](const JsonCursor& c) { return values.Time(c); });
    const TreeReader tree(values, *hModel);
    view.Optional("nodes", [&](const JsonCursor& c) { tree.Read(c); });
    // Waits until Read is done, when the batches of the nodes are read and sorted.
    CollectBatches(*hModel);
    const FaultReader faults(values, *hModel);
    view.Optional("faults", [&](const JsonCursor& c) {
        tree.ForEach(c, [&](const JsonCursor& element) { hModel->faults.push_back(faults.Fault(element)); });
    });
    return hModel;
}

}  // namespace

std::unique_ptr<const ScenarioModel> ReadScenario(std::string text, const std::string& name) {
    try {
        const JsonDocument document(std::move(text), name);
        return ReadRoot(document);
    } catch (const std::bad_alloc&) {
        // The document and the model are freed by now, so the message can be made.
        ThrowOutOfMemory(name);
    }
}

std::unique_ptr<const ScenarioModel> LoadScenario(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::string text;
    try {
        // Taken at once where the size is known, so the text never needs
        // twice its size while it grows.
        std::error_code error;
        const std::uintmax_t size = std::filesystem::file_size(path, error);
        // The size is only a hint: without it, or if it turns out wrong, assign still reads to the
        // end. A size beyond max_size would make reserve throw length_error, which the handler
        // below does not catch.
        if (!error && size > 0 && size < text.max_size()) text.reserve(static_cast<std::size_t>(size));
        if (file) text.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    } catch (const std::bad_alloc&) {
        // Gives the memory back first, since the message needs some.
        text = std::string();
        ThrowOutOfMemory(path);
    }
    // The iterators read from the buffer and leave the stream's state alone, so a failed state
    // here comes from the opening.
    if (!file && !file.eof()) {
        throw runtime::FileNotFoundException(
            runtime::String::FromUtf8("The scenario file '" + path + "' cannot be read."));
    }
    return ReadScenario(std::move(text), path);
}

// Making the message takes memory too, so callers free the text, document or model first.
void ThrowOutOfMemory(const std::string& name) {
    throw runtime::OutOfMemoryException(
        runtime::String::FromUtf8("The scenario file '" + name + "' needs more memory than the process can get."));
}

}  // namespace historian::scenario
