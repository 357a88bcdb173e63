/*
 * Puts its own operator new and SQLite entry points in front of the real ones and makes one chosen
 * call fail. Arm picks the kind of call, the number of the one to fail and the SQLite error;
 * counting begins once an Armed object sets g_armed. A replacement that can fail asks Fails, which
 * counts the call and tells whether it is the chosen one; otherwise the call goes on to malloc or
 * to the SQLite function found by Real. The state is in plain globals, so the numbering assumes
 * that calls come one at a time.
 */
#include "tests/torture/FaultPoints.h"

#include <dlfcn.h>
#include <sqlite3.h>

#include <cstdlib>
#include <new>

namespace torture {

namespace {

// Plain globals: the replacement operator new runs before and after main.
FaultKind g_kind = FaultKind::Allocation;
long g_failAt = -1;
long g_count = 0;
// Besides being the answer of a failed call, this decides which SQLite calls are counted; see
// FailsForWantOfMemory.
int g_sqliteError = 0;
bool g_fired = false;
bool g_armed = false;
// After a column accessor was made to fail, the database reports NOMEM until
// the next step, as SQLite itself does.
bool g_columnOutOfMemory = false;

// A call made unarmed, or of the other kind, leaves g_count alone. The count goes on after the
// failure, so one Arm gives at most one. With g_failAt = 2, calls 0 and 1 pass, the third finds
// g_count at 2 and fails, and the fourth passes. With -1 no count matches.
bool Fails(FaultKind kind) noexcept {
    if (!g_armed || g_kind != kind) return false;
    if (g_count++ != g_failAt) return false;
    g_fired = true;
    return true;
}

// RTLD_NEXT looks past this object for the next definition of the name; calling the function by
// name would reach the interposer again and recurse. The cast is unchecked, so F must spell out
// the exact C signature.
template <class F>
F Real(const char* name) {
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

}  // namespace

// Leaves g_armed alone: nothing is counted until an Armed object lives.
void Arm(FaultKind kind, long failAt, int sqliteError) noexcept {
    g_kind = kind;
    g_failAt = failAt;
    g_sqliteError = sqliteError;
    g_count = 0;
    g_fired = false;
    g_columnOutOfMemory = false;
}

// Keeps g_count and g_fired, so Fired and Counted still answer for the last run until the next
// Arm.
void Disarm() noexcept {
    g_failAt = -1;
    g_armed = false;
}

bool Fired() noexcept { return g_fired; }
long Counted() noexcept { return g_count; }

Armed::Armed() noexcept { g_armed = true; }
// Turns counting off outright instead of restoring a former state, so Armed scopes must not nest:
// the end of an inner one would stop the outer one's count as well.
Armed::~Armed() { g_armed = false; }

Unarmed::Unarmed() noexcept : m_bWasArmed(g_armed) { g_armed = false; }
Unarmed::~Unarmed() { g_armed = m_bWasArmed; }

}  // namespace torture

using torture::FaultKind;

// --- Allocations: every form of operator new that reaches malloc. ---------

void* operator new(std::size_t size) {
    if (torture::Fails(FaultKind::Allocation)) throw std::bad_alloc();
    // malloc may answer null for size 0, where operator new must give a non-null pointer, so one
    // byte is asked for.
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
// Forwards, so that an array allocation is counted once.
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    if (torture::Fails(FaultKind::Allocation)) return nullptr;
    return std::malloc(size == 0 ? 1 : size);
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

// --- SQLite: the calls the historian module makes that can fail. ----------

namespace {

using torture::Real;

int Injected() noexcept { return torture::g_sqliteError; }

// Binding and the column accessors can only run out of memory.
bool FailsForWantOfMemory() noexcept {
    // The code is tested first, so under any other error these calls are not even counted. For a
    // prepare, a bind and a step, SQLITE_NOMEM numbers them 0, 1 and 2, while SQLITE_BUSY numbers
    // the prepare 0 and the step 1.
    return torture::g_sqliteError == SQLITE_NOMEM && torture::Fails(FaultKind::SqliteCall);
}

}  // namespace

extern "C" {

int sqlite3_open_v2(const char* filename, sqlite3** ppDb, int flags, const char* vfs) {
    static auto real = Real<int (*)(const char*, sqlite3**, int, const char*)>("sqlite3_open_v2");
    // Only an open that succeeded is counted; one that really failed keeps its own error.
    const int result = real(filename, ppDb, flags, vfs);
    // The handle exists either way, as after a real failure, and is closed.
    return result == SQLITE_OK && torture::Fails(FaultKind::SqliteCall) ? Injected() : result;
}

int sqlite3_prepare_v3(sqlite3* db, const char* sql, int bytes, unsigned int flags, sqlite3_stmt** ppStmt,
                       const char** pzTail) {
    static auto real = Real<int (*)(sqlite3*, const char*, int, unsigned int, sqlite3_stmt**, const char**)>(
        "sqlite3_prepare_v3");
    // Decided before the real call, so that no statement comes into being that a caller told of an
    // error would not finalize.
    if (torture::Fails(FaultKind::SqliteCall)) {
        *ppStmt = nullptr;
        return Injected();
    }
    return real(db, sql, bytes, flags, ppStmt, pzTail);
}

int sqlite3_exec(sqlite3* db, const char* sql, int (*callback)(void*, int, char**, char**), void* arg, char** errmsg) {
    static auto real = Real<int (*)(sqlite3*, const char*, int (*)(void*, int, char**, char**), void*, char**)>(
        "sqlite3_exec");
    if (torture::Fails(FaultKind::SqliteCall)) return Injected();
    return real(db, sql, callback, arg, errmsg);
}

int sqlite3_step(sqlite3_stmt* stmt) {
    static auto real = Real<int (*)(sqlite3_stmt*)>("sqlite3_step");
    // Cleared even if this step is made to fail, so that an older column failure does not hide
    // behind the new error.
    torture::g_columnOutOfMemory = false;
    if (torture::Fails(FaultKind::SqliteCall)) return Injected();
    return real(stmt);
}

int sqlite3_bind_int64(sqlite3_stmt* stmt, int index, sqlite3_int64 value) {
    static auto real = Real<int (*)(sqlite3_stmt*, int, sqlite3_int64)>("sqlite3_bind_int64");
    if (FailsForWantOfMemory()) return Injected();
    return real(stmt, index, value);
}

int sqlite3_bind_double(sqlite3_stmt* stmt, int index, double value) {
    static auto real = Real<int (*)(sqlite3_stmt*, int, double)>("sqlite3_bind_double");
    if (FailsForWantOfMemory()) return Injected();
    return real(stmt, index, value);
}

int sqlite3_bind_text(sqlite3_stmt* stmt, int index, const char* text, int bytes, void (*destructor)(void*)) {
    static auto real = Real<int (*)(sqlite3_stmt*, int, const char*, int, void (*)(void*))>("sqlite3_bind_text");
    if (FailsForWantOfMemory()) return Injected();
    return real(stmt, index, text, bytes, destructor);
}

int sqlite3_bind_null(sqlite3_stmt* stmt, int index) {
    static auto real = Real<int (*)(sqlite3_stmt*, int)>("sqlite3_bind_null");
    if (FailsForWantOfMemory()) return Injected();
    return real(stmt, index);
}

// The accessors fail as SQLite's own do for want of memory: a default value,
// and NOMEM as the database's error code.
const unsigned char* sqlite3_column_text(sqlite3_stmt* stmt, int column) {
    static auto real = Real<const unsigned char* (*)(sqlite3_stmt*, int)>("sqlite3_column_text");
    if (FailsForWantOfMemory()) {
        // Null is also what a NULL cell gives, so only sqlite3_errcode, through this flag, tells
        // the two apart.
        torture::g_columnOutOfMemory = true;
        return nullptr;
    }
    return real(stmt, column);
}

sqlite3_int64 sqlite3_column_int64(sqlite3_stmt* stmt, int column) {
    static auto real = Real<sqlite3_int64 (*)(sqlite3_stmt*, int)>("sqlite3_column_int64");
    if (FailsForWantOfMemory()) {
        torture::g_columnOutOfMemory = true;
        return 0;
    }
    return real(stmt, column);
}

double sqlite3_column_double(sqlite3_stmt* stmt, int column) {
    static auto real = Real<double (*)(sqlite3_stmt*, int)>("sqlite3_column_double");
    if (FailsForWantOfMemory()) {
        torture::g_columnOutOfMemory = true;
        return 0.0;
    }
    return real(stmt, column);
}

int sqlite3_errcode(sqlite3* db) {
    static auto real = Real<int (*)(sqlite3*)>("sqlite3_errcode");
    // The library knows nothing of the injected failure, so the flag has to win over its own code.
    return torture::g_columnOutOfMemory ? SQLITE_NOMEM : real(db);
}

}  // extern "C"
