// The adapter's configuration string: "key=value" entries separated by ";".
//
//   Backend=NAME      optional; Historian (the default: one historian file),
//                     Scenario or PostgreSQL (a database server)
//   Database=FILE     required for the historian; the file, opened read-only
//   File=FILE         required for Backend=Scenario; the scenario file
//   Connection=TEXT   required for Backend=PostgreSQL; the server's libpq
//                     connection string or URI, passed to libpq as it is
//                     Each backend refuses the others' place keys.
//   Log=FILE          optional; log lines are appended to FILE, else they go
//                     to standard error
//   LogLevel=LEVEL    optional; Error, Warning, Information or Verbose (or
//                     1 to 4); messages of a higher level are not written.
//                     Default Verbose: everything is written.
//   BusyTimeout=MS    optional; how long a read waits for a lock that a
//                     program writing to the file holds, in milliseconds
//                     (0 to 2147483647, 0: not at all).  Default 5000.  Not
//                     for PostgreSQL, whose timeouts go in Connection.
//   MemoryLimit=SIZE  optional; the most memory one read may need, in bytes
//                     or with the suffix K, M or G (binary multiples).  A read
//                     that would need more fails at once and says so in the
//                     log.  Default: no limit beyond what the process can get.
//   Sessions=N        optional; the most sessions (connections to the file or
//                     the server) that reads from several threads hold at
//                     once, 1 to 64.  Default: the number of processors.
//   ParallelReads=N   optional; the most sessions that one read of many tags
//                     is split over, 0 to 64 (0 and 1: one session, as
//                     without the key).  Default 0.
//   ReadTimeout=S     optional, PostgreSQL only; the most seconds an open or
//                     a read waits for the server, 0 to 2147483 (0: no
//                     bound).  Default 300.
//   MaxStandbyLag=S   optional, PostgreSQL only; a standby further behind its
//                     primary than this many seconds is refused at the open,
//                     1 to 2147483.  Default: no bound.
//   PreparedStatements=On|Off
//                     optional, PostgreSQL only; On prepares the reads'
//                     statements once per server session, Off sends each
//                     unnamed with its parameters, which a pooler in
//                     transaction mode (PgBouncer) needs, since it gives
//                     each transaction another server session.  Default On.
//
// Keys are case-insensitive; blanks around keys and values are dropped and
// empty entries are ignored.  A value that holds ";" is put in braces, as in
// ODBC: "Connection={host=a options='-c x=1;2'}"; inside the braces "}}"
// stands for one "}", and after the closing brace only blanks may follow.  A
// value that begins with "{" is always read this way.
#pragma once

#include <cstdint>
#include <string>

#include "access/LogLevel.h"
#include "runtime/String.h"

namespace historian {

struct Configuration {
    enum class Backend { Sqlite, Scenario, PostgreSQL };
    Backend backend = Backend::Sqlite;
    std::string databasePath;  // UTF-8
    std::string scenarioPath;  // UTF-8
    std::string connection;    // UTF-8, for libpq
    std::string logPath;       // UTF-8; empty: standard error
    orvid::LogLevel logLevel = orvid::LogLevel::Verbose;
    int busyTimeoutMilliseconds = kDefaultBusyTimeoutMilliseconds;
    std::uint64_t memoryLimit = 0;  // bytes; 0: none
    int sessions = 0;               // 0: as many as there are processors
    int parallelReads = 0;          // 0: a read uses one session
    int readTimeoutSeconds = kDefaultReadTimeoutSeconds;  // 0: none
    int maxStandbyLagSeconds = 0;   // 0: none
    bool preparedStatements = true;

    static constexpr int kDefaultBusyTimeoutMilliseconds = 5000;
    static constexpr int kDefaultReadTimeoutSeconds = 300;
    static constexpr int kMostSessions = 64;

    // The most sessions a connection of this configuration holds: Sessions,
    // or the number of processors, at least 1 and at most kMostSessions.
    int SessionLimit() const noexcept;

    // Throws ArgumentNullException for a null text, FormatException for an
    // entry that is not key=value or a value that is not valid, and
    // ArgumentException for an unknown, repeated or missing key; the message
    // names the entry or key at fault.
    static Configuration Parse(const runtime::String& text);

    // Only where the log goes, from whichever entries are well formed: the
    // place to report why a configuration cannot be opened.  Never fails on
    // any text.
    static Configuration ParseLogTarget(const runtime::String& text);

    // Only the backend, from whichever entries are well formed, to choose the
    // connection that then parses the whole text.  Never fails on any text.
    static Backend ParseBackend(const runtime::String& text) noexcept;
};

}  // namespace historian
