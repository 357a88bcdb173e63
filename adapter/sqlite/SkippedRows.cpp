/*
 * Searches a store's file for damaged rows and writes a warning to the store's log for each, up to
 * a limit per table. ReportSkippedRows borrows one session and runs a query over the batches and,
 * for files of the oldest schema, another over the samples. Each query feeds its rows to a
 * SkipReport of its own, which counts them. Finish has to follow the last Row, since it alone
 * tells how many lines were held back.
 */
#include "adapter/sqlite/SkippedRows.h"

#include <string>

namespace historian::sqlite {

namespace {

// At most this many lines per table, then one line with the count of the rest.
constexpr std::int64_t kMaxLinesPerTable = 20;

// Keeps references to the log and the path, so both must outlive the report; the table name is
// copied.
class SkipReport {
public:
    SkipReport(LogWriter& rLog, const std::string& path, const char* table) noexcept
        : m_rLog(rLog), m_path(path), m_table(table) {}
    void Finish() {
        // With 23 damaged rows, Row has written 20 lines and this adds one for the other 3; with
        // exactly 20 it adds nothing.
        if (m_count <= kMaxLinesPerTable) return;
        Write(std::to_string(m_count - kMaxLinesPerTable) + " more damaged rows of the " + m_table +
              " table are skipped as well.");
    }

    void Row(const std::string& row, const std::string& reason) {
        if (++m_count <= kMaxLinesPerTable) Write(m_table + " row " + row + " is skipped: " + reason);
    }

private:
    void Write(const std::string& text) {
        m_rLog.Write(SqliteBackend::kCalls.open,
                     runtime::String::FromUtf8("The historian file '" + m_path + "' is damaged: " + text),
                     orvid::LogLevel::Warning);
    }

    LogWriter& m_rLog;
    const std::string& m_path;
    const std::string m_table;
    std::int64_t m_count = 0;
};

std::string Quoted(const Statement& statement, int column) { return std::string(statement.ColumnText(column)); }

void ReportBatches(const Database& file, LogWriter& rLog, const std::string& path) {
    // quote() turns a value of any type, NULL and blobs included, into text, and substr cuts that
    // to 40 characters so that a huge value stays a short log entry.
    Statement statement = file.Prepare(
        (std::string("SELECT id, substr(quote(begin_time), 1, 40), substr(quote(end_time), 1, 40),"
                     " typeof(begin_time) = 'integer', end_time IS NULL OR typeof(end_time) = 'integer'"
                     " FROM batches WHERE NOT (") +
         kSoundBatch + ") ORDER BY id")
            .c_str());
    SkipReport report(rLog, path, "batches");
    while (statement.Step()) {
        const std::string row = std::to_string(statement.ColumnInt64(0));
        // Types are tested before order: the last branch is reached only with an integer begin and
        // an end that is an integer or NULL.
        if (statement.ColumnInt64(3) == 0) {
            report.Row(row, "its begin " + Quoted(statement, 1) + " is not an integer time.");
        } else if (statement.ColumnInt64(4) == 0) {
            report.Row(row, "its end " + Quoted(statement, 2) + " is not an integer time.");
        } else {
            report.Row(row, "its end " + Quoted(statement, 2) + " lies before its begin " + Quoted(statement, 1) + ".");
        }
    }
    report.Finish();
}

void ReportSamples(const Database& file, LogWriter& rLog, const std::string& path) {
    Statement statement = file.Prepare(
        "SELECT tag, substr(quote(time), 1, 40) FROM samples WHERE typeof(time) <> 'integer' ORDER BY tag");
    SkipReport report(rLog, path, "samples");
    while (statement.Step()) {
        report.Row("(tag " + std::to_string(statement.ColumnInt64(0)) + ", time " + Quoted(statement, 1) + ")",
                   "its time is not an integer.");
    }
    report.Finish();
}

}  // namespace

void ReportSkippedRows(SqliteStore& rStore) {
    const std::shared_ptr<LogWriter> hLog = rStore.FailureLog();
    const FilePlace& place = rStore.Where();
    rStore.Within([&](ReadSession& rSession) {
        ReportBatches(rSession.File(), *hLog, place.path);
        if (place.schemaVersion < 2) ReportSamples(rSession.File(), *hLog, place.path);
    });
}

}  // namespace historian::sqlite
