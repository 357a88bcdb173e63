// The access library's connection for a backend that reads through a store
// (Store.h): the tree, the four reads, the clock and the log, the same for
// every such backend.  The backend's namespace, beside its session, gives the
// reads, each run inside the call's snapshot on the session it was lent:
//
//   void ReadCurrentValues(Session&, const TagList&, runtime::ObjectArray&);
//   void ReadSeries(Session&, const TagList&, const Observations&);
//   SelectedBatch ReadSelectedBatch(Session&, const runtime::String& name, runtime::DateTime hint,
//                                   const std::int64_t* pNodeId, const std::string& nodePath);
//   void ReadBatchValues(Session&, const TagList&, std::int64_t batchId, runtime::ObjectArray&);
//   std::vector<runtime::Ref<runtime::ObjectArray>> ReadSamplesBetween(
//       Session&, const TagList&, std::int64_t from, std::int64_t to, const MemoryCap&);
//   bool ReadLatestTime(Session&, std::int64_t tagId, std::int64_t& rTime);
//   runtime::Ref<orvid::BatchInfoList> ReadActiveBatches(Session&, std::int64_t nodeId,
//                                                        runtime::DateTime start, runtime::DateTime end);
//
// Reads fill the arrays they are given in place and leave a slot empty where
// there is no value.  Tags must be ones that this connection handed out.  The
// batch reads name no node: the batch is selected among all batches of the
// name.  Each read checks its arguments inside its snapshot, so that a
// refusal is logged like every other failure of the call.
//
// Every read, query and log call may run on several threads at once.
// Dispose must not overlap any other call on the connection, its nodes and
// tags.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "access/IConnection.h"
#include "adapter/core/MemoryCap.h"
#include "adapter/core/NodeSequence.h"
#include "adapter/core/Observations.h"
#include "adapter/core/ReadArguments.h"
#include "adapter/core/Store.h"
#include "adapter/core/TreeTag.h"

namespace historian {

template <class Backend>
class StoreConnection : public orvid::IConnection {
public:
    using BackendStore = Store<Backend>;
    using Session = typename Backend::Session;

    StoreConnection(std::shared_ptr<BackendStore> hStore, std::shared_ptr<const NodeList> hNodes,
                    MemoryCap cap) noexcept
        : m_hStore(std::move(hStore)), m_hNodes(std::move(hNodes)), m_cap(cap) {}

    runtime::Ref<orvid::NodeEnumerable> Nodes() override {
        m_hStore->ThrowIfClosed();
        return runtime::New<NodeSequence>(m_hStore, m_hNodes);
    }

    runtime::DateTime CurrentTime() override {
        m_hStore->ThrowIfClosed();
        return runtime::DateTime::UtcNow();
    }

    void ReadCurrentData(const runtime::Ref<orvid::ITagArray>& tags,
                         const runtime::Ref<runtime::ObjectArray>& values) override {
        m_hStore->ReadInParts(Backend::kCalls.readCurrent, [&](Session&, Parts& rParts) {
            const TagList resolved = ResolveTags(tags);
            runtime::ObjectArray& rValues = Required(values, u"The value array");
            m_cap.Require(MemoryCap::ValueBytes(resolved.size()));
            rParts.Run(resolved.size(), resolved.size(), [&](Session& rSession, std::size_t begin, std::size_t end) {
                if (begin == 0 && end == resolved.size()) return ReadCurrentValues(rSession, resolved, rValues);
                // A part reads into an array of its own, whose slots with a
                // value then go to the part's slots of the caller's array.
                const auto hPart = runtime::NewArray<runtime::Object>(static_cast<std::int64_t>(end - begin));
                ReadCurrentValues(rSession, Slice(resolved, begin, end), *hPart);
                for (std::size_t i = begin; i < end; ++i) {
                    runtime::Object& rValue = (*hPart)[static_cast<std::int64_t>(i - begin)];
                    if (!rValue.IsNull()) rValues[static_cast<std::int64_t>(i)] = std::move(rValue);
                }
            });
        });
    }

    void ReadHistoricalData(const runtime::Ref<orvid::ITagArray>& tags,
                            const runtime::Ref<orvid::ObjectArrayArray>& rows, runtime::DateTime start,
                            runtime::TimeSpan interval) override {
        m_hStore->ReadInParts(Backend::kCalls.readHistorical, [&](Session&, Parts& rParts) {
            const TagList resolved = ResolveTags(tags);
            const auto numRows = static_cast<std::uint64_t>(Required(rows, u"The row array").Length());
            m_cap.Require(MemoryCap::ValueBytes(numRows * resolved.size(), numRows));
            const std::vector<runtime::ObjectArray*> rowPointers = PrepareRows(rows, resolved.size());
            const ObservationSeries series(ToUnixTicks(start), interval.Ticks(), rows->Length());
            // Checks every row before a slot is written.
            const Observations observations(series, rowPointers, resolved.size());
            rParts.Run(resolved.size(), numRows * resolved.size(),
                       [&](Session& rSession, std::size_t begin, std::size_t end) {
                           if (begin == 0 && end == resolved.size()) return ReadSeries(rSession, resolved, observations);
                           ReadSeries(rSession, Slice(resolved, begin, end), observations.FromColumn(begin));
                       });
        });
    }

    void ReadBatchData(const runtime::Ref<orvid::ITagArray>& tags, const runtime::Ref<runtime::ObjectArray>& values,
                       const runtime::String& batch, runtime::DateTime hint) override {
        m_hStore->Read(Backend::kCalls.readBatch, [&](Session& rSession) {
            const TagList resolved = ResolveTags(tags);
            runtime::ObjectArray& rValues = Required(values, u"The value array");
            m_cap.Require(MemoryCap::ValueBytes(resolved.size()));
            const SelectedBatch selected = ReadSelectedBatch(rSession, batch, hint, nullptr, std::string());
            ReadBatchValues(rSession, resolved, selected.id, rValues);
        });
    }

    void ReadDiscreteData(const runtime::Ref<orvid::ITagArray>& tags, const runtime::Ref<orvid::ObjectArrayArray>& data,
                          const runtime::String& batch, runtime::DateTime hint) override {
        m_hStore->ReadInParts(Backend::kCalls.readDiscrete, [&](Session& rFirst, Parts& rParts) {
            const TagList resolved = ResolveTags(tags);
            orvid::ObjectArrayArray& rData = Required(data, u"The data array");
            // Planned before the batch is selected, so that the selection and
            // the samples come from the one snapshot that the parts share.
            rParts.Plan(resolved.size(), resolved.size() * kSamplesPerDiscreteTag);
            const SelectedBatch selected = ReadSelectedBatch(rFirst, batch, hint, nullptr, std::string());
            // Everything is read before the first element is set, so a failure
            // leaves the caller's array as it was.
            std::vector<runtime::Ref<runtime::ObjectArray>> series(resolved.size());
            rParts.Run([&](Session& rSession, std::size_t begin, std::size_t end) {
                std::vector<runtime::Ref<runtime::ObjectArray>> part = ReadSamplesBetween(
                    rSession, Slice(resolved, begin, end), selected.begin, selected.LastMillisecond(), m_cap);
                std::move(part.begin(), part.end(), series.begin() + static_cast<std::ptrdiff_t>(begin));
            });
            // Each part checked the cap on its own samples; the read as a whole
            // is checked on all of them.
            std::uint64_t numValues = 0;
            for (const auto& hSeries : series) numValues += static_cast<std::uint64_t>(hSeries->Length());
            m_cap.Require(MemoryCap::ValueBytes(numValues, series.size()));
            for (std::size_t t = 0; t < series.size(); ++t) rData[static_cast<std::int64_t>(t)] = std::move(series[t]);
        });
    }

    void LogMessage(const runtime::String& source, const runtime::String& message, orvid::LogLevel level) override {
        m_hStore->Log(source, message, level);
    }

    // Ends the sessions and closes the log; every later call raises
    // ObjectDisposedException.  A second Dispose does nothing.
    void Dispose() override { m_hStore->Close(); }

    // The store, for tools that describe what the connection reached.
    BackendStore& Data() const noexcept { return *m_hStore; }

private:
    using Parts = ReadParts<Backend>;

    // How many cells a tag of a discrete read is taken for when the read is
    // split: its samples show only as they are read.
    static constexpr std::uint64_t kSamplesPerDiscreteTag = 1000;

    static TagList Slice(const TagList& tags, std::size_t begin, std::size_t end) {
        return TagList(tags.begin() + static_cast<std::ptrdiff_t>(begin), tags.begin() + static_cast<std::ptrdiff_t>(end));
    }

    TagList ResolveTags(const runtime::Ref<orvid::ITagArray>& tags) const {
        return historian::ResolveTags<TreeTag>(tags, m_hStore.get(), Backend::kName,
                                               [](const TreeTag& rTag) { return &rTag.Info(); });
    }

    std::shared_ptr<BackendStore> m_hStore;
    std::shared_ptr<const NodeList> m_hNodes;
    MemoryCap m_cap;
};

}  // namespace historian
