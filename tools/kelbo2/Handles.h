// Owners for the handles the caller of the plug-in must free, so that every
// path out of a command, early exits and errors included, frees them.
#pragma once

#include <string>
#include <utility>

#include "tools/kelbo2/Api.h"

namespace kelbo2cli {

// Owns one handle and frees it through the plug-in function `FreeMember` of
// Api (stringFree, vectorFree or connectionClose).
template <class Handle, auto FreeMember>
class Owned {
public:
    explicit Owned(const Api& api, Handle* hHandle = nullptr) noexcept : m_pApi(&api), m_hHandle(hHandle) {}
    ~Owned() { Reset(); }
    Owned(Owned&& other) noexcept : m_pApi(other.m_pApi), m_hHandle(other.Release()) {}
    Owned& operator=(Owned&& other) noexcept {
        if (this != &other) {
            Reset();
            m_pApi = other.m_pApi;
            m_hHandle = other.Release();
        }
        return *this;
    }
    Owned(const Owned&) = delete;
    Owned& operator=(const Owned&) = delete;

    Handle* Get() const noexcept { return m_hHandle; }
    // For an out-parameter: the plug-in writes it only on success, and the
    // handle held before is freed first so nothing is lost.
    Handle** Out() noexcept {
        Reset();
        return &m_hHandle;
    }
    Handle* Release() noexcept { return std::exchange(m_hHandle, nullptr); }
    void Reset() noexcept {
        if (m_hHandle != nullptr) (m_pApi->*FreeMember)(std::exchange(m_hHandle, nullptr));
    }

private:
    const Api* m_pApi;
    Handle* m_hHandle;
};

using OwnedString = Owned<kelbo2_string_struct, &Api::stringFree>;
using OwnedVector = Owned<kelbo2_vector_struct, &Api::vectorFree>;
using OwnedConnection = Owned<kelbo2_connection_struct, &Api::connectionClose>;

// Holds one kelbo2_initialize registration for its lifetime; the plug-in is
// used only while a Session lives, so kelbo2_uninitialize comes last.
class Session {
public:
    explicit Session(const Api& api);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

private:
    const Api& m_api;
};

// Every byte of the string handle, zero bytes included.
std::string CopyString(const Api& api, kelbo2_string_struct* hString);

}  // namespace kelbo2cli
