/*
 * Reads sample and batch files from CSV text into one ImportData, which gathers the results of
 * several files. ReadSamples and ReadBatches check the encoding, read the header, register the
 * file through AddFile and then choose the layout from the column names. Tags are shared by all
 * files: TagIndex turns each path into an index into rData.tags, which samples and batch values
 * store instead of the path. Bad input ends the reading with an InputError that names its place;
 * what was added to ImportData before that stays in it.
 */
#include "adapter/tools/import/ImportData.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "adapter/tools/import/CsvReader.h"
#include "adapter/tools/import/ZonedTime.h"
#include "runtime/Encoding.h"

namespace import {

namespace {

std::string_view Trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

// Trims first, then changes only ASCII letters, so the bytes of other UTF-8 characters stay whole.
std::string Lower(std::string_view text) {
    std::string lower(Trim(text));
    for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return lower;
}

// The whole text must be UTF-8 without zero bytes: names and values are
// stored as they are written, and an export in another encoding would
// otherwise arrive as other characters.  The message names the line.
void CheckEncoding(std::string_view text, const std::string& file) {
    std::uint64_t line = 1;
    for (std::size_t i = 0; i < text.size();) {
        const char c = text[i];
        // Printable ASCII, tabs and carriage returns take the short way. Bytes from 0x80 up and
        // the other control characters go on to the UTF-8 check, which returns the length of the
        // character to skip.
        if (static_cast<unsigned char>(c) >= 0x20 || c == '\t' || c == '\r') {
            if (static_cast<unsigned char>(c) < 0x80) {
                ++i;
                continue;
            }
        } else if (c == '\n') {
            ++line;
            ++i;
            continue;
        }
        const std::size_t length = c == '\0' ? 0 : runtime::WellFormedUtf8Length(text, i);
        if (length == 0) {
            throw InputError(Place(file, line) + (c == '\0' ? ": a zero byte; the file must be text in UTF-8"
                                                            : ": a byte that is not UTF-8; save the file as UTF-8"));
        }
        i += length;
    }
}

// One leading '/' is optional: "/Area/Unit/Tag" and "Area/Unit/Tag" both give three names. An
// empty path, a trailing '/' and "//" leave an empty name and are refused. Blanks are trimmed
// around the whole path, not around the names in it.
std::vector<std::string> SplitPath(std::string_view path, const std::string& at, bool isTag) {
    path = Trim(path);
    if (!path.empty() && path.front() == '/') path.remove_prefix(1);
    std::vector<std::string> names;
    std::size_t begin = 0;
    for (;;) {
        const std::size_t slash = path.find('/', begin);
        const std::string_view name = path.substr(begin, slash == std::string_view::npos ? std::string_view::npos
                                                                                          : slash - begin);
        if (name.empty()) {
            throw InputError(at + ": the path '" + std::string(path) + "' has an empty name; names are separated by one '/'");
        }
        names.emplace_back(name);
        if (slash == std::string_view::npos) break;
        begin = slash + 1;
    }
    if (isTag && names.size() < 2) {
        throw InputError(at + ": the path '" + std::string(path) +
                         "' names no node; a tag's path is its nodes and its name, such as Area/Unit/Tag");
    }
    return names;
}

std::string Join(const std::vector<std::string>& names) {
    std::string path;
    for (const std::string& name : names) path += (path.empty() ? "" : "/") + name;
    return path;
}

// Finds or adds a tag by its normalised path, so "/A/B" and "A/B" lead to the same index. The
// index is the tag's position in rData.tags, so tags may be appended but not reordered or removed
// while samples refer to them.
std::uint32_t NewTagIndex(ImportData& rData, std::string_view path, const std::string& at) {
    std::vector<std::string> names = SplitPath(path, at, true);
    std::string joined = Join(names);
    const auto found = rData.tagByPath.find(joined);
    if (found != rData.tagByPath.end()) return found->second;
    const auto index = static_cast<std::uint32_t>(rData.tags.size());
    ImportedTag entry;
    entry.path = joined;
    entry.names = std::move(names);
    entry.firstAt = at;
    rData.tags.push_back(std::move(entry));
    // `joined` is moved only here, after entry.path has taken its copy.
    rData.tagByPath.emplace(std::move(joined), index);
    return index;
}

// A path as written, looked up before it is split: most lines name a tag
// that an earlier line named in the same way.  `at` makes the place only
// when the path is new.
template <typename At>
std::uint32_t TagIndex(ImportData& rData, std::string_view path, const At& at) {
    const auto found = rData.tagByText.find(path);
    if (found != rData.tagByText.end()) return found->second;
    const std::uint32_t index = NewTagIndex(rData, path, at());
    // The key is made from the copy kept in `texts`, because `path` may point into the reader's
    // buffer, which lasts only until the next record. Two spellings of one path get an entry each,
    // with the same index.
    rData.texts.emplace_back(path);
    rData.tagByText.emplace(rData.texts.back(), index);
    return index;
}

// As in TagIndex, `at` is called only when it is needed, so that a good time costs no building of
// a place.
template <typename At>
std::int64_t Time(std::string_view text, const At& at) {
    std::int64_t time = 0;
    std::string reason;
    if (!ParseZonedTime(Trim(text), time, reason)) throw InputError(at() + ": the time '" + std::string(text) + "' " + reason);
    return time;
}

// Header names in file order, so that the position Find returns is also the index of the field in
// a record. A missing column gives npos, which callers must test for optional columns.
struct Columns {
    std::vector<std::string> names;  // lower case
    std::size_t Find(const char* name) const {
        const auto found = std::find(names.begin(), names.end(), name);
        return found == names.end() ? std::string::npos : static_cast<std::size_t>(found - names.begin());
    }
};

class SampleReader {
public:
    SampleReader(ImportData& rData, std::uint16_t file) : m_rData(rData), m_file(file) {}

    // All values lie end to end in rData.values, and a sample keeps only offset and length. After
    // "12.5", a value "7" gets offset 4 and length 1. `column` counts from 1, as in messages.
    void Add(std::uint32_t tag, std::int64_t time, std::string_view value, std::uint64_t line, std::size_t column) {
        // The line is stored in 32 bits; a higher number would wrap and name a wrong place.
        if (line > std::numeric_limits<std::uint32_t>::max()) {
            throw InputError(Place(m_rData.files[m_file], line) + ": more lines than an import takes");
        }
        double number = 0;
        // allNumbers only ever goes from true to false, so once a tag has a value that is no
        // number, its later values are not parsed here.
        if (m_rData.tags[tag].allNumbers && !ParseNumber(value, number)) m_rData.tags[tag].allNumbers = false;
        // The offset is the size of `values` before the append below, so the two steps must keep
        // this order.
        m_rData.samples.push_back(RawSample{time, m_rData.values.size(), tag, static_cast<std::uint32_t>(value.size()),
                                            static_cast<std::uint32_t>(line), m_file,
                                            static_cast<std::uint16_t>(column)});
        m_rData.values.append(value);
    }

private:
    ImportData& m_rData;
    std::uint16_t m_file;
};

// Callers index the fields by header position, so a record of another width must be refused before
// any field is read.
void CheckWidth(const CsvReader& reader, const std::vector<std::string_view>& fields, std::size_t width) {
    if (fields.size() != width) {
        throw InputError(Place(reader.File(), reader.Line()) + ": " + std::to_string(fields.size()) +
                         " fields, but the header has " + std::to_string(width));
    }
}

// DeclaredType::None and a negative step mean "not given" and leave the tag as it is. A repeated
// declaration must agree with the earlier one, also across files, and declaredAt keeps the place
// of the first.
void Declare(ImportedTag& rTag, DeclaredType type, int step, const std::string& at) {
    if (type != DeclaredType::None) {
        if (rTag.type != DeclaredType::None && rTag.type != type) {
            throw InputError(at + ": the type of " + rTag.path + " differs from the one given at " + rTag.declaredAt);
        }
        if (rTag.type == DeclaredType::None && rTag.declaredAt.empty()) rTag.declaredAt = at;
        rTag.type = type;
    }
    if (step >= 0) {
        if (rTag.step >= 0 && rTag.step != step) {
            throw InputError(at + ": the step flag of " + rTag.path + " differs from the one given at " + rTag.declaredAt);
        }
        if (rTag.declaredAt.empty()) rTag.declaredAt = at;
        rTag.step = step;
    }
}

// Every so many records the progress hears of the bytes read.
constexpr std::uint64_t kProgressRecords = 1 << 16;

// Reports at record 65536, 131072 and so on; an empty `progress` is allowed and turns reporting
// off.
void Report(const CsvReader& reader, std::string_view text, std::uint64_t records, const ReadProgress& progress) {
    if (progress && records % kProgressRecords == 0) progress(reader.Position(), text.size());
}

// One sample per row. The columns come from Known, so path, time and value are present, while type
// and step may be npos.
void ReadLong(CsvReader& rReader, const Columns& columns, ImportData& rData, std::uint16_t file,
              std::string_view text, const ReadProgress& progress) {
    const std::size_t path = columns.Find("path"), time = columns.Find("time"), value = columns.Find("value");
    const std::size_t type = columns.Find("type"), step = columns.Find("step");
    const std::vector<std::string>& header = rData.headers[file];
    SampleReader samples(rData, file);
    std::vector<std::string_view> fields;
    for (std::uint64_t records = 1; rReader.Next(fields); ++records) {
        Report(rReader, text, records, progress);
        CheckWidth(rReader, fields, columns.names.size());
        const std::uint64_t line = rReader.Line();
        // Uses the copy of the header in rData, since the reader's own views of it end with the
        // first Next. Columns are counted from 0 here and from 1 in messages.
        auto at = [&](std::size_t column) { return Place(rReader.File(), line, column + 1, header[column]); };
        const std::uint32_t tag = TagIndex(rData, fields[path], [&] { return at(path); });
        DeclaredType declared = DeclaredType::None;
        if (type != std::string::npos && !Trim(fields[type]).empty()) {
            const std::string name = Lower(fields[type]);
            if (name != "float" && name != "string") {
                throw InputError(at(type) + ": the type '" + std::string(fields[type]) + "' is neither float nor string");
            }
            declared = name == "float" ? DeclaredType::Float : DeclaredType::String;
        }
        int stepFlag = -1;
        if (step != std::string::npos && !Trim(fields[step]).empty()) {
            const std::string_view flag = Trim(fields[step]);
            if (flag != "0" && flag != "1") throw InputError(at(step) + ": the step flag '" + std::string(flag) + "' is neither 0 nor 1");
            stepFlag = flag == "1" ? 1 : 0;
        }
        ImportedTag& rTag = rData.tags[tag];
        // Most rows repeat what their tag already has; they are passed over here, before a place
        // is built for Declare.
        const bool declares = (declared != DeclaredType::None && declared != rTag.type) || (stepFlag >= 0 && stepFlag != rTag.step);
        if (declares) Declare(rTag, declared, stepFlag, at(type != std::string::npos ? type : step));
        // Read before the test for an empty value, so a bad time is refused even in a row that
        // only declares its tag.
        const std::int64_t when = Time(fields[time], [&] { return at(time); });
        // An empty value is no sample; the row may still declare its tag.
        if (fields[value].empty()) continue;
        samples.Add(tag, when, fields[value], line, value + 1);
    }
}

// One row per time and one column per tag. The header's paths are turned into indices before the
// first Next, after which the views in `header` are no longer valid and only its size is used.
void ReadWide(CsvReader& rReader, const std::vector<std::string_view>& header, ImportData& rData, std::uint16_t file,
              std::string_view text, const ReadProgress& progress) {
    std::vector<std::uint32_t> tags;
    for (std::size_t column = 1; column < header.size(); ++column) {
        const std::string at = Place(rReader.File(), rReader.Line(), column + 1);
        const std::uint32_t tag = TagIndex(rData, header[column], [&] { return at; });
        // Compared by index, not by text, so "/A/B" beside "A/B" is also found to be the same tag.
        if (std::find(tags.begin(), tags.end(), tag) != tags.end()) {
            throw InputError(at + ": the tag " + rData.tags[tag].path + " has a column before this one");
        }
        tags.push_back(tag);
    }
    SampleReader samples(rData, file);
    std::vector<std::string_view> fields;
    for (std::uint64_t records = 1; rReader.Next(fields); ++records) {
        Report(rReader, text, records, progress);
        CheckWidth(rReader, fields, header.size());
        const std::int64_t when = Time(fields[0], [&] { return Place(rReader.File(), rReader.Line(), 1, "time"); });
        for (std::size_t column = 1; column < fields.size(); ++column) {
            // An empty cell is no sample. Column 0 is the time, hence tags[column - 1]: the field
            // in column 1 belongs to tags[0].
            if (!fields[column].empty()) samples.Add(tags[column - 1], when, fields[column], rReader.Line(), column + 1);
        }
    }
}

// Keeps `files` and `headers` in step, one entry each per file, so that the returned index serves
// both. The limit keeps that index within the 16 bits a sample has for it.
std::uint16_t AddFile(ImportData& rData, const std::string& file, const std::vector<std::string_view>& header) {
    if (rData.files.size() >= std::numeric_limits<std::uint16_t>::max()) throw InputError(file + ": too many files");
    rData.files.push_back(file);
    std::vector<std::string> names;
    for (const std::string_view name : header) names.emplace_back(Trim(name));
    rData.headers.push_back(std::move(names));
    return static_cast<std::uint16_t>(rData.files.size() - 1);
}

// Accepts the header only if each column is known and named once and the required ones are there.
// Callers can therefore use Find on a required column without testing for npos. The order of the
// columns is free.
Columns Known(const CsvReader& reader, const std::vector<std::string_view>& header,
              std::initializer_list<const char*> required, std::initializer_list<const char*> optional) {
    Columns columns;
    for (std::size_t i = 0; i < header.size(); ++i) {
        const std::string name = Lower(header[i]);
        const bool known = std::any_of(required.begin(), required.end(), [&](const char* c) { return name == c; }) ||
                           std::any_of(optional.begin(), optional.end(), [&](const char* c) { return name == c; });
        if (!known) {
            throw InputError(Place(reader.File(), reader.Line(), i + 1, header[i]) + ": an unknown column");
        }
        if (columns.Find(name.c_str()) != std::string::npos) {
            throw InputError(Place(reader.File(), reader.Line(), i + 1, header[i]) + ": a column named twice");
        }
        columns.names.push_back(name);
    }
    for (const char* name : required) {
        if (columns.Find(name) == std::string::npos) {
            throw InputError(Place(reader.File(), reader.Line()) + ": the header has no column " + name);
        }
    }
    return columns;
}

}  // namespace

// Rebuilds the place from the numbers in the sample, so that no text has to be stored for each
// one. Columns count from 1. A header shorter than the column gives a place without a name.
std::string ImportData::PlaceOf(const RawSample& sample) const {
    const std::vector<std::string>& header = headers[sample.file];
    const std::string name = sample.column <= header.size() ? header[sample.column - 1] : std::string();
    return Place(files[sample.file], sample.line, sample.column, name);
}

bool ParseNumber(std::string_view text, double& rValue) {
    text = Trim(text);
    // from_chars takes no leading '+', so one is removed; a second one, as in "++5", is refused
    // below.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty() || text.front() == '+') return false;
    const char* end = text.data() + text.size();
    const auto result = std::from_chars(text.data(), end, rValue, std::chars_format::general);
    // The number must reach the end of the text, so "12 kg" is refused. from_chars also reads
    // "inf" and "nan", which the last test turns away.
    return result.ec == std::errc() && result.ptr == end && std::isfinite(rValue);
}

void ReadSamples(std::string_view text, const std::string& file, ImportData& rData, const ReadProgress& progress) {
    CheckEncoding(text, file);
    CsvReader reader(text, file);
    std::vector<std::string_view> header;
    if (!reader.Next(header)) throw InputError(file + ": the file is empty; it needs a header");
    const std::uint16_t index = AddFile(rData, file, header);
    const std::string first = Lower(header[0]);
    // A column named path, wherever it stands, makes it the long layout; otherwise a first column
    // named time makes it the wide one, whose other headers are tag paths.
    const bool isLong = std::any_of(header.begin(), header.end(), [](std::string_view name) { return Lower(name) == "path"; });
    if (isLong) {
        ReadLong(reader, Known(reader, header, {"path", "time", "value"}, {"type", "step"}), rData, index, text, progress);
    } else if (first == "time" && header.size() >= 2) {
        ReadWide(reader, header, rData, index, text, progress);
    } else {
        // Spreadsheets set to a European locale separate fields by ';'.
        const bool semicolons = header.size() == 1 && header[0].find(';') != std::string_view::npos;
        throw InputError(Place(file, reader.Line()) +
                         ": the header is neither path,time,value[,type][,step] nor time,PATH,PATH..." +
                         (semicolons ? " (its fields are separated by ';': save the file with commas)" : ""));
    }
}

// Reads either batches or batch values: a path column means one value of a batch per row,
// otherwise each row is a batch. Both kinds name their node by path, and here a single name is
// enough, unlike for a tag.
void ReadBatches(std::string_view text, const std::string& file, ImportData& rData) {
    CheckEncoding(text, file);
    CsvReader reader(text, file);
    std::vector<std::string_view> header;
    if (!reader.Next(header)) throw InputError(file + ": the file is empty; it needs a header");
    const std::uint16_t index = AddFile(rData, file, header);
    const bool values = std::any_of(header.begin(), header.end(), [](std::string_view name) { return Lower(name) == "path"; });
    const Columns columns = values ? Known(reader, header, {"node", "name", "path", "value"}, {"begin"})
                                   : Known(reader, header, {"node", "name", "begin", "end"}, {});
    // This reference holds because no further file is added while the records are read.
    const std::vector<std::string>& names = rData.headers[index];
    std::vector<std::string_view> fields;
    while (reader.Next(fields)) {
        CheckWidth(reader, fields, columns.names.size());
        auto at = [&](const char* column) {
            const std::size_t i = columns.Find(column);
            return Place(file, reader.Line(), i + 1, names[i]);
        };
        auto field = [&](const char* column) { return fields[columns.Find(column)]; };
        std::vector<std::string> node = SplitPath(field("node"), at("node"), false);
        const std::string name(field("name"));
        if (name.empty()) throw InputError(at("name") + ": a batch needs a name");
        if (values) {
            // Skipped before TagIndex, so a row without a value does not create its tag; its node
            // and name have been checked all the same.
            if (field("value").empty()) continue;
            ImportedBatchValue entry;
            // The path is joined before `node` is moved from on the next line.
            entry.nodePath = Join(node);
            entry.node = std::move(node);
            entry.name = name;
            if (columns.Find("begin") != std::string::npos && !Trim(field("begin")).empty()) {
                entry.begin = Time(field("begin"), [&] { return at("begin"); });
            }
            entry.tag = TagIndex(rData, field("path"), [&] { return at("path"); });
            double number = 0;
            // Batch values count towards allNumbers just as samples do: one text here marks the
            // tag as not purely numeric.
            if (!ParseNumber(field("value"), number)) rData.tags[entry.tag].allNumbers = false;
            entry.value = std::string(field("value"));
            entry.at = at("value");
            rData.batchValues.push_back(std::move(entry));
            continue;
        }
        ImportedBatch entry;
        entry.nodePath = Join(node);
        entry.node = std::move(node);
        entry.name = name;
        entry.begin = Time(field("begin"), [&] { return at("begin"); });
        // An empty end is allowed and leaves entry.end unset. An end equal to the begin passes;
        // only an earlier one is refused.
        if (!Trim(field("end")).empty()) {
            entry.end = Time(field("end"), [&] { return at("end"); });
            if (*entry.end < entry.begin) throw InputError(at("end") + ": the batch ends before it begins");
        }
        entry.at = Place(file, reader.Line());
        rData.batches.push_back(std::move(entry));
    }
}

}  // namespace import
