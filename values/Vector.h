// A run of cells whose length is fixed when it is made; the object behind a
// vector handle.  Indexes are not tested here: the exported functions test
// them, and internal callers index within the length they made.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "values/CellAllocator.h"
#include "values/CellBlock.h"
#include "values/Item.h"

namespace kelbo {

// A vector's cells; see CellAllocator.
using CellSequence = std::vector<Item, CellAllocator<Item>>;

// Makes the cells of a vector under construction in place, in index order;
// see Vector::Build.
class CellAppender {
public:
    void Null() { m_rvecItems.emplace_back(); }
    void Float(float fValue) { m_rvecItems.emplace_back(fValue); }
    void String(BasicString&& rstrValue) {
        NoteTexts(m_rvecItems);
        m_rvecItems.emplace_back(std::move(rstrValue));
    }

private:
    friend class Vector;
    // Tells the block of the cells, if they have one, that a text goes in.
    static void NoteTexts(const CellSequence& rvecItems) noexcept {
        if (CellBlock* pBlock = rvecItems.get_allocator().Block()) pBlock->NoteTexts();
    }
    explicit CellAppender(CellSequence& rvecItems) noexcept : m_rvecItems(rvecItems) {}
    CellSequence& m_rvecItems;
};

class Vector {
public:
    // uLength null cells.
    explicit Vector(std::uint64_t uLength);
    // A vector of length 0, made with new (rBlock) in rBlock, that takes the
    // cells Fill gives it from there: see RowBlocks.
    explicit Vector(CellBlock& rBlock) noexcept : m_vecItems(CellAllocator<Item>(&rBlock)) {}
    // Gives a vector of length 0 its uLength cells, which fill(CellAppender&)
    // makes in place, in index order, so that no cell is made null first and
    // then replaced.  fill appends at most uLength cells; the rest are null.
    // This is how a vector made empty gets its one and only length, so that
    // the vector objects of many rows can be made before any of their cells.
    template <class MakeCells>
    void Fill(std::uint64_t uLength, MakeCells&& fill) {
        m_vecItems.reserve(static_cast<std::size_t>(uLength));
        CellAppender appender(m_vecItems);
        fill(appender);
        while (m_vecItems.size() < uLength) appender.Null();
    }
    Vector(const Vector&) = delete;
    Vector& operator=(const Vector&) = delete;

    // Every vector object is preceded by a word that names the block it was
    // placed in, or null for one from the heap, so that a handle frees the
    // same way wherever its vector was made.
    static void* operator new(std::size_t uBytes);
    static void* operator new(std::size_t uBytes, CellBlock& rBlock);
    static void operator delete(void* p) noexcept;
    static void operator delete(void* p, CellBlock& rBlock) noexcept;

    std::uint64_t GetLength() const noexcept { return m_vecItems.size(); }
    kelbo2_value_type_enum GetType(std::uint64_t uIndex) const noexcept { return m_vecItems[uIndex].GetType(); }
    const BasicString* GetString(std::uint64_t uIndex) const noexcept { return m_vecItems[uIndex].GetString(); }
    const float* GetFloat(std::uint64_t uIndex) const noexcept { return m_vecItems[uIndex].GetFloat(); }

    // Each setter makes the new cell first and moves it into place, so the
    // old text is released and no field of the old cell survives.
    void SetNull(std::uint64_t uIndex) noexcept { m_vecItems[uIndex] = Item(); }
    // Copies the text once, into the new cell.
    void SetString(std::uint64_t uIndex, const BasicString& rstrValue) {
        Item item(rstrValue);
        CellAppender::NoteTexts(m_vecItems);
        m_vecItems[uIndex] = std::move(item);
    }
    // Takes the text over without copying it.
    void SetString(std::uint64_t uIndex, BasicString&& rstrValue) noexcept {
        CellAppender::NoteTexts(m_vecItems);
        m_vecItems[uIndex] = Item(std::move(rstrValue));
    }
    void SetFloat(std::uint64_t uIndex, float fValue) noexcept { m_vecItems[uIndex] = Item(fValue); }

private:
    CellSequence m_vecItems;
};

}  // namespace kelbo
