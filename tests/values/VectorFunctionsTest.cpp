/*
 * Tests the C functions that create, read, write and free a vector whose cells are null, a string
 * or a float. Calls go through handles held by a VectorHolder, and out-variables are preset to
 * markers so that a refused call which wrote something is noticed. Bad pointers and indexes must
 * give INVALID_ARGUMENT, whereas a getter for another type than the cell's gives ERROR. A string
 * read from a cell arrives as a handle of its own, which has to be freed separately from the
 * vector. Where a cell must hold zero bytes, the test fills a Vector directly and wraps it with
 * ToHandle.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "tests/values/HandleHolders.h"
#include "interface/Handles.h"
#include "values/Vector.h"

namespace kelbo::test {
namespace {

using namespace std::string_literals;

// No cell has this type (3 is still within the enumeration's range of values).
constexpr kelbo2_value_type_enum kTypeMarker = static_cast<kelbo2_value_type_enum>(3);
// Larger than the vector lengths used in these tests, so a getter that reports OK without storing
// a length is caught by the comparison.
constexpr unsigned int kLengthMarker = 0xDEADBEEFu;
constexpr float kFloatMarker = -12345.5f;

// Fails the test when the call is refused and then returns the marker, which equals no cell type,
// so the caller's comparison fails too. EXPECT is used because the ASSERT macros return without a
// value and do not compile in a function that returns one.
kelbo2_value_type_enum TypeOf(kelbo2_vector_struct* h, unsigned int uIndex) {
    kelbo2_value_type_enum eType = kTypeMarker;
    EXPECT_EQ(kelbo2_vectorGetType(h, uIndex, &eType), KELBO2_STATUS_OK);
    return eType;
}

// Fit only for cells known to hold a float: for a null or string cell the getter answers ERROR,
// which counts as a failure here.
float CellFloat(kelbo2_vector_struct* h, unsigned int uIndex) {
    float fValue = kFloatMarker;
    EXPECT_EQ(kelbo2_vectorGetFloat(h, uIndex, &fValue), KELBO2_STATUS_OK);
    return fValue;
}

TEST(VectorCreateTest, MakesAVectorOfNullCellsOfTheGivenLength) {
    for (unsigned int uLength : {1u, 3u, 1000u}) {
        VectorHolder vector = MakeVector(uLength);
        ASSERT_NE(vector, nullptr);
        unsigned int uActual = kLengthMarker;
        ASSERT_EQ(kelbo2_vectorGetLength(vector.get(), &uActual), KELBO2_STATUS_OK);
        EXPECT_EQ(uActual, uLength);
        // ASSERT ends the test at the first wrong cell, so a broken vector of 1000 cells gives one
        // message and not a thousand.
        for (unsigned int u = 0; u < uLength; ++u) {
            ASSERT_EQ(TypeOf(vector.get(), u), KELBO2_VALUE_NULL) << "length " << uLength << ", cell " << u;
        }
    }
}

TEST(VectorCreateTest, RefusesLengthZeroAndANullOutPointerWithoutWriting) {
    kelbo2_vector_struct* h = VectorMarker();
    EXPECT_EQ(kelbo2_vectorCreate(0, &h), KELBO2_STATUS_INVALID_ARGUMENT);
    EXPECT_EQ(h, VectorMarker());
    EXPECT_EQ(kelbo2_vectorCreate(3, nullptr), KELBO2_STATUS_INVALID_ARGUMENT);
    EXPECT_EQ(kelbo2_vectorCreate(0, nullptr), KELBO2_STATUS_INVALID_ARGUMENT);
}

TEST(VectorFreeTest, NullHandleIsAccepted) { EXPECT_EQ(kelbo2_vectorFree(nullptr), KELBO2_STATUS_OK); }

// Each call is made with every pointer it takes valid except the one under
// test, and with its out-variable preset to a marker.
struct NullCase {
    const char* szName;
    // Receives the valid vector of the test. The cases for a null vector ignore it and pass
    // nullptr themselves, so one loop can run both kinds.
    std::function<kelbo2_status_enum(kelbo2_vector_struct*)> call;
};

TEST(VectorArgumentTest, NullHandleOrOutPointerIsRefusedAndNothingIsWritten) {
    VectorHolder vector = MakeVector(2);
    // Cell 0 holds a string and cell 1 a float to match the getters used on them below. With a
    // valid pointer those calls would succeed, so the refusal can come only from the null
    // argument, not from a type mismatch.
    ASSERT_EQ(kelbo2_vectorSetString(vector.get(), 0, "text"), KELBO2_STATUS_OK);
    ASSERT_EQ(kelbo2_vectorSetFloat(vector.get(), 1, 3.0f), KELBO2_STATUS_OK);

    // The lambdas capture these by reference and share them, so one check after the loop shows
    // whether some case wrote to them.
    unsigned int uLength = kLengthMarker;
    kelbo2_value_type_enum eType = kTypeMarker;
    kelbo2_string_struct* hString = StringMarker();
    float fValue = kFloatMarker;
    const std::vector<NullCase> cases = {
        {"GetLength, null vector", [&](auto) { return kelbo2_vectorGetLength(nullptr, &uLength); }},
        {"GetLength, null out", [&](auto h) { return kelbo2_vectorGetLength(h, nullptr); }},
        {"GetType, null vector", [&](auto) { return kelbo2_vectorGetType(nullptr, 0, &eType); }},
        {"GetType, null out", [&](auto h) { return kelbo2_vectorGetType(h, 0, nullptr); }},
        {"SetNull, null vector", [&](auto) { return kelbo2_vectorSetNull(nullptr, 0); }},
        {"GetString, null vector", [&](auto) { return kelbo2_vectorGetString(nullptr, 0, &hString); }},
        {"GetString, null out", [&](auto h) { return kelbo2_vectorGetString(h, 0, nullptr); }},
        {"SetString, null vector", [&](auto) { return kelbo2_vectorSetString(nullptr, 0, "other"); }},
        {"SetString, null text", [&](auto h) { return kelbo2_vectorSetString(h, 0, nullptr); }},
        {"GetFloat, null vector", [&](auto) { return kelbo2_vectorGetFloat(nullptr, 1, &fValue); }},
        {"GetFloat, null out", [&](auto h) { return kelbo2_vectorGetFloat(h, 1, nullptr); }},
        {"SetFloat, null vector", [&](auto) { return kelbo2_vectorSetFloat(nullptr, 1, 8.0f); }},
    };
    for (const NullCase& rCase : cases) {
        EXPECT_EQ(rCase.call(vector.get()), KELBO2_STATUS_INVALID_ARGUMENT) << rCase.szName;
    }
    EXPECT_EQ(uLength, kLengthMarker);
    EXPECT_EQ(eType, kTypeMarker);
    EXPECT_EQ(hString, StringMarker());
    EXPECT_EQ(fValue, kFloatMarker);
    // Had the refused SetString with null text cleared the cell before testing its argument, this
    // would no longer read "text".
    EXPECT_EQ(CellText(vector.get(), 0), "text");
    EXPECT_EQ(CellFloat(vector.get(), 1), 3.0f);
}

TEST(VectorArgumentTest, EveryIndexedFunctionRefusesAnIndexAtOrBeyondTheLength) {
    VectorHolder vector = MakeVector(2);
    ASSERT_EQ(kelbo2_vectorSetString(vector.get(), 0, "zero"), KELBO2_STATUS_OK);
    ASSERT_EQ(kelbo2_vectorSetFloat(vector.get(), 1, 1.0f), KELBO2_STATUS_OK);
    kelbo2_vector_struct* h = vector.get();

    // 2 is the first index past the end of a vector of length 2, which a test with > instead of >=
    // would let through; 0xFFFFFFFF is the one where index + 1 wraps to 0.
    for (unsigned int uIndex : {2u, 3u, 0xFFFFFFFFu}) {
        kelbo2_value_type_enum eType = kTypeMarker;
        kelbo2_string_struct* hString = StringMarker();
        float fValue = kFloatMarker;
        EXPECT_EQ(kelbo2_vectorGetType(h, uIndex, &eType), KELBO2_STATUS_INVALID_ARGUMENT) << uIndex;
        EXPECT_EQ(kelbo2_vectorSetNull(h, uIndex), KELBO2_STATUS_INVALID_ARGUMENT) << uIndex;
        EXPECT_EQ(kelbo2_vectorGetString(h, uIndex, &hString), KELBO2_STATUS_INVALID_ARGUMENT) << uIndex;
        EXPECT_EQ(kelbo2_vectorSetString(h, uIndex, "x"), KELBO2_STATUS_INVALID_ARGUMENT) << uIndex;
        EXPECT_EQ(kelbo2_vectorGetFloat(h, uIndex, &fValue), KELBO2_STATUS_INVALID_ARGUMENT) << uIndex;
        EXPECT_EQ(kelbo2_vectorSetFloat(h, uIndex, 5.0f), KELBO2_STATUS_INVALID_ARGUMENT) << uIndex;
        EXPECT_EQ(eType, kTypeMarker);
        EXPECT_EQ(hString, StringMarker());
        EXPECT_EQ(fValue, kFloatMarker);
    }
    // The last cell is in range, and the refused calls changed no cell.
    EXPECT_EQ(CellFloat(h, 1), 1.0f);
    EXPECT_EQ(CellText(h, 0), "zero");
}

// A getter for the wrong type answers ERROR and leaves both the cell and the
// out-variable alone; there is no conversion between types.
TEST(VectorCellTest, AskingForAnotherTypeThanTheCellHoldsIsAnError) {
    VectorHolder vector = MakeVector(3);
    kelbo2_vector_struct* h = vector.get();
    // The text spells the same number as the float in cell 2, so a getter that converted between
    // types would succeed here and be noticed. Cell 0 is left null.
    ASSERT_EQ(kelbo2_vectorSetString(h, 1, "2.5"), KELBO2_STATUS_OK);
    ASSERT_EQ(kelbo2_vectorSetFloat(h, 2, 2.5f), KELBO2_STATUS_OK);

    struct Case {
        unsigned int uIndex;
        kelbo2_status_enum eStringStatus;
        kelbo2_status_enum eFloatStatus;
    };
    const Case cases[] = {
        {0, KELBO2_STATUS_ERROR, KELBO2_STATUS_ERROR},  // null cell
        {1, KELBO2_STATUS_OK, KELBO2_STATUS_ERROR},     // string cell
        {2, KELBO2_STATUS_ERROR, KELBO2_STATUS_OK},     // float cell
    };
    for (const Case& rCase : cases) {
        kelbo2_string_struct* hString = StringMarker();
        // The status decides who owns what: with OK the variable holds a new handle that must be
        // freed, otherwise it still holds the marker, which must never reach a StringHolder.
        const kelbo2_status_enum eString = kelbo2_vectorGetString(h, rCase.uIndex, &hString);
        EXPECT_EQ(eString, rCase.eStringStatus) << rCase.uIndex;
        if (eString == KELBO2_STATUS_OK) {
            StringHolder string(hString);
            EXPECT_EQ(CopyOut(string.get()), "2.5");
        } else {
            EXPECT_EQ(hString, StringMarker()) << rCase.uIndex;
        }
        float fValue = kFloatMarker;
        const kelbo2_status_enum eFloat = kelbo2_vectorGetFloat(h, rCase.uIndex, &fValue);
        EXPECT_EQ(eFloat, rCase.eFloatStatus) << rCase.uIndex;
        // Only cell 2 answers OK and gives 2.5; for cells 0 and 1 the marker must still be there.
        EXPECT_EQ(fValue, eFloat == KELBO2_STATUS_OK ? 2.5f : kFloatMarker) << rCase.uIndex;
    }
    EXPECT_EQ(TypeOf(h, 0), KELBO2_VALUE_NULL);
    EXPECT_EQ(TypeOf(h, 1), KELBO2_VALUE_STRING);
    EXPECT_EQ(TypeOf(h, 2), KELBO2_VALUE_FLOAT);
}

// A cell is replaced whole: after each sequence of setters only the last
// value is visible, and nothing of an earlier one survives.
TEST(VectorCellTest, EachSetterReplacesTheWholeCell) {
    enum class Op { Null, String, Float };
    // The text counts only for Op::String and the number only for Op::Float; the tables put
    // nullptr or 0 in the field a step does not use.
    struct Step {
        Op eOp;
        const char* szText;
        float fValue;
    };
    struct Case {
        const char* szName;
        std::vector<Step> steps;
        kelbo2_value_type_enum eType;
        std::string strText;  // for a string cell
        float fValue;         // for a float cell
    };
    // The steps keep bare pointers from c_str(), so this string must outlive the case table and
    // stay unchanged while the cases run.
    const std::string strLong(100, 'L');
    const std::vector<Case> cases = {
        {"float over string", {{Op::String, "abc", 0}, {Op::Float, nullptr, 1.5f}}, KELBO2_VALUE_FLOAT, "", 1.5f},
        {"string over float", {{Op::Float, nullptr, 1.5f}, {Op::String, "abc", 0}}, KELBO2_VALUE_STRING, "abc", 0},
        {"null over string", {{Op::String, "abc", 0}, {Op::Null, nullptr, 0}}, KELBO2_VALUE_NULL, "", 0},
        {"null over float", {{Op::Float, nullptr, 1.5f}, {Op::Null, nullptr, 0}}, KELBO2_VALUE_NULL, "", 0},
        {"empty text", {{Op::String, "", 0}}, KELBO2_VALUE_STRING, "", 0},
        {"empty over long text", {{Op::String, strLong.c_str(), 0}, {Op::String, "", 0}}, KELBO2_VALUE_STRING, "", 0},
        {"short over long text", {{Op::String, strLong.c_str(), 0}, {Op::String, "ab", 0}}, KELBO2_VALUE_STRING,
         "ab", 0},
        {"the same long text again", {{Op::String, strLong.c_str(), 0}, {Op::String, strLong.c_str(), 0}},
         KELBO2_VALUE_STRING, strLong, 0},
        {"cut at the first zero byte", {{Op::String, "ab\0cd", 0}}, KELBO2_VALUE_STRING, "ab", 0},
        {"float over float", {{Op::Float, nullptr, 1.5f}, {Op::Float, nullptr, -0.25f}}, KELBO2_VALUE_FLOAT, "",
         -0.25f},
        {"string back over null", {{Op::String, "x", 0}, {Op::Null, nullptr, 0}, {Op::String, "yz", 0}},
         KELBO2_VALUE_STRING, "yz", 0},
    };
    for (const Case& rCase : cases) {
        SCOPED_TRACE(rCase.szName);
        // Each case starts with a new vector and works on cell 1 alone, so that cell 0 can show a
        // write that strays into its neighbour.
        VectorHolder vector = MakeVector(2);
        kelbo2_vector_struct* h = vector.get();
        for (const Step& rStep : rCase.steps) {
            switch (rStep.eOp) {
                case Op::Null: ASSERT_EQ(kelbo2_vectorSetNull(h, 1), KELBO2_STATUS_OK); break;
                case Op::String: ASSERT_EQ(kelbo2_vectorSetString(h, 1, rStep.szText), KELBO2_STATUS_OK); break;
                case Op::Float: ASSERT_EQ(kelbo2_vectorSetFloat(h, 1, rStep.fValue), KELBO2_STATUS_OK); break;
            }
        }
        EXPECT_EQ(TypeOf(h, 1), rCase.eType);
        EXPECT_EQ(TypeOf(h, 0), KELBO2_VALUE_NULL) << "a neighbouring cell changed";
        kelbo2_string_struct* hString = StringMarker();
        float fValue = kFloatMarker;
        // Both getters are asked whatever the cell should hold. After "abc" and then 1.5, the
        // string getter must answer ERROR, or the old text has survived.
        const kelbo2_status_enum eString = kelbo2_vectorGetString(h, 1, &hString);
        const kelbo2_status_enum eFloat = kelbo2_vectorGetFloat(h, 1, &fValue);
        // After a refused call the variable still holds the marker, so the holder gets nullptr
        // instead and has nothing to free.
        StringHolder string(eString == KELBO2_STATUS_OK ? hString : nullptr);
        EXPECT_EQ(eString, rCase.eType == KELBO2_VALUE_STRING ? KELBO2_STATUS_OK : KELBO2_STATUS_ERROR);
        EXPECT_EQ(eFloat, rCase.eType == KELBO2_VALUE_FLOAT ? KELBO2_STATUS_OK : KELBO2_STATUS_ERROR);
        if (string) {
            EXPECT_EQ(CopyOut(string.get()), rCase.strText);
        }
        if (eFloat == KELBO2_STATUS_OK) {
            EXPECT_EQ(fValue, rCase.fValue);
        }
    }
}

std::uint32_t BitsOf(float f) {
    std::uint32_t u = 0;
    std::memcpy(&u, &f, sizeof u);
    return u;
}

TEST(VectorCellTest, FloatsComeBackBitForBitWithoutARangeTest) {
    // All exponent bits are set and the mantissa, 0x412345, is not zero, which makes this a NaN.
    // The low bits would be lost if the library replaced it with a standard NaN.
    const std::uint32_t uNanWithPayload = 0x7FC12345u;
    float fNanWithPayload = 0.0f;
    std::memcpy(&fNanWithPayload, &uNanWithPayload, sizeof fNanWithPayload);
    const float values[] = {
        fNanWithPayload,
        std::numeric_limits<float>::infinity(),
        -std::numeric_limits<float>::infinity(),
        -0.0f,
        std::numeric_limits<float>::denorm_min(),
        std::numeric_limits<float>::max(),
        std::numeric_limits<float>::lowest(),
    };
    // One cell takes all the values in turn, so each must also fully replace the one before it.
    VectorHolder vector = MakeVector(1);
    for (float fIn : values) {
        ASSERT_EQ(kelbo2_vectorSetFloat(vector.get(), 0, fIn), KELBO2_STATUS_OK);
        EXPECT_EQ(BitsOf(CellFloat(vector.get(), 0)), BitsOf(fIn)) << std::hex << BitsOf(fIn);
    }
}

// Cells made inside the library may hold zero bytes (the batch texts do);
// the string handle must carry them, and it must outlive the vector.
TEST(VectorCellTest, StringHandleKeepsEveryByteAndOutlivesTheVector) {
    // The literal is split because an octal escape takes up to three digits: \0 followed directly
    // by 17 would become the single byte \017. The pieces join to 7 + 1 + 10 + 1 + 2 = 21 bytes,
    // and the s suffix keeps them all.
    const std::string strText = "Batch 7\0" "1700000000\0" "-1"s;
    // The cell is filled through Vector itself, since kelbo2_vectorSetString would cut the text at
    // its first zero byte and store "Batch 7".
    auto pVector = std::make_unique<Vector>(1);
    pVector->SetString(0, strText);
    VectorHolder vector(ToHandle(pVector.release()));

    kelbo2_string_struct* hFirst = nullptr;
    kelbo2_string_struct* hSecond = nullptr;
    ASSERT_EQ(kelbo2_vectorGetString(vector.get(), 0, &hFirst), KELBO2_STATUS_OK);
    ASSERT_EQ(kelbo2_vectorGetString(vector.get(), 0, &hSecond), KELBO2_STATUS_OK);
    StringHolder first(hFirst);
    StringHolder second(hSecond);
    EXPECT_NE(hFirst, hSecond) << "each call must make a new handle";

    // Frees the vector before either string is read, so a handle that merely pointed into the cell
    // would now refer to freed memory.
    vector.reset();
    unsigned int uLength = 0;
    EXPECT_EQ(kelbo2_stringCopy(first.get(), nullptr, &uLength), KELBO2_STATUS_BUFFER_TOO_SMALL);
    EXPECT_EQ(uLength, strText.size());
    EXPECT_EQ(CopyOut(first.get()), strText);
    EXPECT_EQ(CopyOut(second.get()), strText);
}

}  // namespace
}  // namespace kelbo::test
