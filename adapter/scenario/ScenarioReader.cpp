#include "adapter/scenario/ScenarioReader.h"

#include <algorithm>
#include <fstream>
#include <initializer_list>
#include <map>
#include <iterator>

#include "runtime/Exception.h"
#include "adapter/scenario/FaultReader.h"
#include "adapter/scenario/ObjectView.h"
#include "adapter/scenario/ValueReader.h"

namespace historian::scenario {

namespace {

constexpr std::int64_t kDefaultEvery = 60'000;
constexpr std::int64_t kMaxEvery = 366LL * 86'400'000;

class TreeReader {
public:
    explicit TreeReader(const ValueReader& values) noexcept : m_values(values), m_rDocument(values.Document()) {}

    std::unique_ptr<NodeModel> Node(const JsonCursor& cursor, const std::string& parentPath) const {
        const ObjectView view(m_rDocument, cursor, {"name", "nodes", "tags", "batches"}, "a node");
        auto hNode = std::make_unique<NodeModel>();
        hNode->name = view.Required("name", [&](const JsonCursor& c) { return Name(c); });
        hNode->path = parentPath.empty() ? hNode->name : parentPath + "/" + hNode->name;
        view.Optional("nodes", [&](const JsonCursor& c) {
            ForEach(c, [&](const JsonCursor& element) { hNode->nodes.push_back(Node(element, hNode->path)); });
            RefuseTwins(c, hNode->nodes, "node");
        });
        view.Optional("tags", [&](const JsonCursor& c) {
            ForEach(c, [&](const JsonCursor& element) { hNode->tags.push_back(Tag(element, hNode->path)); });
            RefuseTwins(c, hNode->tags, "tag");
        });
        view.Optional("batches", [&](const JsonCursor& c) {
            ForEach(c, [&](const JsonCursor& element) { hNode->batches.push_back(Batch(element, *hNode)); });
            std::stable_sort(hNode->batches.begin(), hNode->batches.end(),
                             [](const BatchModel& a, const BatchModel& b) { return a.begin < b.begin; });
        });
        return hNode;
    }

    template <class F>
    void ForEach(const JsonCursor& cursor, F each) const {
        if (!cursor.Value().is_array()) m_rDocument.Fail(cursor, "expected a list");
        for (std::size_t i = 0; i < cursor.Value().size(); ++i) each(JsonCursor(cursor, i, cursor.Value()[i]));
    }

private:
    // Names are what paths are made of, so they cannot hold "/".
    std::string Name(const JsonCursor& cursor) const {
        const std::string& name = m_values.Text(cursor);
        if (name.empty() || name.find('/') != std::string::npos) {
            m_rDocument.Fail(cursor, "a name is a text that is not empty and holds no '/'");
        }
        return name;
    }

    // Faults name nodes and tags by path, so siblings must differ.
    template <class T>
    void RefuseTwins(const JsonCursor& list, const std::vector<std::unique_ptr<T>>& items, const char* what) const {
        std::map<std::string, std::size_t> seen;
        for (std::size_t i = 0; i < items.size(); ++i) {
            if (!seen.emplace(items[i]->name, i).second) {
                m_rDocument.Fail(JsonCursor(list, i, list.Value()[i]),
                                 std::string("a second ") + what + " named '" + items[i]->name + "' in one node");
            }
        }
    }

    std::unique_ptr<TagModel> Tag(const JsonCursor& cursor, const std::string& nodePath) const {
        const ObjectView view(m_rDocument, cursor, {"name", "type", "step", "value", "updated", "history"}, "a tag");
        auto hTag = std::make_unique<TagModel>();
        hTag->name = view.Required("name", [&](const JsonCursor& c) { return Name(c); });
        hTag->path = nodePath + "/" + hTag->name;
        hTag->type = view.Required("type", [&](const JsonCursor& c) { return Type(c); });
        view.Optional("step", [&](const JsonCursor& c) { hTag->step = m_values.Flag(c); });
        view.Optional("value", [&](const JsonCursor& c) {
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

    Series History(const JsonCursor& cursor, const TagModel& tag) const {
        const ObjectView view(m_rDocument, cursor, {"constant", "ramp", "sine", "steps", "samples", "every"},
                              "a history");
        const std::int64_t every = view.Optional("every", [&](const JsonCursor& c) {
            return m_values.Duration(c, kMaxEvery);
        }).value_or(kDefaultEvery);
        const char* rule = view.OnlyOne({"constant", "ramp", "sine", "steps", "samples"});
        if (!rule) m_rDocument.Fail(cursor, "a history has one of constant, ramp, sine, steps or samples");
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
        const std::int64_t zero =
            view.Optional("zero", [&](const JsonCursor& c) { return m_values.Time(c); }).value_or(0);
        return Series::Sine(tag.type, mean, amplitude, period, zero, every);
    }

    // [time, value]
    TypedPoint Point(const JsonCursor& cursor, const TagModel& tag) const {
        const Json& value = cursor.Value();
        if (!value.is_array() || value.size() != 2) m_rDocument.Fail(cursor, "a point is a list [time, value]");
        TypedPoint point = m_values.TagValue(JsonCursor(cursor, 1, value[1]), tag.type);
        point.time = m_values.Time(JsonCursor(cursor, 0, value[0]));
        return point;
    }

    std::vector<TypedPoint> Points(const JsonCursor& cursor, const TagModel& tag) const {
        std::vector<TypedPoint> points;
        ForEach(cursor, [&](const JsonCursor& element) {
            points.push_back(Point(element, tag));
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
            if (c.Value().is_null()) return;
            batch.end = m_values.Time(c);
            if (*batch.end < batch.begin) m_rDocument.Fail(c, "a batch cannot end before it begins");
        });
        view.Optional("values", [&](const JsonCursor& c) {
            if (!c.Value().is_object()) m_rDocument.Fail(c, "a batch's values are an object of tag paths");
            for (auto it = c.Value().begin(); it != c.Value().end(); ++it) {
                const JsonCursor member(c, it.key(), it.value());
                const TagModel* pTag = FindTag(node, it.key());
                if (pTag == nullptr) m_rDocument.Fail(member, "no tag '" + it.key() + "' under " + node.path);
                batch.values.emplace_back(pTag, m_values.TagValue(member, pTag->type).boxed);
            }
        });
        return batch;
    }

    const ValueReader& m_values;
    const JsonDocument& m_rDocument;
};

std::unique_ptr<ScenarioModel> ReadRoot(const JsonDocument& document) {
    const ValueReader values(document);
    const JsonCursor root(document.Root());
    const ObjectView view(document, root, {"description", "now", "nodes", "faults"}, "a scenario");
    auto hModel = std::make_unique<ScenarioModel>();
    view.Optional("description", [&](const JsonCursor& c) { values.Text(c); });
    hModel->now = view.Required("now", [&](const JsonCursor& c) { return values.Time(c); });
    const TreeReader tree(values);
    view.Optional("nodes", [&](const JsonCursor& c) {
        tree.ForEach(c, [&](const JsonCursor& element) { hModel->nodes.push_back(tree.Node(element, "")); });
    });
    const FaultReader faults(values, *hModel);
    view.Optional("faults", [&](const JsonCursor& c) {
        tree.ForEach(c, [&](const JsonCursor& element) { hModel->faults.push_back(faults.Fault(element)); });
    });
    return hModel;
}

}  // namespace

const TagModel* FindTag(const NodeModel& from, const std::string& relativePath) {
    const NodeModel* pNode = &from;
    std::size_t begin = 0;
    for (std::size_t slash; (slash = relativePath.find('/', begin)) != std::string::npos; begin = slash + 1) {
        pNode = FindChild(pNode->nodes, relativePath.substr(begin, slash - begin));
        if (pNode == nullptr) return nullptr;
    }
    return FindChild(pNode->tags, relativePath.substr(begin));
}

std::unique_ptr<const ScenarioModel> ReadScenario(std::string text, const std::string& name) {
    const JsonDocument document(std::move(text), name);
    return ReadRoot(document);
}

std::unique_ptr<const ScenarioModel> LoadScenario(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::string text;
    if (file) text.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    if (!file && !file.eof()) {
        throw runtime::FileNotFoundException(
            runtime::String::FromUtf8("The scenario file '" + path + "' cannot be read."));
    }
    return ReadScenario(std::move(text), path);
}

}  // namespace historian::scenario
