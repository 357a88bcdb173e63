// The scripted access library's objects: a connection, its node enumeration,
// nodes and tags, each following its script and recording every call into the
// session's call log.  Nodes and tags are made afresh by each lookup, so the
// caller's reference is the only one and "Release ..." marks the moment the
// caller lets go of it.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "tests/support/Script.h"
#include "access/IConnection.h"

namespace scripted {

// What one registration of the scripted module shares between its objects.
// Every object keeps the session alive, so the log outlives them all.
struct Session {
    ConnectionScript script;
    std::vector<std::string> calls;
    std::vector<runtime::String> configurations;
    std::vector<ReadCall> reads;
    // Scripted nodes and tags that someone still holds.
    int liveNodes = 0;
    int liveTags = 0;

    void Record(std::string call) { calls.push_back(std::move(call)); }
};

// A date-time as the call log writes it: "<ticks> <Utc|Local|Unspecified>".
std::string Describe(runtime::DateTime time);

// The label of a scripted tag or node; "<null>" for a null reference and
// "<foreign>" for an object of another library.
std::string LabelOf(const runtime::Ref<orvid::ITag>& hTag);
std::string LabelOf(const runtime::Ref<orvid::INode>& hNode);

// The connection the module's factory makes.
runtime::Ref<orvid::IConnection> MakeConnection(const std::shared_ptr<Session>& pSession);

}  // namespace scripted
