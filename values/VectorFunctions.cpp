// The exported vector functions.  They have no exception frame of their own:
// the only step that can fail is an allocation (a new vector, a new text, a
// new string handle), and just that step runs inside StatusFrame so that
// exhausted memory answers KELBO2_STATUS_ERROR and leaves everything as it was.
#include <memory>
#include <utility>

#include "interface/Handles.h"
#include "interface/StatusFrame.h"
#include "values/StringHandle.h"
#include "values/Vector.h"
#include "interface/kelbo2.h"

namespace {

bool IsBeyond(const kelbo::Vector& rVector, unsigned int uIndex) noexcept { return uIndex >= rVector.GetLength(); }

}  // namespace

extern "C" {

KELBO2_API kelbo2_status_enum KELBO2_CALL kelbo2_vectorCreate(unsigned int uLength, kelbo2_vector_struct** phVector) KELBO2_NOEXCEPT {
    if (uLength == 0 || phVector == nullptr) {
        return KELBO2_STATUS_INVALID_ARGUMENT;
    }
    return kelbo::StatusFrame([&] {
        auto pVector = std::make_unique<kelbo::Vector>(uLength);
        *phVector = kelbo::ToHandle(pVector.release());
        return KELBO2_STATUS_OK;
    });
}

KELBO2_API kelbo2_status_enum KELBO2_CALL kelbo2_vectorFree(kelbo2_vector_struct* hVector) KELBO2_NOEXCEPT {
    delete kelbo::GetVector(hVector);
    return KELBO2_STATUS_OK;
}

KELBO2_API kelbo2_status_enum KELBO2_CALL kelbo2_vectorGetLength(kelbo2_vector_struct* hVector,
                                                                 unsigned int* puLength) KELBO2_NOEXCEPT {
    if (hVector == nullptr || puLength == nullptr) {
        return KELBO2_STATUS_INVALID_ARGUMENT;
    }
    *puLength = kelbo::NarrowCount(kelbo::GetVector(hVector)->GetLength());
    return KELBO2_STATUS_OK;
}

KELBO2_API kelbo2_status_enum KELBO2_CALL kelbo2_vectorGetType(kelbo2_vector_struct* hVector, unsigned int uIndex,
                                                               kelbo2_value_type_enum* peValueType) KELBO2_NOEXCEPT {
    if (hVector == nullptr || peValueType == nullptr) {
        return KELBO2_STATUS_INVALID_ARGUMENT;
    }
    const kelbo::Vector& rVector = *kelbo::GetVector(hVector);
    if (IsBeyond(rVector, uIndex)) {
        return KELBO2_STATUS_INVALID_ARGUMENT;
    }
    *peValueType = rVector.GetType(uIndex);
    return KELBO2_STATUS_OK;
}

KELBO2_API kelbo2_status_enum KELBO2_CALL kelbo2_vectorSetNull(kelbo2_vector_struct* hVector, unsigned int uIndex) KELBO2_NOEXCEPT {
    if (hVector == nullptr) {
        return KELBO2_STATUS_INVALID_ARGUMENT;
    }
    kelbo::Vector& rVector = *kelbo::GetVector(hVector);
    if (IsBeyond(rVector, uIndex)) {
        return KELBO2_STATUS_INVALID_ARGUMENT;
    }
    rVector.SetNull(uIndex);
    return KELBO2_STATUS_OK;
}

KELBO2_API kelbo2_status_enum KELBO2_CALL kelbo2_vectorGetString(kelbo2_vector_struct* hVector, unsigned int uIndex,
                                                                 kelbo2_string_struct** phValue) KELBO2_NOEXCEPT {
    if (hVector == nullptr || phValue == nullptr) {
        return KELBO2_STATUS_INVALID_ARGUMENT;
    }
    const kelbo::Vector& rVector = *kelbo::GetVector(hVector);
    if (IsBeyond(rVector, uIndex)) {
        return KELBO2_STATUS_INVALID_ARGUMENT;
    }
    const kelbo::BasicString* pText = rVector.GetString(uIndex);
    if (pText == nullptr) {
        return KELBO2_STATUS_ERROR;
    }
    return kelbo::StatusFrame([&] {
        std::unique_ptr<kelbo::BasicString> pString = kelbo::NewString(*pText);
        *phValue = kelbo::ToHandle(pString.release());
        return KELBO2_STATUS_OK;
    });
}

KELBO2_API kelbo2_status_enum KELBO2_CALL kelbo2_vectorSetString(kelbo2_vector_struct* hVector, unsigned int uIndex,
                                                                 const char* szValue) KELBO2_NOEXCEPT {
    if (hVector == nullptr || szValue == nullptr) {
        return KELBO2_STATUS_INVALID_ARGUMENT;
    }
    kelbo::Vector& rVector = *kelbo::GetVector(hVector);
    if (IsBeyond(rVector, uIndex)) {
        return KELBO2_STATUS_INVALID_ARGUMENT;
    }
    // The text is copied once, before the cell is touched; the cell then
    // takes it over, so a failed copy leaves the cell as it was.
    return kelbo::StatusFrame([&] {
        kelbo::BasicString strValue(szValue);
        rVector.SetString(uIndex, std::move(strValue));
        return KELBO2_STATUS_OK;
    });
}

KELBO2_API kelbo2_status_enum KELBO2_CALL kelbo2_vectorGetFloat(kelbo2_vector_struct* hVector, unsigned int uIndex,
                                                                float* pfValue) KELBO2_NOEXCEPT {
    if (hVector == nullptr || pfValue == nullptr) {
        return KELBO2_STATUS_INVALID_ARGUMENT;
    }
    const kelbo::Vector& rVector = *kelbo::GetVector(hVector);
    if (IsBeyond(rVector, uIndex)) {
        return KELBO2_STATUS_INVALID_ARGUMENT;
    }
    const float* pValue = rVector.GetFloat(uIndex);
    if (pValue == nullptr) {
        return KELBO2_STATUS_ERROR;
    }
    *pfValue = *pValue;
    return KELBO2_STATUS_OK;
}

KELBO2_API kelbo2_status_enum KELBO2_CALL kelbo2_vectorSetFloat(kelbo2_vector_struct* hVector, unsigned int uIndex,
                                                                float fValue) KELBO2_NOEXCEPT {
    if (hVector == nullptr) {
        return KELBO2_STATUS_INVALID_ARGUMENT;
    }
    kelbo::Vector& rVector = *kelbo::GetVector(hVector);
    if (IsBeyond(rVector, uIndex)) {
        return KELBO2_STATUS_INVALID_ARGUMENT;
    }
    rVector.SetFloat(uIndex, fValue);
    return KELBO2_STATUS_OK;
}

}  // extern "C"
