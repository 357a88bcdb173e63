#include "adapter/postgres/PostgresConnection.h"

#include "runtime/Exception.h"
#include "adapter/core/Configuration.h"
#include "adapter/core/FailureLog.h"
#include "adapter/core/HistorianTime.h"
#include "adapter/core/ReadArguments.h"
#include "adapter/core/SecretMask.h"
#include "adapter/postgres/PostgresReads.h"
#include "adapter/postgres/PostgresTree.h"

namespace historian::postgres {

namespace {

runtime::Ref<PostgresConnection> OpenConfigured(const runtime::String& configuration) {
    const Configuration parsed = Configuration::Parse(configuration);
    if (parsed.backend != Configuration::Backend::PostgreSQL) {
        throw runtime::ArgumentException(runtime::String(u"The configuration does not choose Backend=PostgreSQL."));
    }
    auto hLog = std::make_unique<LogWriter>(parsed.logPath, parsed.logLevel);
    std::unique_ptr<PostgresSession> hSession = PostgresStore::OpenSession(parsed.connection);
    auto hStore = std::make_shared<PostgresStore>(parsed.connection, std::move(hSession), std::move(hLog));
    std::shared_ptr<const NodeList> hNodes;
    hStore->Read(u"PostgresConnection::Open", [&](PostgresSession& rSession) {
        hNodes = std::make_shared<const NodeList>(LoadTree(rSession, hStore));
    });
    return runtime::New<PostgresConnection>(std::move(hStore), std::move(hNodes), MemoryCap(parsed.memoryLimit));
}

}  // namespace

runtime::Ref<PostgresConnection> PostgresConnection::Open(const runtime::String& configuration) {
    try {
        return OpenConfigured(configuration);
    } catch (const std::exception& e) {
        LogOpenFailure(configuration, u"PostgresConnection::Open", MaskSecrets(e.what()));
        throw;
    }
}

PostgresConnection::PostgresConnection(std::shared_ptr<PostgresStore> hStore,
                                       std::shared_ptr<const NodeList> hNodes, MemoryCap cap) noexcept
    : m_hStore(std::move(hStore)), m_hNodes(std::move(hNodes)), m_cap(cap) {}

std::vector<const TagInfo*> PostgresConnection::ResolveTags(const runtime::Ref<orvid::ITagArray>& tags) const {
    m_hStore->ThrowIfClosed();
    std::vector<const TagInfo*> infos;
    for (const PostgresTag* pTag : historian::ResolveTags<PostgresTag>(tags, m_hStore.get())) infos.push_back(&pTag->Info());
    return infos;
}

runtime::Ref<orvid::NodeEnumerable> PostgresConnection::Nodes() {
    m_hStore->ThrowIfClosed();
    return runtime::New<NodeSequence>(m_hStore, m_hNodes);
}

runtime::DateTime PostgresConnection::CurrentTime() {
    m_hStore->ThrowIfClosed();
    return runtime::DateTime::UtcNow();
}

// Each read checks its arguments inside its snapshot, so that a refusal is
// logged like every other failure of the call.
void PostgresConnection::ReadCurrentData(const runtime::Ref<orvid::ITagArray>& tags,
                                         const runtime::Ref<runtime::ObjectArray>& values) {
    m_hStore->Read(u"PostgresConnection::ReadCurrentData", [&](PostgresSession& rSession) {
        const auto resolved = ResolveTags(tags);
        runtime::ObjectArray& rValues = Required(values, u"The value array");
        m_cap.Require(MemoryCap::ValueBytes(resolved.size()));
        ReadCurrentValues(rSession, resolved, rValues);
    });
}

void PostgresConnection::ReadHistoricalData(const runtime::Ref<orvid::ITagArray>& tags,
                                            const runtime::Ref<orvid::ObjectArrayArray>& rows,
                                            runtime::DateTime start, runtime::TimeSpan interval) {
    m_hStore->Read(u"PostgresConnection::ReadHistoricalData", [&](PostgresSession& rSession) {
        const auto resolved = ResolveTags(tags);
        const auto numRows = static_cast<std::uint64_t>(Required(rows, u"The row array").Length());
        m_cap.Require(MemoryCap::ValueBytes(numRows * resolved.size(), numRows));
        const std::vector<runtime::ObjectArray*> rowPointers = PrepareRows(rows, resolved.size());
        const ObservationSeries series(ToUnixTicks(start), interval.Ticks(), rows->Length());
        // Checks every row before a slot is written.
        const Observations observations(series, rowPointers, resolved.size());
        ReadSeries(rSession, resolved, observations);
    });
}

void PostgresConnection::ReadBatchData(const runtime::Ref<orvid::ITagArray>& tags,
                                       const runtime::Ref<runtime::ObjectArray>& values, const runtime::String& batch,
                                       runtime::DateTime hint) {
    m_hStore->Read(u"PostgresConnection::ReadBatchData", [&](PostgresSession& rSession) {
        const auto resolved = ResolveTags(tags);
        runtime::ObjectArray& rValues = Required(values, u"The value array");
        m_cap.Require(MemoryCap::ValueBytes(resolved.size()));
        const SelectedBatch selected = ReadSelectedBatch(rSession, batch, hint, nullptr, std::string());
        ReadBatchValues(rSession, resolved, selected.id, rValues);
    });
}

void PostgresConnection::ReadDiscreteData(const runtime::Ref<orvid::ITagArray>& tags,
                                          const runtime::Ref<orvid::ObjectArrayArray>& data,
                                          const runtime::String& batch, runtime::DateTime hint) {
    m_hStore->Read(u"PostgresConnection::ReadDiscreteData", [&](PostgresSession& rSession) {
        const auto resolved = ResolveTags(tags);
        orvid::ObjectArrayArray& rData = Required(data, u"The data array");
        const SelectedBatch selected = ReadSelectedBatch(rSession, batch, hint, nullptr, std::string());
        // Everything is read before the first element is set, so a failure
        // leaves the caller's array as it was.
        std::vector<runtime::Ref<runtime::ObjectArray>> series =
            ReadSamplesBetween(rSession, resolved, selected.begin, selected.LastMillisecond(), m_cap);
        for (std::size_t t = 0; t < series.size(); ++t) rData[static_cast<std::int64_t>(t)] = std::move(series[t]);
    });
}

void PostgresConnection::LogMessage(const runtime::String& source, const runtime::String& message,
                                    orvid::LogLevel level) {
    m_hStore->Log(source, message, level);
}

void PostgresConnection::Dispose() { m_hStore->Close(); }

}  // namespace historian::postgres
