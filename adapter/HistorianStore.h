// The open historian file of one connection and its prepared statements,
// shared by the connection and every node and tag it hands out, so that each
// of them refuses to work once the connection is disposed.
#pragma once

#include <memory>
#include <string>

#include "adapter/Database.h"
#include "adapter/LogWriter.h"
#include "adapter/Queries.h"

namespace historian {

class HistorianStore {
public:
    // Opens the file read-only and checks that it is a historian of the schema
    // version this module reads.  Throws FileNotFoundException for a missing
    // file and FileLoadException for a file that is not such a historian; the
    // file is closed again before the exception leaves.
    static std::shared_ptr<HistorianStore> Open(const std::string& path);

    HistorianStore(std::unique_ptr<Database> hDatabase, std::unique_ptr<Queries> hQueries) noexcept;
    HistorianStore(const HistorianStore&) = delete;
    HistorianStore& operator=(const HistorianStore&) = delete;

    // The statements, or ObjectDisposedException once the store is closed.
    Queries& Use();
    const Database& UseDatabase();
    // The connection's log, which every object of the connection writes its
    // failures to; null before it is attached and after Close.
    void AttachLog(std::unique_ptr<LogWriter> hLog) noexcept { m_hLog = std::move(hLog); }
    LogWriter* Log() const noexcept { return m_hLog.get(); }
    // Finalizes the statements and closes the file and the log; later uses
    // raise.
    void Close() noexcept;
    // ObjectDisposedException once the store is closed.
    void ThrowIfClosed() const;

private:
    // Declared before the statements, so that it is closed after they are
    // finalized.
    std::unique_ptr<Database> m_hDatabase;
    std::unique_ptr<Queries> m_hQueries;
    std::unique_ptr<LogWriter> m_hLog;
};

}  // namespace historian
