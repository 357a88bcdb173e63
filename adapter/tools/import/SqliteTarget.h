// An import into a historian file.  A missing file is made with the schema
// beside its path and moved there by Commit; an existing one is written in
// one IMMEDIATE transaction, which readers see whole or not at all.
#pragma once

#include <memory>
#include <string>

#include "adapter/sqlite/Database.h"
#include "adapter/tools/import/ImportTarget.h"

namespace import {

class SqliteTarget : public ImportTarget {
public:
    explicit SqliteTarget(std::string path);
    ~SqliteTarget() override;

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

    // How long the transaction waits for another writer or a reader's lock.
    static constexpr int kBusyTimeoutMilliseconds = 30'000;

private:
    struct Statements;

    std::string m_path;
    std::string m_workPath;  // empty when the file existed
    std::unique_ptr<historian::sqlite::Database> m_hDatabase;
    std::unique_ptr<Statements> m_hStatements;
    bool m_replace = false;
    bool m_committed = false;
};

}  // namespace import
