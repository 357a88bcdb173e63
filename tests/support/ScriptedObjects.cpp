/*
 * Implements the connection, node enumeration, nodes and tags that a test's script describes.
 * Control runs from the connection to the enumerable, its enumerator, a node, and from there to
 * child nodes and tags, and each object hands the shared session on to the next. A call is first
 * written to the session's log, then its scripted fault is applied, and only then is a value
 * returned or a hook run. Nodes and tags also carry their path in the tree, which is checked
 * before their script pointer is used.
 */
#include "tests/support/ScriptedObjects.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <utility>

#include "tests/support/TreePath.h"
#include "runtime/Array.h"
#include "runtime/Exception.h"

namespace scripted {

namespace {

// Applies the fault stored under exactly this key. A key that is absent lets the call go on, and
// looking it up with find adds no entry to the script's map.
template <class Key>
void ApplyAt(const std::map<Key, Fault>& faults, Key key) {
    auto it = faults.find(key);
    if (it != faults.end()) it->second.Apply();
}

// Raised for an index outside the real list. The counts a script reports play no part in it, so a
// count that lies leads a caller here.
[[noreturn]] void ThrowCollectionIndex() {
    throw runtime::ArgumentOutOfRangeException(
        runtime::String(u"Index was out of range. Must be non-negative and less than the size of the collection."));
}

// A node or tag points into the script's tree, which a test may change at
// any time.  Used after its list moved, it would read freed memory: the
// running test fails with a message instead, and the call goes no further.
void RequireUnmoved(const Session& session, const TreePath& path, const std::string& object) {
    // The path is tested against the script as it is now, before the caller dereferences its
    // pointer into the tree.
    if (path.Holds(session.script)) return;
    const std::string message = "scripted " + object +
                                " was used after nodes or tags were added or removed while it lived; "
                                "script the whole tree before the plug-in is handed its nodes and tags";
    // Reporting the failure separately marks the test as failed even if the code under test
    // swallows the exception. The throw is still needed to keep the caller away from the stale
    // pointer.
    ADD_FAILURE() << message;
    throw std::logic_error(message);
}

// A tag holds a bare pointer to its script, the path that tells whether the pointer still holds,
// and its own copy of the label. Recording needs only the session and the label, so even a call on
// a stale tag appears in the log before it fails.
class ScriptedTag final : public orvid::ITag {
public:
    ScriptedTag(std::shared_ptr<Session> pSession, const TagScript* pScript, TreePath path)
        : m_pSession(std::move(pSession)), m_pScript(pScript), m_path(std::move(path)), m_label(pScript->label) {
        ++m_pSession->liveTags;
    }
    // Runs at a time the caller chooses, possibly after the tree has changed, so it must not read
    // m_pScript.
    ~ScriptedTag() override {
        --m_pSession->liveTags;
        m_pSession->Record("Release Tag " + m_label);
    }

    runtime::String GetName() override {
        m_pSession->Record("Tag " + m_label + ".GetName");
        const TagScript& rScript = Script();
        rScript.failName.Apply();
        return rScript.name;
    }
    runtime::DateTime GetUpdateTime() override {
        m_pSession->Record("Tag " + m_label + ".GetUpdateTime");
        const TagScript& rScript = Script();
        rScript.failUpdateTime.Apply();
        return rScript.updateTime;
    }
    const std::string& Label() const noexcept { return m_label; }

private:
    // The way to the script for the methods of this class. Reading m_pScript directly would skip
    // the check.
    const TagScript& Script() const {
        RequireUnmoved(*m_pSession, m_path, "Tag " + m_label);
        return *m_pScript;
    }

    std::shared_ptr<Session> m_pSession;
    const TagScript* m_pScript;
    TreePath m_path;
    std::string m_label;
};

// Works like ScriptedTag and also makes child nodes and tags. Each lookup builds a new object, so
// asking twice for the same index gives two objects with a release entry each.
class ScriptedNode final : public orvid::INode {
public:
    ScriptedNode(std::shared_ptr<Session> pSession, const NodeScript* pScript, TreePath path)
        : m_pSession(std::move(pSession)), m_pScript(pScript), m_path(std::move(path)), m_label(pScript->label) {
        ++m_pSession->liveNodes;
    }
    ~ScriptedNode() override {
        --m_pSession->liveNodes;
        m_pSession->Record("Release Node " + m_label);
    }

    runtime::String GetName() override {
        Record("GetName");
        const NodeScript& rScript = Script();
        rScript.failName.Apply();
        return rScript.name;
    }
    std::int32_t GetNumNodes() override {
        Record("GetNumNodes");
        const NodeScript& rScript = Script();
        rScript.failNumNodes.Apply();
        // A reported count wins over the real one: with two children and ReportNodes(-1) the
        // result is -1, while GetNode still accepts 0 and 1.
        return rScript.reportedNodes.value_or(static_cast<std::int32_t>(rScript.children.size()));
    }
    std::int32_t GetNumTags() override {
        Record("GetNumTags");
        const NodeScript& rScript = Script();
        rScript.failNumTags.Apply();
        return rScript.reportedTags.value_or(static_cast<std::int32_t>(rScript.tags.size()));
    }
    runtime::Ref<orvid::INode> GetNode(std::int32_t index) override {
        Record("GetNode(" + std::to_string(index) + ")");
        const NodeScript& rScript = Script();
        // The fault comes before the range check, so a script can make an index raise even where
        // no child exists.
        ApplyAt(rScript.failNode, index);
        // The negative case is tested before the cast to an unsigned type.
        if (index < 0 || static_cast<std::size_t>(index) >= rScript.children.size()) ThrowCollectionIndex();
        const auto uIndex = static_cast<std::size_t>(index);
        // The child points into this node's list and its path is this node's path plus one step.
        // Both must name the same index, or the check for a changed tree would watch the wrong
        // element.
        return std::make_shared<ScriptedNode>(m_pSession, &rScript.children[uIndex], m_path.Child(rScript, uIndex));
    }
    runtime::Ref<orvid::ITag> GetTag(std::int32_t index) override {
        Record("GetTag(" + std::to_string(index) + ")");
        const NodeScript& rScript = Script();
        ApplyAt(rScript.failTag, index);
        // With two tags and ReportTags(3), index 2 passes a caller's loop but raises here.
        if (index < 0 || static_cast<std::size_t>(index) >= rScript.tags.size()) ThrowCollectionIndex();
        const auto uIndex = static_cast<std::size_t>(index);
        return std::make_shared<ScriptedTag>(m_pSession, &rScript.tags[uIndex], m_path.Tag(rScript, uIndex));
    }
    runtime::Ref<orvid::BatchInfoList> GetActiveBatches(runtime::DateTime start, runtime::DateTime end) override {
        Record("GetActiveBatches(" + Describe(start) + ", " + Describe(end) + ")");
        const NodeScript& rScript = Script();
        // Without a hook the caller gets a null list, not an empty one. GetBatchInfo differs:
        // without a hook it raises for whatever name it is given.
        if (!rScript.activeBatches) return nullptr;
        return rScript.activeBatches(start, end);
    }
    orvid::BatchInfo GetBatchInfo(const runtime::String& name, runtime::DateTime hint) override {
        Record("GetBatchInfo(" + name.ToUtf8() + ", " + Describe(hint) + ")");
        const NodeScript& rScript = Script();
        if (!rScript.batchInfo) {
            throw runtime::ArgumentException(runtime::String::FromUtf8("No batch '" + name.ToUtf8() + "'."));
        }
        return rScript.batchInfo(name, hint);
    }
    const std::string& Label() const noexcept { return m_label; }

private:
    void Record(const std::string& call) { m_pSession->Record("Node " + m_label + "." + call); }
    const NodeScript& Script() const {
        RequireUnmoved(*m_pSession, m_path, "Node " + m_label);
        return *m_pScript;
    }

    std::shared_ptr<Session> m_pSession;
    const NodeScript* m_pScript;
    TreePath m_path;
    std::string m_label;
};

// Walks the top-level nodes by position: -1 before the first, the list size after the last. The
// size is read from the script at each call, so the enumerator keeps no copy of the list.
class ScriptedEnumerator final : public runtime::IEnumerator<runtime::Ref<orvid::INode>> {
public:
    explicit ScriptedEnumerator(std::shared_ptr<Session> pSession) : m_pSession(std::move(pSession)) {}

    bool MoveNext() override {
        m_pSession->Record("MoveNext");
        // The counter advances even when the fault raises, but the position does not. With
        // failMoveNext[1] set, the first call reaches node 0, the second raises, and the third
        // reaches node 1.
        ApplyAt(m_pSession->script.failMoveNext, m_moveNextCalls++);
        const auto size = static_cast<std::int64_t>(m_pSession->script.nodes.size());
        // With two nodes the position goes from -1 to 0 and then to 1, both returning true. The
        // third call finds 1 + 1 equal to the size, parks the position at 2 and returns false.
        if (m_position + 1 < size) {
            ++m_position;
            return true;
        }
        m_position = size;
        return false;
    }
    runtime::Ref<orvid::INode> Current() override {
        m_pSession->Record("Current");
        ApplyAt(m_pSession->script.failCurrent, m_currentCalls++);
        // Covers a call before the first MoveNext (-1), one after the end, and a list that has
        // shrunk since the last MoveNext.
        if (m_position < 0 || m_position >= static_cast<std::int64_t>(m_pSession->script.nodes.size())) {
            throw runtime::InvalidOperationException(
                runtime::String(u"Enumeration has either not started or has already finished."));
        }
        const auto uPosition = static_cast<std::size_t>(m_position);
        return std::make_shared<ScriptedNode>(m_pSession, &m_pSession->script.nodes[uPosition],
                                              TreePath::TopLevel(m_pSession->script, uPosition));
    }
    void Dispose() override {
        // Nothing is closed here: the position stays as it is and the session is held until the
        // enumerator itself is destroyed.
        m_pSession->Record("Enumerator.Dispose");
        m_pSession->script.failEnumeratorDispose.Apply();
    }

private:
    std::shared_ptr<Session> m_pSession;
    std::int64_t m_position = -1;
    int m_moveNextCalls = 0;
    int m_currentCalls = 0;
};

// Each GetEnumerator call starts a separate walk, with its own position and its own ordinals for
// failMoveNext and failCurrent.
class ScriptedNodes final : public orvid::NodeEnumerable {
public:
    explicit ScriptedNodes(std::shared_ptr<Session> pSession) : m_pSession(std::move(pSession)) {}

    runtime::Ref<runtime::IEnumerator<runtime::Ref<orvid::INode>>> GetEnumerator() override {
        m_pSession->Record("GetEnumerator");
        m_pSession->script.failGetEnumerator.Apply();
        return std::make_shared<ScriptedEnumerator>(m_pSession);
    }

private:
    std::shared_ptr<Session> m_pSession;
};

// Labels t1 and t2 give "[t1,t2]", and an empty list gives "[]".
std::string DescribeTags(const std::vector<std::string>& labels) {
    std::string text = "[";
    for (std::size_t i = 0; i < labels.size(); ++i) text += (i ? "," : "") + labels[i];
    return text + "]";
}

// Stores labels instead of references, so a recorded read does not keep a tag alive or delay its
// release entry. A null array leaves the label list empty, and a null element is listed as
// "<null>".
ReadCall MakeReadCall(std::string operation, const runtime::Ref<orvid::ITagArray>& tags, std::int32_t length) {
    ReadCall call;
    call.operation = std::move(operation);
    if (tags) {
        for (const auto& hTag : *tags) call.tags.push_back(LabelOf(hTag));
    }
    call.length = length;
    return call;
}

// The connection keeps no state but the session and a count of log calls. Dispose and destruction
// are separate entries, so the log shows whether a caller disposed the connection before letting
// go.
class ScriptedConnection final : public orvid::IConnection {
public:
    explicit ScriptedConnection(std::shared_ptr<Session> pSession) : m_pSession(std::move(pSession)) {}
    ~ScriptedConnection() override { m_pSession->Record("Release Connection"); }

    runtime::Ref<orvid::NodeEnumerable> Nodes() override {
        m_pSession->Record("Nodes");
        m_pSession->script.failNodes.Apply();
        return std::make_shared<ScriptedNodes>(m_pSession);
    }
    runtime::DateTime CurrentTime() override {
        m_pSession->Record("CurrentTime");
        m_pSession->script.failCurrentTime.Apply();
        return m_pSession->script.currentTime;
    }
    void LogMessage(const runtime::String& source, const runtime::String& message, orvid::LogLevel level) override {
        m_pSession->Record("Log " + source.ToUtf8() + " | " + message.ToUtf8() + " | " +
                           std::to_string(static_cast<std::int32_t>(level)));
        // The count goes up whether or not the call raises, so failLog[1] affects the second
        // message only and the third goes through.
        ApplyAt(m_pSession->script.failLog, m_logCalls++);
    }
    void Dispose() override {
        m_pSession->Record("Dispose");
        m_pSession->script.failDispose.Apply();
    }

    void ReadCurrentData(const runtime::Ref<orvid::ITagArray>& tags,
                         const runtime::Ref<runtime::ObjectArray>& values) override {
        // A length of -1 stands for a null array, which keeps it apart from an empty one with
        // length 0. The other reads do the same.
        ReadCall call = MakeReadCall("ReadCurrentData", tags, values ? values->Length() : -1);
        Record(call, std::to_string(call.length));
        // The hook runs after the call is recorded, so a hook that raises still leaves its entry.
        // It receives the caller's own arrays, and without a hook their slots stay as they came.
        if (m_pSession->script.readCurrent) m_pSession->script.readCurrent(tags, values);
    }
    void ReadHistoricalData(const runtime::Ref<orvid::ITagArray>& tags,
                            const runtime::Ref<orvid::ObjectArrayArray>& rows, runtime::DateTime start,
                            runtime::TimeSpan interval) override {
        ReadCall call = MakeReadCall("ReadHistoricalData", tags, rows ? rows->Length() : -1);
        std::string shape;
        // Rows of length 3, null and 2 give the shape "3,-1,2". If the outer array is null, the
        // entry reads "-1 rows []".
        if (rows) {
            for (const auto& row : *rows) {
                call.rowLengths.push_back(row ? row->Length() : -1);
                shape += (shape.empty() ? "" : ",") + std::to_string(call.rowLengths.back());
            }
        }
        call.time = start;
        call.interval = interval;
        // Two rows of three for tag t1, starting at 1000 ticks UTC with an interval of 50 ticks,
        // give "ReadHistoricalData [t1] 2 rows [3,3] 1000 Utc 50".
        Record(call, std::to_string(call.length) + " rows [" + shape + "] " + Describe(start) + " " +
                         std::to_string(interval.Ticks()));
        if (m_pSession->script.readHistorical) m_pSession->script.readHistorical(tags, rows, start, interval);
    }
    void ReadBatchData(const runtime::Ref<orvid::ITagArray>& tags, const runtime::Ref<runtime::ObjectArray>& values,
                       const runtime::String& batch, runtime::DateTime hint) override {
        ReadCall call = MakeReadCall("ReadBatchData", tags, values ? values->Length() : -1);
        call.batch = batch;
        call.time = hint;
        Record(call, std::to_string(call.length) + " " + batch.ToUtf8() + " " + Describe(hint));
        if (m_pSession->script.readBatch) m_pSession->script.readBatch(tags, values, batch, hint);
    }
    void ReadDiscreteData(const runtime::Ref<orvid::ITagArray>& tags,
                          const runtime::Ref<orvid::ObjectArrayArray>& data, const runtime::String& batch,
                          runtime::DateTime hint) override {
        // Only the outer length is recorded here; row lengths are kept for historical reads alone.
        ReadCall call = MakeReadCall("ReadDiscreteData", tags, data ? data->Length() : -1);
        call.batch = batch;
        call.time = hint;
        Record(call, std::to_string(call.length) + " " + batch.ToUtf8() + " " + Describe(hint));
        if (m_pSession->script.readDiscrete) m_pSession->script.readDiscrete(tags, data, batch, hint);
    }

private:
    // "ReadCurrentData [t1,t2] 2" and the like: the operation, the tag
    // labels and what the operation adds.
    void Record(const ReadCall& call, const std::string& details) {
        // The text log and the structured list are filled together and before the hook runs, so
        // the reads in both stay in the same order.
        m_pSession->Record(call.operation + " " + DescribeTags(call.tags) + " " + details);
        m_pSession->reads.push_back(call);
    }

    std::shared_ptr<Session> m_pSession;
    int m_logCalls = 0;
};

}  // namespace

std::string Describe(runtime::DateTime time) {
    const char* kind = time.Kind() == runtime::DateTimeKind::Utc     ? "Utc"
                       : time.Kind() == runtime::DateTimeKind::Local ? "Local"
                                                                      : "Unspecified";
    return std::to_string(time.Ticks()) + " " + kind;
}

std::string LabelOf(const runtime::Ref<orvid::ITag>& hTag) {
    if (!hTag) return "<null>";
    // An object of another class makes the cast give null. The label is read without a log entry
    // and without the check for a changed tree, so a stale tag can still be named.
    auto* pTag = dynamic_cast<const ScriptedTag*>(hTag.get());
    return pTag ? pTag->Label() : "<foreign>";
}

std::string LabelOf(const runtime::Ref<orvid::INode>& hNode) {
    if (!hNode) return "<null>";
    auto* pNode = dynamic_cast<const ScriptedNode*>(hNode.get());
    return pNode ? pNode->Label() : "<foreign>";
}

// Connections made from one session share its script and log, but each counts its own log calls,
// so failLog ordinals start at 0 again for every connection.
runtime::Ref<orvid::IConnection> MakeConnection(const std::shared_ptr<Session>& pSession) {
    return std::make_shared<ScriptedConnection>(pSession);
}

}  // namespace scripted
