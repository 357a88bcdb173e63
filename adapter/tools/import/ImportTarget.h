// Where an import writes: a historian file or a PostgreSQL database.  The
// importer reads the target's tree, decides every row, and writes them in
// one transaction of the target, which a reader sees whole or not at all.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "adapter/core/TagInfo.h"

namespace import {

struct StoredNode {
    std::int64_t id = 0;
    std::optional<std::int64_t> parent;
    std::int64_t position = 0;
    std::string name;
};

struct StoredTag {
    std::int64_t id = 0;
    std::int64_t node = 0;
    std::int64_t position = 0;
    std::string name;
    historian::TagValueType type = historian::TagValueType::Float;
    bool step = false;
};

struct StoredBatch {
    std::int64_t id = 0;
    std::int64_t node = 0;
    std::string name;
    std::int64_t begin = 0;
    std::optional<std::int64_t> end;
};

struct StoredTree {
    std::vector<StoredNode> nodes;
    std::vector<StoredTag> tags;
    std::vector<StoredBatch> batches;
};

// A value in the form of its tag's type.
struct StoredValue {
    historian::TagValueType type = historian::TagValueType::Float;
    double number = 0;
    std::int64_t integer = 0;
    std::string_view text;
};

class ImportTarget {
public:
    virtual ~ImportTarget() = default;

    // Starts the transaction (making the schema where there is none) and
    // reads the tree.  `months` are the first milliseconds of the months
    // that the samples fall in, for a target that keeps samples by month.
    virtual StoredTree Begin(const std::vector<std::int64_t>& months) = 0;

    virtual void AddNode(const StoredNode& node) = 0;
    virtual void AddTag(const StoredTag& tag) = 0;

    // Samples come in tag and time order.  With `replace`, a sample at a
    // time its tag holds replaces that one; without, AddSample answers false
    // for it (or EndSamples gives its number, counted from 0, for a target
    // that finds out only at the end).
    virtual void BeginSamples(bool replace) = 0;
    virtual bool AddSample(std::int64_t tag, std::int64_t time, const StoredValue& value) = 0;
    virtual std::optional<std::size_t> EndSamples() = 0;

    virtual void AddBatch(const StoredBatch& batch) = 0;
    virtual void SetBatchEnd(std::int64_t batch, std::optional<std::int64_t> end) = 0;
    virtual bool HasBatchValue(std::int64_t batch, std::int64_t tag) = 0;
    virtual void PutBatchValue(std::int64_t batch, std::int64_t tag, const StoredValue& value) = 0;

    // Makes everything visible at once.  Without it, nothing is written.
    virtual void Commit() = 0;
    // "the file X" or "the database X on host:port", for the summary.
    virtual std::string Describe() const = 0;
};

}  // namespace import
