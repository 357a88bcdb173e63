// A module of the access library for the lifecycle tests.  The variant is
// chosen at build time; its connection has a single top-level node whose name
// is the module's full name (the raising variant: see below).
#include <cstdint>
#include <string>

#include "access/ModuleBoundary.h"
#include "runtime/Runtime.h"

namespace {

#if defined(TEST_MODULE_ADAPTER)
// The descriptor and the node's name both use this text, so a test that opens a connection can
// read from the node which module was loaded.
constexpr const char* kFullName = "OrvidAccess.Adapter, Version=1.2.1.7, Culture=neutral, PublicKeyToken=null";
constexpr std::uint32_t kBoundaryVersion = orvid::kModuleInterfaceVersion;
#elif defined(TEST_MODULE_ADAPTER_V2)
constexpr const char* kFullName = "OrvidAccess.Adapter, Version=2.0.0.0, Culture=neutral, PublicKeyToken=null";
constexpr std::uint32_t kBoundaryVersion = orvid::kModuleInterfaceVersion;
#elif defined(TEST_MODULE_BASE)
constexpr const char* kFullName = "OrvidAccess.Base, Version=1.2.1.7, Culture=neutral, PublicKeyToken=null";
constexpr std::uint32_t kBoundaryVersion = orvid::kModuleInterfaceVersion;
#elif defined(TEST_MODULE_OTHER_BOUNDARY)
constexpr const char* kFullName = "OrvidAccess.Adapter, Version=1.2.1.7, Culture=neutral, PublicKeyToken=null";
// One above the version the headers define, while the full name is that of the normal adapter. A
// refusal therefore comes from the version alone.
constexpr std::uint32_t kBoundaryVersion = orvid::kModuleInterfaceVersion + 1;
#elif defined(TEST_MODULE_RAISING)
constexpr const char* kFullName = "OrvidAccess.Adapter, Version=1.2.1.7, Culture=neutral, PublicKeyToken=null";
constexpr std::uint32_t kBoundaryVersion = orvid::kModuleInterfaceVersion;
#elif defined(TEST_MODULE_NO_ENTRY)
// Same name and boundary version as the normal adapter; only the exported function's name differs,
// at the end of the file.
constexpr const char* kFullName = "OrvidAccess.Adapter, Version=1.2.1.7, Culture=neutral, PublicKeyToken=null";
constexpr std::uint32_t kBoundaryVersion = orvid::kModuleInterfaceVersion;
#elif defined(TEST_MODULE_STRICT)
// A vendor's module, which knows no Log key and refuses a configuration that
// has one.
constexpr const char* kFullName = "OrvidAccess.Adapter, Version=1.2.1.7, Culture=neutral, PublicKeyToken=null";
constexpr std::uint32_t kBoundaryVersion = orvid::kModuleInterfaceVersion;
#else
#error "choose a test module variant"
#endif

// Being noreturn, it lets methods with a return type consist of this call alone, without a dummy
// return value.
[[noreturn]] void ThrowUnsupported() {
    throw runtime::NotSupportedException(runtime::String(u"Not offered by this module."));
}

// A leaf: both counts are zero, so a caller that keeps to them has no valid index for GetNode or
// GetTag, and those throw.
class NamedNode : public orvid::INode {
public:
    runtime::String GetName() override { return runtime::String::FromUtf8(kFullName); }
    std::int32_t GetNumNodes() override { return 0; }
    std::int32_t GetNumTags() override { return 0; }
    runtime::Ref<orvid::INode> GetNode(std::int32_t) override { ThrowUnsupported(); }
    runtime::Ref<orvid::ITag> GetTag(std::int32_t) override { ThrowUnsupported(); }
    runtime::Ref<orvid::BatchInfoList> GetActiveBatches(runtime::DateTime, runtime::DateTime) override {
        // Returns null instead of throwing, unlike the other queries this node does not offer.
        return nullptr;
    }
    orvid::BatchInfo GetBatchInfo(const runtime::String&, runtime::DateTime) override { ThrowUnsupported(); }
};

#if defined(TEST_MODULE_RAISING)
// What the plug-in last logged through this module's connection.
runtime::String g_lastLogged;

// A node whose name cannot be read: the plug-in leaves it out and logs the
// exception's text, which crossed from this module into the plug-in.
class RaisingNode : public NamedNode {
public:
    runtime::String GetName() override {
        throw runtime::ArgumentException(runtime::String(u"raised in the module"));
    }
};

// A node named after what the plug-in logged before it was built.
class LogEchoNode : public NamedNode {
public:
    // Reads the variable when the name is asked for, not when the node is made. The text is there
    // only if the failure of the node before it was logged first.
    runtime::String GetName() override { return g_lastLogged; }
};

// Yields two nodes in this variant, and their order matters: the raising node comes first, so that
// its exception can be logged before the second node is asked for its name.
class SingleNodeEnumerator : public runtime::IEnumerator<runtime::Ref<orvid::INode>> {
public:
    // The position starts at 0, before the first node. Calls move it to 1 and 2 and return true;
    // the third makes it 3 and returns false.
    bool MoveNext() override { return ++m_iPosition <= 2; }
    runtime::Ref<orvid::INode> Current() override {
        // A new node is made on each call, which does no harm because the nodes hold no state of
        // their own.
        if (m_iPosition == 1) return runtime::New<RaisingNode>();
        return runtime::New<LogEchoNode>();
    }
    void Dispose() override {}

private:
    int m_iPosition = 0;
};
#else
class SingleNodeEnumerator : public runtime::IEnumerator<runtime::Ref<orvid::INode>> {
public:
    // True once, then false for good, so a loop over the enumerator sees exactly one node.
    bool MoveNext() override {
        if (m_bDone) return false;
        m_bDone = true;
        return true;
    }
    runtime::Ref<orvid::INode> Current() override { return runtime::New<NamedNode>(); }
    void Dispose() override {}

private:
    bool m_bDone = false;
};
#endif

class SingleNode : public orvid::NodeEnumerable {
public:
    // Each call hands out a fresh enumerator, so every pass over the nodes starts from the
    // beginning.
    runtime::Ref<runtime::IEnumerator<runtime::Ref<orvid::INode>>> GetEnumerator() override {
        return runtime::New<SingleNodeEnumerator>();
    }
};

// Offers just enough for opening, logging and listing nodes. The four read methods throw, so a
// test that reached them would get an exception instead of made-up data.
class NamedConnection : public orvid::IConnection {
public:
#if defined(TEST_MODULE_RAISING)
    void LogMessage(const runtime::String&, const runtime::String& message, orvid::LogLevel) override {
        // Keeps only the latest message, each one replacing the one before. It is held outside the
        // connection because LogEchoNode has no reference to the connection.
        g_lastLogged = message;
    }
#else
    void LogMessage(const runtime::String&, const runtime::String&, orvid::LogLevel) override {}
#endif
    void Dispose() override {}
    runtime::Ref<orvid::NodeEnumerable> Nodes() override { return runtime::New<SingleNode>(); }
    runtime::DateTime CurrentTime() override {
        // A fixed time, the Unix epoch in UTC, so that results do not depend on the clock.
        return runtime::DateTime(runtime::DateTime::UnixEpochTicks, runtime::DateTimeKind::Utc);
    }
    void ReadCurrentData(const runtime::Ref<orvid::ITagArray>&, const runtime::Ref<orvid::ObjectArray>&) override {
        ThrowUnsupported();
    }
    void ReadHistoricalData(const runtime::Ref<orvid::ITagArray>&, const runtime::Ref<orvid::ObjectArrayArray>&,
                            runtime::DateTime, runtime::TimeSpan) override {
        ThrowUnsupported();
    }
    void ReadBatchData(const runtime::Ref<orvid::ITagArray>&, const runtime::Ref<orvid::ObjectArray>&,
                       const runtime::String&, runtime::DateTime) override {
        ThrowUnsupported();
    }
    void ReadDiscreteData(const runtime::Ref<orvid::ITagArray>&, const runtime::Ref<orvid::ObjectArrayArray>&,
                          const runtime::String&, runtime::DateTime) override {
        ThrowUnsupported();
    }
};

#if defined(TEST_MODULE_BASE)
// A helper library offers no connection.
const orvid::ModuleDescriptor kDescriptor{kBoundaryVersion, kFullName, nullptr};
#else
// Only the strict variant reads the configuration; in the others the parameter is unused, hence
// the attribute.
runtime::Ref<orvid::IConnection> CreateConnection([[maybe_unused]] const runtime::String& configuration) {
#if defined(TEST_MODULE_STRICT)
    std::string text = configuration.ToUtf8();
    // Lowers ASCII letters only, so "Log=", "LOG=" and "log=" all match the search below: 'L' is
    // 76, and 76 - 65 + 97 = 108 is 'l'. The bytes of longer UTF-8 sequences lie outside A to Z
    // and stay as they are.
    for (char& c : text) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    if (text.find("log=") != std::string::npos)
        throw runtime::ArgumentException(runtime::String(u"Unknown configuration key 'Log'."));
#endif
    // Each call makes a connection of its own.
    return runtime::New<NamedConnection>();
}

// The third field is the function that creates connections; the base variant passes null there.
const orvid::ModuleDescriptor kDescriptor{kBoundaryVersion, kFullName, &CreateConnection};
#endif

}  // namespace

#if defined(TEST_MODULE_NO_ENTRY)
// Exports its description, but not under the entry point's name.
ORVID_ACCESS_MODULE_EXPORT const orvid::ModuleDescriptor* OrvidAccessModuleEntry() { return &kDescriptor; }
#else
// The descriptor has static storage, so the pointer stays valid for as long as the module is
// loaded, and every call returns the same address.
ORVID_ACCESS_MODULE_EXPORT const orvid::ModuleDescriptor* OrvidAccessModule() { return &kDescriptor; }
#endif
