// The registration of the scripted access library for one test: while a
// ScriptedModule lives, it is the loaded module under the adapter's full name,
// and every connection the plug-in opens is a scripted one following the
// module's script.  Only one may live at a time.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/Script.h"
#include "tests/support/ScriptedObjects.h"

namespace scripted {

class ScriptedModule {
public:
    explicit ScriptedModule(ConnectionScript script = {});
    ScriptedModule(const ScriptedModule&) = delete;
    ScriptedModule& operator=(const ScriptedModule&) = delete;
    ~ScriptedModule();

    // The script the objects follow at each call.  Faults, values and hooks
    // may be changed at any time.  Nodes and tags point into the tree, so
    // adding or removing one while a node or tag object lives is an error:
    // the next call on that object fails the running test and throws
    // std::logic_error.
    ConnectionScript& Script() noexcept { return m_pSession->script; }

    // Every call in order: "Configuration <text>", "Nodes", "GetEnumerator",
    // "MoveNext", "Current", "Enumerator.Dispose", "Node A.GetName",
    // "Node A.GetNumNodes", "Node A.GetNode(1)", "Node A.GetNumTags",
    // "Node A.GetTag(0)", "Tag t1.GetName", "Tag t1.GetUpdateTime",
    // "Log <source> | <message> | <level>", "CurrentTime", "Dispose",
    // "Release Node A", "Release Tag t1", "Release Connection", the reads
    // ("ReadCurrentData [t1,t2] 2") and the batch queries
    // ("Node A.GetActiveBatches(<start>, <end>)").
    const std::vector<std::string>& Calls() const noexcept { return m_pSession->calls; }
    // The calls that begin with prefix, in order ("Log ", "Release ").
    std::vector<std::string> CallsStartingWith(const std::string& prefix) const;
    std::size_t Count(const std::string& call) const;
    void ClearCalls() { m_pSession->calls.clear(); }

    // The configuration strings the factory received, as they arrived.
    const std::vector<runtime::String>& Configurations() const noexcept { return m_pSession->configurations; }
    // Scripted nodes and tags handed out and not yet released.
    int LiveNodes() const noexcept { return m_pSession->liveNodes; }
    int LiveTags() const noexcept { return m_pSession->liveTags; }
    // The reads in order, with their arguments.
    const std::vector<ReadCall>& Reads() const noexcept { return m_pSession->reads; }

private:
    std::shared_ptr<Session> m_pSession;
};

}  // namespace scripted
