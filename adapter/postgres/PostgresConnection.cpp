#include "adapter/postgres/PostgresConnection.h"

#include "runtime/Exception.h"
#include "adapter/Configuration.h"
#include "adapter/HistorianTime.h"
#include "adapter/SecretMask.h"
#include "adapter/postgres/PostgresQueries.h"
#include "adapter/postgres/PostgresReads.h"
#include "adapter/postgres/PostgresSchema.h"
#include "adapter/postgres/PostgresTree.h"

namespace historian::postgres {

namespace {

template <class T>
T& Required(const runtime::Ref<T>& hArgument, const char16_t* name) {
    if (!hArgument) throw runtime::ArgumentNullException(runtime::String(name) + u" is null.");
    return *hArgument;
}

runtime::Ref<PostgresConnection> OpenConfigured(const runtime::String& configuration) {
    const Configuration parsed = Configuration::Parse(configuration);
    if (parsed.backend != Backend::PostgreSQL) {
        throw runtime::ArgumentException(runtime::String(u"The configuration does not choose Backend=PostgreSQL."));
    }
    auto hLog = std::make_unique<LogWriter>(parsed.logPath, parsed.logLevel);
    std::unique_ptr<PostgresSession> hSession = PostgresSession::Connect(parsed.connection);
    CheckSchema(*hSession);
    for (const StatementText* pStatement : kAllStatements) {
        hSession->Prepare(pStatement->name, pStatement->sql, pStatement->parameterCount, pStatement->parameterTypes);
    }
    PostgresSession& rSession = *hSession;
    auto hStore = std::make_shared<PostgresStore>(std::move(hSession), std::move(hLog));
    std::shared_ptr<const NodeList> hNodes;
    hStore->Read(u"Connection::Open",
                 [&](PostgresSession&) { hNodes = std::make_shared<const NodeList>(LoadTree(rSession, hStore)); });
    return runtime::New<PostgresConnection>(std::move(hStore), std::move(hNodes));
}

// Best effort only: the exception that follows is the real report.
void LogOpenFailure(const runtime::String& configuration, const char* reason) noexcept {
    try {
        LogWriter log(Configuration::ParseLogTarget(configuration).logPath, orvid::LogLevel::Error);
        log.Write(u"PostgresConnection::Open",
                  runtime::String::FromUtf8("The connection cannot be opened: " + MaskSecrets(reason)),
                  orvid::LogLevel::Error);
    } catch (...) {
    }
}

}  // namespace

runtime::Ref<PostgresConnection> PostgresConnection::Open(const runtime::String& configuration) {
    try {
        return OpenConfigured(configuration);
    } catch (const std::exception& e) {
        LogOpenFailure(configuration, e.what());
        throw;
    }
}

PostgresConnection::PostgresConnection(std::shared_ptr<PostgresStore> hStore,
                                       std::shared_ptr<const NodeList> hNodes) noexcept
    : m_hStore(std::move(hStore)), m_hNodes(std::move(hNodes)) {}

std::vector<const TagInfo*> PostgresConnection::ResolveTags(const runtime::Ref<orvid::ITagArray>& tags) const {
    m_hStore->ThrowIfClosed();
    const orvid::ITagArray& rTags = Required(tags, u"The tag array");
    std::vector<const TagInfo*> resolved;
    resolved.reserve(static_cast<std::size_t>(rTags.Length()));
    for (std::int32_t i = 0; i < rTags.Length(); ++i) {
        const auto* pTag = dynamic_cast<const PostgresTag*>(rTags[i].get());
        if (pTag == nullptr || !pTag->BelongsTo(m_hStore.get())) {
            throw runtime::ArgumentException(runtime::String::FromUtf8(
                "The tag at index " + std::to_string(i) + " is not a tag of this historian connection."));
        }
        resolved.push_back(&pTag->Info());
    }
    return resolved;
}

runtime::Ref<orvid::NodeEnumerable> PostgresConnection::Nodes() {
    m_hStore->ThrowIfClosed();
    return runtime::New<NodeSequence>(m_hStore, m_hNodes);
}

runtime::DateTime PostgresConnection::CurrentTime() {
    m_hStore->ThrowIfClosed();
    return runtime::DateTime::UtcNow();
}

void PostgresConnection::ReadCurrentData(const runtime::Ref<orvid::ITagArray>& tags,
                                         const runtime::Ref<runtime::ObjectArray>& values) {
    const auto resolved = ResolveTags(tags);
    runtime::ObjectArray& rValues = Required(values, u"The value array");
    m_hStore->Read(u"Connection::ReadCurrentData",
                   [&](PostgresSession& rSession) { ReadCurrentValues(rSession, resolved, rValues); });
}

void PostgresConnection::ReadHistoricalData(const runtime::Ref<orvid::ITagArray>& tags,
                                            const runtime::Ref<orvid::ObjectArrayArray>& rows,
                                            runtime::DateTime start, runtime::TimeSpan interval) {
    const auto resolved = ResolveTags(tags);
    orvid::ObjectArrayArray& rRows = Required(rows, u"The row array");
    // A row that the caller left null gets one of its own, as long as the tags.
    std::vector<runtime::ObjectArray*> rowPointers;
    rowPointers.reserve(static_cast<std::size_t>(rRows.Length()));
    for (runtime::Ref<runtime::ObjectArray>& hRow : rRows) {
        if (!hRow) hRow = runtime::NewArray<runtime::Object>(static_cast<std::int64_t>(resolved.size()));
        rowPointers.push_back(hRow.get());
    }
    const ObservationSeries series(ToUnixTicks(start), interval.Ticks(), rRows.Length());
    m_hStore->Read(u"Connection::ReadHistoricalData",
                   [&](PostgresSession& rSession) { ReadSeries(rSession, resolved, series, rowPointers); });
}

void PostgresConnection::ReadBatchData(const runtime::Ref<orvid::ITagArray>& tags,
                                       const runtime::Ref<runtime::ObjectArray>& values, const runtime::String& batch,
                                       runtime::DateTime hint) {
    const auto resolved = ResolveTags(tags);
    runtime::ObjectArray& rValues = Required(values, u"The value array");
    m_hStore->Read(u"Connection::ReadBatchData", [&](PostgresSession& rSession) {
        const SelectedBatch selected = ReadSelectedBatch(rSession, batch, hint, nullptr, std::string());
        ReadBatchValues(rSession, resolved, selected.id, rValues);
    });
}

void PostgresConnection::ReadDiscreteData(const runtime::Ref<orvid::ITagArray>& tags,
                                          const runtime::Ref<orvid::ObjectArrayArray>& data,
                                          const runtime::String& batch, runtime::DateTime hint) {
    const auto resolved = ResolveTags(tags);
    orvid::ObjectArrayArray& rData = Required(data, u"The data array");
    // Everything is read before the first element is set, so a failure leaves
    // the caller's array as it was.
    std::vector<runtime::Ref<runtime::ObjectArray>> series;
    m_hStore->Read(u"Connection::ReadDiscreteData", [&](PostgresSession& rSession) {
        const SelectedBatch selected = ReadSelectedBatch(rSession, batch, hint, nullptr, std::string());
        const std::int64_t last = selected.LastMillisecond(ToUnixMilliseconds(runtime::DateTime::UtcNow()));
        series = ReadSamplesBetween(rSession, resolved, selected.begin, last);
    });
    for (std::size_t t = 0; t < series.size(); ++t) rData[static_cast<std::int64_t>(t)] = std::move(series[t]);
}

void PostgresConnection::LogMessage(const runtime::String& source, const runtime::String& message,
                                    orvid::LogLevel level) {
    m_hStore->Log(source, message, level);
}

void PostgresConnection::Dispose() { m_hStore->Close(); }

}  // namespace historian::postgres
