// A module of the access library for the lifecycle tests.  The variant is
// chosen at build time; its connection has a single top-level node whose name
// is the module's full name.
#include <cstdint>

#include "access/ModuleBoundary.h"
#include "runtime/Runtime.h"

namespace {

#if defined(TEST_MODULE_ADAPTER)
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
constexpr std::uint32_t kBoundaryVersion = orvid::kModuleInterfaceVersion + 1;
#elif defined(TEST_MODULE_NO_ENTRY)
constexpr const char* kFullName = "OrvidAccess.Adapter, Version=1.2.1.7, Culture=neutral, PublicKeyToken=null";
constexpr std::uint32_t kBoundaryVersion = orvid::kModuleInterfaceVersion;
#else
#error "choose a test module variant"
#endif

[[noreturn]] void ThrowUnsupported() {
    throw runtime::NotSupportedException(runtime::String(u"Not offered by this module."));
}

class NamedNode : public orvid::INode {
public:
    runtime::String GetName() override { return runtime::String::FromUtf8(kFullName); }
    std::int32_t GetNumNodes() override { return 0; }
    std::int32_t GetNumTags() override { return 0; }
    runtime::Ref<orvid::INode> GetNode(std::int32_t) override { ThrowUnsupported(); }
    runtime::Ref<orvid::ITag> GetTag(std::int32_t) override { ThrowUnsupported(); }
    runtime::Ref<orvid::BatchInfoList> GetActiveBatches(runtime::DateTime, runtime::DateTime) override {
        return nullptr;
    }
    orvid::BatchInfo GetBatchInfo(const runtime::String&, runtime::DateTime) override { ThrowUnsupported(); }
};

class SingleNodeEnumerator : public runtime::IEnumerator<runtime::Ref<orvid::INode>> {
public:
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

class SingleNode : public orvid::NodeEnumerable {
public:
    runtime::Ref<runtime::IEnumerator<runtime::Ref<orvid::INode>>> GetEnumerator() override {
        return runtime::New<SingleNodeEnumerator>();
    }
};

class NamedConnection : public orvid::IConnection {
public:
    void LogMessage(const runtime::String&, const runtime::String&, orvid::LogLevel) override {}
    void Dispose() override {}
    runtime::Ref<orvid::NodeEnumerable> Nodes() override { return runtime::New<SingleNode>(); }
    runtime::DateTime CurrentTime() override {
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
runtime::Ref<orvid::IConnection> CreateConnection(const runtime::String&) { return runtime::New<NamedConnection>(); }

const orvid::ModuleDescriptor kDescriptor{kBoundaryVersion, kFullName, &CreateConnection};
#endif

}  // namespace

#if defined(TEST_MODULE_NO_ENTRY)
// Exports its description, but not under the entry point's name.
ORVID_ACCESS_MODULE_EXPORT const orvid::ModuleDescriptor* OrvidAccessModuleEntry() { return &kDescriptor; }
#else
ORVID_ACCESS_MODULE_EXPORT const orvid::ModuleDescriptor* OrvidAccessModule() { return &kDescriptor; }
#endif
