// An import into a PostgreSQL database: the schema made when the database
// holds none (or brought to the newest version), the month partitions the
// samples need, then every row in one transaction.  Other writers wait for
// it; readers keep reading their snapshots and see the import at its commit.
#pragma once

#include <memory>
#include <string>

#include "adapter/postgres/PostgresSession.h"
#include "adapter/tools/import/ImportTarget.h"
#include "adapter/tools/load/CopyStream.h"

namespace import {

class PostgresTarget : public ImportTarget {
public:
    explicit PostgresTarget(const std::string& conninfo);
    ~PostgresTarget() override;

    StoredTree Begin(const std::vector<std::int64_t>& months) override;
    void AddNode(const StoredNode& node) override;
    void AddTag(const StoredTag& tag) override;
    void BeginSamples(bool replace) override;
    bool AddSample(std::int64_t tag, std::int64_t time, const StoredValue& value) override;
    std::optional<std::size_t> EndSamples() override;
    void AddBatch(const StoredBatch& batch) override;
    void SetBatchEnd(std::int64_t batch, std::optional<std::int64_t> end) override;
    bool HasBatchValue(std::int64_t batch, std::int64_t tag) override;
    void PutBatchValue(std::int64_t batch, std::int64_t tag, const StoredValue& value) override;
    void Commit() override;
    std::string Describe() const override;

private:
    void AddMonths(const std::vector<std::int64_t>& months);
    StoredTree ReadTree();

    std::unique_ptr<historian::postgres::PostgresSession> m_hSession;
    std::unique_ptr<historian::postgres::PostgresTransaction> m_hTransaction;
    std::unique_ptr<load::CopyStream> m_hCopy;
    bool m_replace = false;
    bool m_wasEmpty = false;
};

}  // namespace import
