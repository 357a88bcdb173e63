// The checks and preparations that every backend's reads share: arguments
// that must not be null, tags that must be the connection's own, and the rows
// of a historical read.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "access/IConnection.h"
#include "runtime/Exception.h"

namespace historian {

template <class T>
T& Required(const runtime::Ref<T>& hArgument, const char16_t* name) {
    if (!hArgument) throw runtime::ArgumentNullException(runtime::String(name) + u" is null.");
    return *hArgument;
}

// The tags as the backend's own class; ArgumentException for one that a
// connection with another `pOwner` (or another backend) handed out.
template <class TagClass, class Owner>
std::vector<const TagClass*> ResolveTags(const runtime::Ref<orvid::ITagArray>& tags, const Owner* pOwner) {
    const orvid::ITagArray& rTags = Required(tags, u"The tag array");
    std::vector<const TagClass*> resolved;
    resolved.reserve(static_cast<std::size_t>(rTags.Length()));
    for (std::int32_t i = 0; i < rTags.Length(); ++i) {
        const auto* pTag = dynamic_cast<const TagClass*>(rTags[i].get());
        if (pTag == nullptr || !pTag->BelongsTo(pOwner)) {
            throw runtime::ArgumentException(runtime::String::FromUtf8(
                "The tag at index " + std::to_string(i) + " is not a tag of this historian connection."));
        }
        resolved.push_back(pTag);
    }
    return resolved;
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
