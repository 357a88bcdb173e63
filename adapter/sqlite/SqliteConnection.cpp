#include "adapter/sqlite/SqliteConnection.h"

#include "runtime/Exception.h"
#include "adapter/sqlite/BatchCatalog.h"
#include "adapter/core/Configuration.h"
#include "adapter/core/FailureLog.h"
#include "adapter/sqlite/SkippedRows.h"
#include "adapter/sqlite/SqliteTag.h"
#include "adapter/core/HistorianTime.h"
#include "adapter/core/ReadArguments.h"
#include "adapter/sqlite/SampleReader.h"
#include "adapter/sqlite/TreeLoader.h"

namespace historian::sqlite {

namespace {

runtime::Ref<SqliteConnection> OpenConfigured(const runtime::String& configuration) {
    const Configuration parsed = Configuration::Parse(configuration);
    std::shared_ptr<SqliteStore> hStore = SqliteStore::Open(parsed.databasePath, parsed.busyTimeoutMilliseconds);
    auto hLog = std::make_unique<LogWriter>(parsed.logPath, parsed.logLevel);
    if (hStore->IsImmutable()) {
        hLog->Write(u"SqliteConnection::Open",
                    runtime::String::FromUtf8("The historian file '" + parsed.databasePath +
                                              "' lies in a folder that cannot be written and has no write-ahead "
                                              "log: it is read as a file that does not change."),
                    orvid::LogLevel::Information);
    }
    ReportSkippedRows(*hStore, *hLog);
    auto hNodes = std::make_shared<const NodeList>(LoadTree(hStore));
    return runtime::New<SqliteConnection>(std::move(hStore), std::move(hLog), std::move(hNodes),
                                             MemoryCap(parsed.memoryLimit));
}

}  // namespace

runtime::Ref<SqliteConnection> SqliteConnection::Open(const runtime::String& configuration) {
    try {
        return OpenConfigured(configuration);
    } catch (const std::exception& e) {
        LogOpenFailure(configuration, u"SqliteConnection::Open", e.what());
        throw;
    }
}

SqliteConnection::SqliteConnection(std::shared_ptr<SqliteStore> hStore, std::unique_ptr<LogWriter> hLog,
                                         std::shared_ptr<const NodeList> hNodes, MemoryCap cap)
    : m_hStore(std::move(hStore)), m_hLog(std::move(hLog)), m_hNodes(std::move(hNodes)), m_cap(cap) {
    m_hStore->AttachLog(m_hLog);
}

SqliteConnection::~SqliteConnection() = default;

std::vector<const SqliteTag*> SqliteConnection::ResolveTags(const runtime::Ref<orvid::ITagArray>& tags) const {
    return historian::ResolveTags<SqliteTag>(tags, m_hStore.get());
}

runtime::Ref<orvid::NodeEnumerable> SqliteConnection::Nodes() {
    m_hStore->ThrowIfClosed();
    return runtime::New<NodeSequence>(m_hStore, m_hNodes);
}

runtime::DateTime SqliteConnection::CurrentTime() {
    m_hStore->ThrowIfClosed();
    return runtime::DateTime::UtcNow();
}

void SqliteConnection::ReadCurrentData(const runtime::Ref<orvid::ITagArray>& tags,
                                          const runtime::Ref<runtime::ObjectArray>& values) {
    Logged(*m_hStore, u"SqliteConnection::ReadCurrentData", [&] {
        SqliteStore::Snapshot snapshot = m_hStore->Read();
        Queries& rQueries = snapshot.Statements();
        const auto resolved = ResolveTags(tags);
        runtime::ObjectArray& rValues = Required(values, u"The value array");
        m_cap.Require(MemoryCap::ValueBytes(resolved.size()));
        std::vector<TagInfo> infos;
        infos.reserve(resolved.size());
        for (const SqliteTag* pTag : resolved) infos.push_back(pTag->Info());
        ReadCurrentValues(rQueries, infos, rValues);
    });
}

void SqliteConnection::ReadHistoricalData(const runtime::Ref<orvid::ITagArray>& tags,
                                             const runtime::Ref<orvid::ObjectArrayArray>& rows,
                                             runtime::DateTime start, runtime::TimeSpan interval) {
    Logged(*m_hStore, u"SqliteConnection::ReadHistoricalData", [&] {
        SqliteStore::Snapshot snapshot = m_hStore->Read();
        Queries& rQueries = snapshot.Statements();
        const auto resolved = ResolveTags(tags);
        const auto numRows = static_cast<std::uint64_t>(Required(rows, u"The row array").Length());
        m_cap.Require(MemoryCap::ValueBytes(numRows * resolved.size(), numRows));
        const std::vector<runtime::ObjectArray*> rowPointers = PrepareRows(rows, resolved.size());
        const ObservationSeries series(ToUnixTicks(start), interval.Ticks(), rows->Length());
        const Observations observations(series, rowPointers, resolved.size());
        for (std::size_t t = 0; t < resolved.size(); ++t) FillSeries(rQueries, resolved[t]->Info(), observations, t);
    });
}

void SqliteConnection::ReadBatchData(const runtime::Ref<orvid::ITagArray>& tags,
                                        const runtime::Ref<runtime::ObjectArray>& values,
                                        const runtime::String& batch, runtime::DateTime hint) {
    Logged(*m_hStore, u"SqliteConnection::ReadBatchData", [&] {
        SqliteStore::Snapshot snapshot = m_hStore->Read();
        Queries& rQueries = snapshot.Statements();
        const auto resolved = ResolveTags(tags);
        runtime::ObjectArray& rValues = Required(values, u"The value array");
        m_cap.Require(MemoryCap::ValueBytes(resolved.size()));
        const SelectedBatch selected = SelectBatch(rQueries, batch, hint);
        for (std::size_t i = 0; i < resolved.size(); ++i) {
            runtime::Object value = BatchValue(rQueries, selected.id, resolved[i]->Info());
            if (!value.IsNull()) rValues[static_cast<std::int64_t>(i)] = std::move(value);
        }
    });
}

void SqliteConnection::ReadDiscreteData(const runtime::Ref<orvid::ITagArray>& tags,
                                           const runtime::Ref<orvid::ObjectArrayArray>& data,
                                           const runtime::String& batch, runtime::DateTime hint) {
    Logged(*m_hStore, u"SqliteConnection::ReadDiscreteData", [&] {
        SqliteStore::Snapshot snapshot = m_hStore->Read();
        Queries& rQueries = snapshot.Statements();
        const auto resolved = ResolveTags(tags);
        orvid::ObjectArrayArray& rData = Required(data, u"The data array");
        const SelectedBatch selected = SelectBatch(rQueries, batch, hint);
        const std::int64_t last = selected.LastMillisecond();
        // Everything is read before the first element is set, so a failure leaves
        // the caller's array as it was.
        std::vector<runtime::Ref<runtime::ObjectArray>> series;
        series.reserve(resolved.size());
        // The arrays are made here, so the cap is checked as each one comes.
        std::uint64_t numValues = 0;
        for (const SqliteTag* pTag : resolved) {
            series.push_back(SamplesBetween(rQueries, pTag->Info(), selected.begin, last));
            numValues += static_cast<std::uint64_t>(series.back()->Length());
            m_cap.Require(MemoryCap::ValueBytes(numValues, series.size()));
        }
        for (std::size_t t = 0; t < series.size(); ++t) rData[static_cast<std::int64_t>(t)] = std::move(series[t]);
    });
}

void SqliteConnection::LogMessage(const runtime::String& source, const runtime::String& message,
                                     orvid::LogLevel level) {
    m_hStore->ThrowIfClosed();
    m_hLog->Write(source, message, level);
}

void SqliteConnection::Dispose() {
    m_hStore->Close();
    m_hLog.reset();
}

}  // namespace historian::sqlite
