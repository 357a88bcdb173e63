/*
 * Copies the cells of a plug-in vector into plain text values and turns these into table fields.
 * ReadCells asks for the length once and reads cell by cell; a failing call throws StatusError, so
 * callers never see a partial list.
 */
#include "tools/kelbo2/CellText.h"

#include <charconv>

#include "tools/kelbo2/Handles.h"

namespace kelbo2cli {

namespace {

// The type decides which getter is called. Any other type, null included, keeps an empty text, and
// ValueField then gives an empty field.
CellValue ReadCell(const Api& api, kelbo2_vector_struct* hVector, unsigned int uIndex) {
    CellValue cell;
    Check(api.vectorGetType(hVector, uIndex, &cell.type), "kelbo2_vectorGetType");
    if (cell.type == KELBO2_VALUE_FLOAT) {
        float value = 0;
        Check(api.vectorGetFloat(hVector, uIndex, &value), "kelbo2_vectorGetFloat");
        cell.text = FormatFloat(value);
    } else if (cell.type == KELBO2_VALUE_STRING) {
        OwnedString text(api);
        Check(api.vectorGetString(hVector, uIndex, text.Out()), "kelbo2_vectorGetString");
        cell.text = CopyString(api, text.Get());
    }
    return cell;
}

}  // namespace

std::string TypeName(kelbo2_value_type_enum type) {
    switch (type) {
    case KELBO2_VALUE_NULL: return "null";
    case KELBO2_VALUE_STRING: return "string";
    case KELBO2_VALUE_FLOAT: return "float";
    }
    // Reached for a value outside the enum, which a plug-in may return.
    return "type " + std::to_string(static_cast<int>(type));
}

std::string FormatFloat(float value) {
    char buffer[32];
    // The float overload matters: 0.1f gives "0.1", while widened to double it would give
    // "0.10000000149011612". The shortest form always fits into 32 characters.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

Field ValueField(const CellValue& cell) {
    if (cell.type == KELBO2_VALUE_FLOAT) return Field::Number(cell.text);
    if (cell.type == KELBO2_VALUE_STRING) return Field(cell.text);
    return Field();
}

std::vector<CellValue> ReadCells(const Api& api, kelbo2_vector_struct* hVector) {
    unsigned int uLength = 0;
    Check(api.vectorGetLength(hVector, &uLength), "kelbo2_vectorGetLength");
    std::vector<CellValue> cells;
    cells.reserve(uLength);
    for (unsigned int i = 0; i < uLength; ++i) cells.push_back(ReadCell(api, hVector, i));
    return cells;
}

}  // namespace kelbo2cli
