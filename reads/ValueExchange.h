// What every read shares when it speaks to the access library: collecting the
// host's tag handles, turning them into the access library's tag array, and
// turning the value arrays that the access library filled into cells.
#pragma once

#include <cstdint>
#include <memory>

#include "access/ITag.h"
#include "model/Connection.h"
#include "runtime/Array.h"
#include "runtime/Object.h"
#include "runtime/Ref.h"
#include "interface/StatusFrame.h"
#include "interface/kelbo2.h"

namespace kelbo {

class Vector;

// Collects the first uNumTags handles of phTags, in order, into rvecTags.  At
// the first null handle the list is emptied and false returned: the read then
// answers KELBO2_STATUS_INVALID_ARGUMENT without having asked the access
// library for anything.  The same handle may appear more than once.
bool MakeTagList(kelbo2_tag_struct* const* phTags, unsigned int uNumTags, TagList& rvecTags);

// The frame every read runs in: inside the status frame, the tag list is made
// first (a null handle answers KELBO2_STATUS_INVALID_ARGUMENT before anything
// is asked of the access library), then `read` gets it and writes the
// results; any exception gives KELBO2_STATUS_ERROR.
template <class Read>
kelbo2_status_enum ReadFrame(kelbo2_tag_struct* const* phTags, unsigned int uNumTags, Read&& read) noexcept {
    return StatusFrame([&] {
        TagList vecTags;
        if (!MakeTagList(phTags, uNumTags, vecTags)) {
            return KELBO2_STATUS_INVALID_ARGUMENT;
        }
        read(static_cast<const TagList&>(vecTags));
        return KELBO2_STATUS_OK;
    });
}

// The length of a runtime array of uLength elements.  Runtime arrays hold at
// most 2,147,483,647 elements; a larger request raises the runtime's
// OutOfMemoryException before anything is allocated.
std::int32_t RuntimeArrayLength(std::uint64_t uLength);

// The access library's tag array for a tag list: element i is tag i's
// reference, so a tag listed twice stands in both places.
runtime::Ref<orvid::ITagArray> GetTagArray(const TagList& rvecTags);

// Converts the slots of a filled value array into the cells of rVector:
// a runtime string becomes a string cell, a boxed single a float cell, a boxed
// double a float cell holding the nearest single; an empty slot or a value of
// any other type leaves the cell as it is.  A null array leaves every cell.
// The vector's length governs: slots beyond it are never read, and an array
// shorter than the vector raises the runtime's IndexOutOfRangeException after
// the cells before the missing slot have been written.
void ManagedArrayToVector(const runtime::Ref<runtime::ObjectArray>& data, Vector& rVector);

// The same conversion into a vector of length 0, which gets uLength cells,
// each made in place: where ManagedArrayToVector would leave a cell as it is,
// the cell is null.
void ManagedArrayToEmptyVector(const runtime::Ref<runtime::ObjectArray>& data, std::uint64_t uLength, Vector& rEmpty);
// The same into a new vector of uLength cells.
std::unique_ptr<Vector> ManagedArrayToNewVector(const runtime::Ref<runtime::ObjectArray>& data, std::uint64_t uLength);

}  // namespace kelbo
