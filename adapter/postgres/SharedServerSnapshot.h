// How the helper sessions of a read split over several sessions (ReadParts.h)
// read the snapshot of the read's first session on the server: the first
// session exports its snapshot (pg_export_snapshot()) and each helper begins
// a read-only REPEATABLE READ transaction with SET TRANSACTION SNAPSHOT, as
// parallel dumps do.  The export lives as long as the first session's
// transaction, which outlives every helper's.
//
// A helper checks that it reads the very snapshot: a pooler may place its
// transaction on another server, whose snapshot of the same name (snapshot
// names count transactions of one server) would be another one.
//
// Where the server does not export (before version 10, standbys could not),
// the read runs on the first session alone.  A helper whose import fails, or
// that has no answer yet when the first session has read its last part (a
// pooler in transaction mode may have no server connection for it until the
// first session's transaction ends), reads nothing; its session, left inside
// a statement, is closed rather than kept.
#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "adapter/postgres/PostgresSession.h"

namespace historian::postgres {

struct ServerPlace;

class SharedServerSnapshot {
public:
    // Made inside the first session's transaction; never fails.
    SharedServerSnapshot(PostgresSession& rFirst, const ServerPlace& place) noexcept;

    bool CanShare() const noexcept { return !m_id.empty(); }
    // Another session for a helper, as any other (PostgresBackend::OpenAnother).
    static std::unique_ptr<PostgresSession> OpenHelper(const ServerPlace& place);

    // The first session has read its last part: a helper still waiting for
    // the server gives up.
    void Finish() noexcept { m_finished.store(true); }

    // A helper's transaction in the exported snapshot, rolled back when the
    // member goes.
    class Member {
    public:
        Member(PostgresSession& rHelper, const SharedServerSnapshot& shared, const ServerPlace& place) noexcept;
        ~Member();
        Member(const Member&) = delete;
        Member& operator=(const Member&) = delete;
        bool Joined() const noexcept { return m_joined; }

    private:
        PostgresSession& m_rHelper;
        bool m_begun = false;
        bool m_abandoned = false;
        bool m_joined = false;
    };

private:
    std::string m_id;    // the exported snapshot; empty when none
    std::string m_text;  // the snapshot itself, xmin:xmax:xip...
    std::atomic<bool> m_finished{false};
};

}  // namespace historian::postgres
