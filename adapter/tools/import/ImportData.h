// What the CSV files of one import hold, read and checked before anything is
// written: the tags they name, their samples, batches and batch values.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace import {

// The type a tag's column or its values call for.
enum class DeclaredType { None, Float, String };

struct ImportedTag {
    std::string path;                // node names and the tag's name, joined by '/'
    std::vector<std::string> names;  // the same, split
    DeclaredType type = DeclaredType::None;
    int step = -1;                   // 0 or 1 from a step column; -1: not given
    std::string declaredAt;          // where the type or step was first given
    std::string firstAt;             // where the path was first named
    bool allNumbers = true;          // every value of the tag is a number
};

// One sample; its value text lies in ImportData::values.
struct RawSample {
    std::int64_t time;
    std::uint64_t offset;
    std::uint32_t tag;
    std::uint32_t length;
    std::uint32_t line;
    std::uint16_t file;
    std::uint16_t column;
};

struct ImportedBatch {
    std::vector<std::string> node;
    std::string nodePath;
    std::string name;
    std::int64_t begin = 0;
    std::optional<std::int64_t> end;
    std::string at;
};

struct ImportedBatchValue {
    std::vector<std::string> node;
    std::string nodePath;
    std::string name;
    std::optional<std::int64_t> begin;
    std::uint32_t tag = 0;
    std::string value;
    std::string at;
};

struct ImportData {
    std::vector<std::string> files;                      // names for messages
    std::vector<std::vector<std::string>> headers;       // each file's column names
    std::vector<ImportedTag> tags;
    std::unordered_map<std::string, std::uint32_t> tagByPath;
    // Each path as it was written (with blanks or a leading '/'), for the
    // lookup of every line; the views point into `texts`.
    std::deque<std::string> texts;
    std::unordered_map<std::string_view, std::uint32_t> tagByText;
    std::vector<RawSample> samples;
    std::string values;
    std::vector<ImportedBatch> batches;
    std::vector<ImportedBatchValue> batchValues;

    std::string_view ValueOf(const RawSample& sample) const {
        return std::string_view(values).substr(sample.offset, sample.length);
    }
    // "FILE:LINE: column N (NAME)" of a sample.
    std::string PlaceOf(const RawSample& sample) const;
};

// Whether a text is a finite decimal number, blanks around it allowed; the
// number in rValue.
bool ParseNumber(std::string_view text, double& rValue);

// How far a file has been read: bytes done of the whole.
using ReadProgress = std::function<void(std::size_t done, std::size_t total)>;

// Reads a CSV file of samples, long (path,time,value[,type][,step]) or wide
// (time,PATH,PATH...) as its header says.  Throws InputError naming the
// file, line and column of the first fault.
void ReadSamples(std::string_view text, const std::string& file, ImportData& rData,
                 const ReadProgress& progress = nullptr);

// Reads a CSV file of batches (node,name,begin,end) or of batch values
// (node,name,path,value, optionally begin), as its header says.
void ReadBatches(std::string_view text, const std::string& file, ImportData& rData);

}  // namespace import
