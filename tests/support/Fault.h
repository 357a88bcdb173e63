// A scripted failure: what one call of the scripted access library raises.
// An empty Fault raises nothing.
#pragma once

#include <functional>
#include <string>

#include "runtime/Exception.h"
#include "runtime/String.h"

namespace scripted {

// A type outside every exception hierarchy, to show that a guard catches
// whatever arrives.
struct ForeignError {
    int code;
};

class Fault {
public:
    Fault() = default;

    // A runtime exception of type E carrying this (UTF-8) message.
    template <class E = runtime::InvalidOperationException>
    static Fault Raise(const std::string& utf8Message) {
        runtime::String message = runtime::String::FromUtf8(utf8Message);
        return Fault([message] { throw E(message); });
    }
    static Fault BadAlloc();
    // Throws ForeignError.
    static Fault Foreign();

    explicit operator bool() const noexcept { return static_cast<bool>(m_raise); }
    // Throws when the fault is set; returns otherwise.
    void Apply() const;

private:
    explicit Fault(std::function<void()> raise) : m_raise(std::move(raise)) {}

    std::function<void()> m_raise;
};

}  // namespace scripted
