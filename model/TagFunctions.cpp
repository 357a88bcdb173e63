// Tag queries: the stored name, and the update time asked anew each call.
#include "interface/Conversions.h"
#include "interface/Handles.h"
#include "interface/StatusFrame.h"
#include "values/StringHandle.h"
#include "model/Tag.h"
#include "interface/kelbo2.h"

extern "C" {

KELBO2_API kelbo2_status_enum KELBO2_CALL kelbo2_tagGetName(kelbo2_tag_struct* hTag,
                                                            kelbo2_string_struct** phName) KELBO2_NOEXCEPT {
    if (hTag == nullptr || phName == nullptr) {
        return KELBO2_STATUS_INVALID_ARGUMENT;
    }
    // The stored name is handed over as it is and the access library is not asked; the status of
    // making the string handle is the answer.
    return kelbo::CreateStringHandle(kelbo::GetTag(hTag)->GetName().c_str(), phName);
}

KELBO2_API kelbo2_status_enum KELBO2_CALL kelbo2_tagGetUpdateTime(kelbo2_tag_struct* hTag,
                                                                  kelbo2_long* ptimeUpdate) KELBO2_NOEXCEPT {
    if (hTag == nullptr || ptimeUpdate == nullptr) {
        return KELBO2_STATUS_INVALID_ARGUMENT;
    }
    // Unlike the name, the time comes from a call into the access library, so the work runs inside
    // the frame.
    return kelbo::StatusFrame([&] {
        // Held in a local first, so that *ptimeUpdate keeps its old value when the query or the
        // narrowing throws.
        const kelbo2_long timeUpdate = kelbo::NarrowTime(kelbo::GetTag(hTag)->GetUpdateTime());
        *ptimeUpdate = timeUpdate;
        return KELBO2_STATUS_OK;
    });
}

}  // extern "C"
