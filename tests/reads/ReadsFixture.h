// A connection to the scripted access library with one node of three tags,
// and helpers that read results back through the exported functions only.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/ScriptedAccess.h"
#include "kelbo2.h"
#include "runtime/DateTime.h"

namespace readstest {

// A vector handle that no call makes: a failing call must leave it in place.
kelbo2_vector_struct* const kMarker = reinterpret_cast<kelbo2_vector_struct*>(std::uintptr_t{0x5eed});
constexpr kelbo2_long kTimeMarker = 0x1badb00;

// One cell as the host sees it.
struct Cell {
    kelbo2_value_type_enum type = KELBO2_VALUE_NULL;
    std::string text;
    float value = 0.0f;
};

// The cells of a vector, read with kelbo2_vectorGetType, kelbo2_vectorGetString
// (copied out with kelbo2_stringCopy, every byte kept) and kelbo2_vectorGetFloat.
std::vector<Cell> Cells(kelbo2_vector_struct* hVector);
std::string TextOf(const Cell& cell);

// The date-time of Unix seconds, kind UTC.
runtime::DateTime UtcAt(std::int64_t seconds);

// Frees vector handles when a test ends, whatever it asserted.
class Vectors {
public:
    Vectors() = default;
    Vectors(const Vectors&) = delete;
    Vectors& operator=(const Vectors&) = delete;
    ~Vectors();
    void Adopt(kelbo2_vector_struct* hVector);
    void AdoptAll(const std::vector<kelbo2_vector_struct*>& vecHandles);

private:
    std::vector<kelbo2_vector_struct*> m_vecHandles;
};

// Node "Unit" with tags t1, t2, t3, opened through the exported functions.
// Tests set the read hooks and faults on Script() before they read.
class ReadsTest : public ::testing::Test {
protected:
    ReadsTest();
    ~ReadsTest() override;

    scripted::ConnectionScript& Script() { return m_module.Script(); }
    scripted::NodeScript& UnitScript() { return m_module.Script().nodes[0]; }
    const std::vector<scripted::ReadCall>& Reads() const { return m_module.Reads(); }
    std::size_t CallsStartingWith(const std::string& prefix) const {
        return m_module.CallsStartingWith(prefix).size();
    }

    scripted::ScriptedModule m_module;
    kelbo2_connection_struct* m_hConnection = nullptr;
    kelbo2_node_struct* m_hUnit = nullptr;
    kelbo2_tag_struct* m_hT1 = nullptr;
    kelbo2_tag_struct* m_hT2 = nullptr;
    kelbo2_tag_struct* m_hT3 = nullptr;
    Vectors m_vectors;
};

}  // namespace readstest
