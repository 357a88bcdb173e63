// The points at which the torture test makes a call fail: the program's own
// replacement of operator new, and its interposers in front of SQLite.  Only
// calls made while a point is armed are counted.
#pragma once

namespace torture {

enum class FaultKind { Allocation, SqliteCall };

// Counts the armed calls of `kind`; the call numbered `failAt` (from 0)
// fails, with `sqliteError` for a SQLite call.  A negative `failAt` fails
// nothing and only counts.
void Arm(FaultKind kind, long failAt, int sqliteError = 0) noexcept;
void Disarm() noexcept;
// Whether the armed call to fail came.
bool Fired() noexcept;
// How many armed calls there were.
long Counted() noexcept;

// Counts while it lives, for the calls of the session it surrounds.
class Armed {
public:
    Armed() noexcept;
    ~Armed();
    Armed(const Armed&) = delete;
    Armed& operator=(const Armed&) = delete;
};

// Stops counting while it lives, inside an Armed scope, for the test's own
// work; counting resumes as it was.
class Unarmed {
public:
    Unarmed() noexcept;
    ~Unarmed();
    Unarmed(const Unarmed&) = delete;
    Unarmed& operator=(const Unarmed&) = delete;

private:
    bool m_bWasArmed;
};

}  // namespace torture
