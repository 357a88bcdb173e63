// The checks and preparations that every backend's reads share: arguments
// that must not be null, tags that must be the connection's own, and the rows
// of a historical read.
#pragma once

#include <cstdint>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <vector>

#include "access/IConnection.h"
#include "runtime/Exception.h"

namespace historian {

template <class T>
T& Required(const runtime::Ref<T>& hArgument, const char16_t* name) {
    if (!hArgument) throw runtime::ArgumentNullException(runtime::String(name) + u" is null.");
    return *hArgument;
}

// Item `index` of a node's children or tags; ArgumentOutOfRangeException,
// naming `what` and the count, for an index outside them.
template <class Items>
const typename Items::value_type& At(const Items& items, std::int32_t index, const char* what) {
    if (index < 0 || static_cast<std::size_t>(index) >= items.size()) {
        throw runtime::ArgumentOutOfRangeException(runtime::String::FromUtf8(
            std::string(what) + " index " + std::to_string(index) + " is out of range; there are " +
            std::to_string(items.size()) + "."));
    }
    return items[static_cast<std::size_t>(index)];
}

// The tags as the backend's own class, each turned by `convert` into what the
// read keeps of it; ArgumentException for one that a connection with another
// `pOwner` (or another backend) handed out, which names the `backend` that
// refused it.  The class is final, so comparing the exact type is the whole
// test, which costs less than a cast that searches the hierarchy: a read may
// resolve a hundred thousand tags.
template <class TagClass, class Owner, class Convert>
auto ResolveTags(const runtime::Ref<orvid::ITagArray>& tags, const Owner* pOwner, const char* backend,
                 Convert&& convert) {
    static_assert(std::is_final<TagClass>::value, "only the exact type is compared");
    const orvid::ITagArray& rTags = Required(tags, u"The tag array");
    std::vector<decltype(convert(std::declval<const TagClass&>()))> resolved;
    resolved.reserve(static_cast<std::size_t>(rTags.Length()));
    for (std::int32_t i = 0; i < rTags.Length(); ++i) {
        const orvid::ITag* pTag = rTags[i].get();
        if (pTag == nullptr || typeid(*pTag) != typeid(TagClass) ||
            !static_cast<const TagClass*>(pTag)->BelongsTo(pOwner)) {
            throw runtime::ArgumentException(runtime::String::FromUtf8(
                "The tag at index " + std::to_string(i) + " is not a tag of this " + backend + " connection."));
        }
        resolved.push_back(convert(*static_cast<const TagClass*>(pTag)));
    }
    return resolved;
}

template <class TagClass, class Owner>
std::vector<const TagClass*> ResolveTags(const runtime::Ref<orvid::ITagArray>& tags, const Owner* pOwner,
                                         const char* backend) {
    return ResolveTags<TagClass>(tags, pOwner, backend, [](const TagClass& rTag) { return &rTag; });
}

// The rows to fill; a row that the caller left null gets one of its own, as
// long as the tags.
inline std::vector<runtime::ObjectArray*> PrepareRows(const runtime::Ref<orvid::ObjectArrayArray>& rows,
                                                      std::size_t tagCount) {
    orvid::ObjectArrayArray& rRows = Required(rows, u"The row array");
    std::vector<runtime::ObjectArray*> rowPointers;
    rowPointers.reserve(static_cast<std::size_t>(rRows.Length()));
    for (runtime::Ref<runtime::ObjectArray>& hRow : rRows) {
        if (!hRow) hRow = runtime::NewArray<runtime::Object>(static_cast<std::int64_t>(tagCount));
        rowPointers.push_back(hRow.get());
    }
    return rowPointers;
}

}  // namespace historian
