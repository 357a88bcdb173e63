// Historian files made from the input: a row set of nodes, tags, samples,
// batches and batch values derived from the bytes, so that fuzzing reaches
// deep and damaged trees, odd value types and odd batches.  Each file is
// opened through the exported functions, its tree walked, every read made
// and the connection closed; every call must answer OK or ERROR.
#include <sqlite3.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "adapter/sqlite/SchemaSql.h"
#include "kelbo2.h"
#include "tests/fuzz/FuzzInput.h"
#include "tests/fuzz/FuzzModule.h"

namespace {

// In seconds, as the read calls take it; WriteHistorian multiplies it by 1000 for the times it
// stores.
constexpr std::int64_t kT0 = 1795996800;  // 2026-11-30T00:00:00Z

// The trap ends the process at the failing check, so the fuzzer records the input as a finding.
void Require(bool ok) {
    if (!ok) __builtin_trap();
}

// Any status but OK and ERROR is a fault for a call whose arguments are good.
bool Ok(kelbo2_status_enum status) {
    Require(status == KELBO2_STATUS_OK || status == KELBO2_STATUS_ERROR);
    return status == KELBO2_STATUS_OK;
}

// One prepared INSERT, bound and run once per row. The destructor finalizes it, so an Inserter
// must go out of scope before its database is closed.
class Inserter {
public:
    Inserter(sqlite3* pDatabase, const char* sql) { sqlite3_prepare_v2(pDatabase, sql, -1, &m_pStatement, nullptr); }
    ~Inserter() { sqlite3_finalize(m_pStatement); }
    Inserter(const Inserter&) = delete;
    Inserter& operator=(const Inserter&) = delete;
    Inserter& Int(int index, std::int64_t value) {
        sqlite3_bind_int64(m_pStatement, index, value);
        return *this;
    }
    Inserter& Text(int index, const std::string& value) {
        // SQLITE_TRANSIENT makes SQLite copy the bytes at once, since callers pass temporaries
        // that are gone before Run. The explicit length keeps zero bytes inside the text.
        sqlite3_bind_text(m_pStatement, index, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT);
        return *this;
    }
    Inserter& Null(int index) {
        sqlite3_bind_null(m_pStatement, index);
        return *this;
    }
    sqlite3_stmt* Statement() { return m_pStatement; }
    // Constraints may refuse a row: that row is simply not there.
    void Run() {
        // The result of the step is dropped on purpose. The reset makes the statement ready for
        // the next row, and clearing the bindings turns a parameter that the next row leaves out
        // into NULL rather than the previous row's value.
        sqlite3_step(m_pStatement);
        sqlite3_reset(m_pStatement);
        sqlite3_clear_bindings(m_pStatement);
    }

private:
    sqlite3_stmt* m_pStatement = nullptr;
};

// A value of any storage class, weighted toward the ones the tags expect.
void BindValue(Inserter& rInsert, int index, fuzz::FuzzInput& rInput) {
    // Once the input has run out, Byte answers 0, which leads to case 0 and the integer 0.
    switch (rInput.Byte() % 6) {
    case 0: rInput.Below(2) == 0 ? rInsert.Int(index, rInput.Int64()) : rInsert.Int(index, rInput.Byte()); break;
    // Dividing by 7 gives most numbers a fractional part.
    case 1: sqlite3_bind_double(rInsert.Statement(), index, static_cast<double>(rInput.Int64()) / 7.0); break;
    // The product overflows a double to infinity, so an odd byte binds infinity and an even one
    // negative zero.
    case 2: sqlite3_bind_double(rInsert.Statement(), index, rInput.Byte() % 2 ? 1e308 * 10 : -0.0); break;
    case 3: rInsert.Text(index, rInput.Text(40)); break;
    // SQLITE_STATIC makes no copy; the literal outlives the statement.
    case 4: sqlite3_bind_blob(rInsert.Statement(), index, "\x00\x01\xff", 3, SQLITE_STATIC); break;
    // A number in the form of text, for tags whose type asks for a number.
    default: rInsert.Text(index, std::to_string(rInput.Int64())); break;
    }
}

// Builds the file in the order nodes, tags, samples, batches, because the later rows draw their
// references from the counts of the earlier ones. Each reference is drawn from one more than
// exists, so some point at nothing, and the bound stays above zero when the count is zero.
void WriteHistorian(const std::string& path, fuzz::FuzzInput& input) {
    // ScratchFile answers the same path for every input, so the previous input's rows have to go
    // first.
    unlink(path.c_str());
    sqlite3* pDatabase = nullptr;
    if (sqlite3_open(path.c_str(), &pDatabase) != SQLITE_OK) std::abort();
    // A scratch file: no journal, no waiting for the disk.
    sqlite3_exec(pDatabase, "PRAGMA journal_mode = OFF; PRAGMA synchronous = OFF;", nullptr, nullptr, nullptr);
    sqlite3_exec(pDatabase, historian::sqlite::kSchemaSql, nullptr, nullptr, nullptr);
    // One transaction around all rows; otherwise every INSERT would commit on its own.
    sqlite3_exec(pDatabase, "BEGIN", nullptr, nullptr, nullptr);
    {
        // The inner block finalizes the statements before COMMIT and sqlite3_close; sqlite3_close
        // refuses to close a connection that still has statements.
        Inserter node(pDatabase, "INSERT OR IGNORE INTO nodes VALUES (?1, ?2, ?3, ?4)");
        const std::uint32_t numNodes = input.Below(200);
        for (std::uint32_t i = 1; i <= numNodes; ++i) {
            node.Int(1, i).Int(3, input.Below(4)).Text(4, input.Text(24));
            // Of 256 byte values, 24 give a top-level node, 136 the chain, 80 a parent from 1 to i
            // and 16 a parent from 1 to numNodes + 3. When the input is used up the byte is 0, so
            // the remaining nodes are top-level ones.
            const std::uint8_t shape = input.Byte();
            // Mostly a chain or a parent before it; now and then a top-level
            // node, a dangling parent or a later one, which may close a cycle.
            if (shape < 24) {
                node.Null(2);
            } else if (shape < 160) {
                // Node 1 has no predecessor and names itself as its parent, the shortest cycle.
                node.Int(2, i - 1 == 0 ? 1 : i - 1);
            } else if (shape < 240) {
                // Below(i) + 1 can be i itself, so this branch too can make a node its own parent.
                node.Int(2, 1 + input.Below(i));
            } else {
                node.Int(2, 1 + input.Below(numNodes + 3));
            }
            node.Run();
        }
        static const char* const kTypes[] = {"float", "double", "string", "integer"};
        Inserter tag(pDatabase, "INSERT OR IGNORE INTO tags VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
        const std::uint32_t numTags = input.Below(24);
        for (std::uint32_t j = 1; j <= numTags; ++j) {
            tag.Int(1, j).Int(2, 1 + input.Below(numNodes + 1)).Int(3, j).Text(4, input.Text(16));
            tag.Text(5, kTypes[input.Byte() % 4]).Int(6, input.Byte() % 2);
            tag.Run();
        }
        Inserter sample(pDatabase, "INSERT OR IGNORE INTO samples VALUES (?1, ?2, ?3)");
        for (std::uint32_t k = input.Below(120); k > 0; --k) {
            // One byte value in 16 gives a time from the whole 64-bit range; the others fall on a
            // full second within two hours of kT0, in milliseconds. A draw of 60 gives
            // 1795996800000 + 60000 = 1795996860000.
            const std::int64_t time = input.Byte() < 16 ? input.Int64() : kT0 * 1000 + input.Below(7200) * 1000;
            sample.Int(1, 1 + input.Below(numTags + 1)).Int(2, time);
            BindValue(sample, 3, input);
            sample.Run();
        }
        Inserter batch(pDatabase, "INSERT OR IGNORE INTO batches VALUES (?1, ?2, ?3, ?4, ?5)");
        for (std::uint32_t b = 1, numBatches = input.Below(12); b <= numBatches; ++b) {
            const std::int64_t begin = input.Byte() < 16 ? input.Int64() : kT0 * 1000 + input.Below(7200) * 1000;
            // About half of the batches are named "B", the name that Read and Batches ask for, so
            // that those lookups find rows often enough.
            batch.Int(1, b).Int(2, 1 + input.Below(numNodes + 1)).Text(3, input.Byte() % 2 ? "B" : input.Text(8));
            batch.Int(4, begin);
            // A third of the byte values leave the end NULL; the others end the batch up to 3599
            // seconds after its begin.
            input.Byte() % 3 == 0 ? batch.Null(5) : batch.Int(5, begin + input.Below(3600) * 1000);
            batch.Run();
            Inserter value(pDatabase, "INSERT OR IGNORE INTO batch_values VALUES (?1, ?2, ?3)");
            value.Int(1, b).Int(2, 1 + input.Below(numTags + 1));
            BindValue(value, 3, input);
            value.Run();
        }
    }
    sqlite3_exec(pDatabase, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(pDatabase);
}

// Takes over the vector: frees the string handle fetched for each string cell, then the vector
// itself, so the caller must not use it afterwards.
void FreeCells(kelbo2_vector_struct* hVector) {
    unsigned int uLength = 0;
    Require(kelbo2_vectorGetLength(hVector, &uLength) == KELBO2_STATUS_OK);
    for (unsigned int i = 0; i < uLength; ++i) {
        kelbo2_value_type_enum eType = KELBO2_VALUE_NULL;
        Require(kelbo2_vectorGetType(hVector, i, &eType) == KELBO2_STATUS_OK);
        if (eType != KELBO2_VALUE_STRING) continue;
        kelbo2_string_struct* hString = nullptr;
        // Reading a string may answer ERROR, and then there is no handle to free.
        if (Ok(kelbo2_vectorGetString(hVector, i, &hString))) kelbo2_stringFree(hString);
    }
    kelbo2_vectorFree(hVector);
}

// Depth first with a stack of its own: the tree may be a long chain.
void Walk(kelbo2_connection_struct* hConnection, std::vector<kelbo2_node_struct*>& rNodes,
          std::vector<kelbo2_tag_struct*>& rTags) {
    // One counter serves the top level, the tags and the children in turn; each loop is done with
    // it before the next call overwrites it.
    unsigned int uCount = 0;
    Require(kelbo2_connectionGetNumNodes(hConnection, &uCount) == KELBO2_STATUS_OK);
    std::vector<kelbo2_node_struct*> pending;
    for (unsigned int i = 0; i < uCount; ++i) {
        kelbo2_node_struct* hNode = nullptr;
        Require(kelbo2_connectionGetNode(hConnection, i, &hNode) == KELBO2_STATUS_OK);
        pending.push_back(hNode);
    }
    // No visited nodes are remembered, so the loop ends only if the tree the module answers is
    // finite. The rows may contain a cycle; one that came through would show up here as a run
    // without end.
    while (!pending.empty()) {
        kelbo2_node_struct* hNode = pending.back();
        pending.pop_back();
        rNodes.push_back(hNode);
        kelbo2_string_struct* hName = nullptr;
        // Names are arbitrary bytes, so ERROR is accepted here, while counts and handles at an
        // index below the count must be OK.
        if (Ok(kelbo2_nodeGetName(hNode, &hName))) kelbo2_stringFree(hName);
        Require(kelbo2_nodeGetNumTags(hNode, &uCount) == KELBO2_STATUS_OK);
        for (unsigned int j = 0; j < uCount; ++j) {
            kelbo2_tag_struct* hTag = nullptr;
            Require(kelbo2_nodeGetTag(hNode, j, &hTag) == KELBO2_STATUS_OK);
            rTags.push_back(hTag);
        }
        Require(kelbo2_nodeGetNumNodes(hNode, &uCount) == KELBO2_STATUS_OK);
        for (unsigned int i = 0; i < uCount; ++i) {
            kelbo2_node_struct* hChild = nullptr;
            Require(kelbo2_nodeGetNode(hNode, i, &hChild) == KELBO2_STATUS_OK);
            pending.push_back(hChild);
        }
    }
}

// Makes each kind of read over all tags at once. A vector is freed only after OK, because only
// then does the call hand one over.
void Read(kelbo2_connection_struct* hConnection, const std::vector<kelbo2_tag_struct*>& tags, fuzz::FuzzInput& input) {
    for (kelbo2_tag_struct* hTag : tags) {
        kelbo2_string_struct* hName = nullptr;
        if (Ok(kelbo2_tagGetName(hTag, &hName))) kelbo2_stringFree(hName);
        kelbo2_long timeUpdate = 0;
        Ok(kelbo2_tagGetUpdateTime(hTag, &timeUpdate));
    }
    // Leaving here takes no input bytes, so Batches then goes on from where WriteHistorian
    // stopped.
    if (tags.empty()) return;
    const auto uTags = static_cast<unsigned int>(tags.size());
    kelbo2_vector_struct* hVector = nullptr;
    if (Ok(kelbo2_connectionReadCurrentData(hConnection, tags.data(), uTags, &hVector))) FreeCells(hVector);
    const unsigned int uObservations = 1 + input.Below(16);
    // The call fills one vector per observation, so the array needs uObservations places; the
    // discrete read below fills one per tag instead.
    std::vector<kelbo2_vector_struct*> rows(uObservations);
    const auto timeStart = static_cast<kelbo2_long>(kT0 + input.Below(7200));
    // The interval can be 0, which asks for the same moment in every observation.
    const auto timeInterval = static_cast<kelbo2_long>(input.Below(900));
    if (Ok(kelbo2_connectionReadHistoricalDataEx(hConnection, tags.data(), uTags, timeStart, timeInterval,
                                                 uObservations, rows.data()))) {
        for (kelbo2_vector_struct* hRow : rows) FreeCells(hRow);
    }
    const std::string batch = input.Byte() % 2 ? "B" : input.Text(8);
    if (Ok(kelbo2_connectionReadBatchDataEx(hConnection, tags.data(), uTags, batch.c_str(), timeStart, &hVector))) {
        FreeCells(hVector);
    }
    std::vector<kelbo2_vector_struct*> series(tags.size());
    if (Ok(kelbo2_connectionReadDiscreteData(hConnection, tags.data(), uTags, batch.c_str(), timeStart,
                                             series.data()))) {
        for (kelbo2_vector_struct* hSeries : series) FreeCells(hSeries);
    }
}

void Batches(const std::vector<kelbo2_node_struct*>& nodes, fuzz::FuzzInput& input) {
    // At most 32 nodes are asked, to bound the time one input takes.
    for (std::size_t i = 0; i < nodes.size() && i < 32; ++i) {
        kelbo2_vector_struct* hVector = nullptr;
        // Starts up to an hour before kT0, so that windows can open before the ordinary batches
        // begin.
        const auto timeStart = static_cast<kelbo2_long>(kT0 - 3600 + input.Below(7200));
        if (Ok(kelbo2_nodeGetActiveBatches(nodes[i], timeStart, timeStart + 7200, &hVector))) FreeCells(hVector);
        kelbo2_long timeBegin = 0, timeEnd = 0;
        Ok(kelbo2_nodeGetBatchTimes(nodes[i], "B", timeStart, &timeBegin, &timeEnd));
    }
}

}  // namespace

// libFuzzer calls this once before the first input; the module must be registered before a
// connection is opened.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::RegisterHistorianModule();
    return 0;
}

// One FuzzInput runs through the writer and then the reads, so the bytes that shape the file also
// decide where the read parameters begin.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* pData, std::size_t size) {
    fuzz::FuzzInput input(pData, size);
    const std::string path = fuzz::ScratchFile("historian.db");
    const std::string log = fuzz::ScratchFile("historian.log");
    WriteHistorian(path, input);
    // Each input starts with no log, so the file does not grow over a long run.
    unlink(log.c_str());
    const std::string configuration = "Database=" + path + ";Log=" + log;
    kelbo2_connection_struct* hConnection = nullptr;
    if (!Ok(kelbo2_connectionOpen(configuration.c_str(), &hConnection))) return 0;
    std::vector<kelbo2_node_struct*> nodes;
    std::vector<kelbo2_tag_struct*> tags;
    Walk(hConnection, nodes, tags);
    Read(hConnection, tags, input);
    Batches(nodes, input);
    kelbo2_long timeNow = 0;
    Ok(kelbo2_connectionGetCurrentTime(hConnection, &timeNow));
    // The node and tag handles are not freed one by one, and none is used after this close.
    Require(kelbo2_connectionClose(hConnection) == KELBO2_STATUS_OK);
    return 0;
}
