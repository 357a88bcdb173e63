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

// The vector a handle names when it holds a cell at the index; null for a
// null handle or an index at or beyond its end.
kelbo::Vector* VectorWithCell(kelbo2_vector_struct* hVector, unsigned int uIndex) noexcept {
    kelbo::Vector* pVector = kelbo::GetVector(hVector);
    return pVector != nullptr && uIndex < pVector->GetLength() ? pVector : nullptr;
}

}  // namespace

extern "C" {

KELBO2_API kelbo2_status_enum KELBO2_CALL kelbo2_vectorCreate(unsigned int uLength,
                                                              kelbo2_vector_struct** phVector) KELBO2_NOEXCEPT {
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
    const kelbo::Vector* pVector = VectorWithCell(hVector, uIndex);
    if (pVector == nullptr || peValueType == nullptr) {
        return KELBO2_STATUS_INVALID_ARGUMENT;
    }
    *peValueType = pVector->GetType(uIndex);
    return KELBO2_STATUS_OK;
}

KELBO2_API kelbo2_status_enum KELBO2_CALL kelbo2_vectorSetNull(kelbo2_vector_struct* hVector,
                                                               unsigned int uIndex) KELBO2_NOEXCEPT {
    kelbo::Vector* pVector = VectorWithCell(hVector, uIndex);
    if (pVector == nullptr) {
        return KELBO2_STATUS_INVALID_ARGUMENT;
    }
    pVector->SetNull(uIndex);
    return KELBO2_STATUS_OK;
}

KELBO2_API kelbo2_status_enum KELBO2_CALL kelbo2_vectorGetString(kelbo2_vector_struct* hVector, unsigned int uIndex,
                                                                 kelbo2_string_struct** phValue) KELBO2_NOEXCEPT {
    const kelbo::Vector* pVector = VectorWithCell(hVector, uIndex);
    if (pVector == nullptr || phValue == nullptr) {
        return KELBO2_STATUS_INVALID_ARGUMENT;
    }
    const kelbo::BasicString* pText = pVector->GetString(uIndex);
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
    kelbo::Vector* pVector = VectorWithCell(hVector, uIndex);
    if (pVector == nullptr || szValue == nullptr) {
        return KELBO2_STATUS_INVALID_ARGUMENT;
    }
    // The text is copied once, before the cell is touched; the cell then
    // takes it over, so a failed copy leaves the cell as it was.
    return kelbo::StatusFrame([&] {
        kelbo::BasicString strValue(szValue);
        pVector->SetString(uIndex, std::move(strValue));
        return KELBO2_STATUS_OK;
    });
}

KELBO2_API kelbo2_status_enum KELBO2_CALL kelbo2_vectorGetFloat(kelbo2_vector_struct* hVector, unsigned int uIndex,
                                                                float* pfValue) KELBO2_NOEXCEPT {
    const kelbo::Vector* pVector = VectorWithCell(hVector, uIndex);
    if (pVector == nullptr || pfValue == nullptr) {
        return KELBO2_STATUS_INVALID_ARGUMENT;
    }
    const float* pValue = pVector->GetFloat(uIndex);
    if (pValue == nullptr) {
        return KELBO2_STATUS_ERROR;
    }
    *pfValue = *pValue;
    return KELBO2_STATUS_OK;
}

KELBO2_API kelbo2_status_enum KELBO2_CALL kelbo2_vectorSetFloat(kelbo2_vector_struct* hVector, unsigned int uIndex,
                                                                float fValue) KELBO2_NOEXCEPT {
    kelbo::Vector* pVector = VectorWithCell(hVector, uIndex);
    if (pVector == nullptr) {
        return KELBO2_STATUS_INVALID_ARGUMENT;
    }
    pVector->SetFloat(uIndex, fValue);
    return KELBO2_STATUS_OK;
}

}  // extern "C"
