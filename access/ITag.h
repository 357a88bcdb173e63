#pragma once

#include "runtime/Array.h"
#include "runtime/DateTime.h"
#include "runtime/Ref.h"
#include "runtime/String.h"

namespace orvid {

// A tag of the process-data system: a named value.
class ITag {
public:
    virtual ~ITag() = default;
    // The tag's name; may be null.
    virtual runtime::String GetName() = 0;
    // When the tag's value was last updated, asked anew at every call; the
    // minimum date-time when it never was.
    virtual runtime::DateTime GetUpdateTime() = 0;
};

using ITagArray = runtime::Array<runtime::Ref<ITag>>;

}  // namespace orvid
