// The cells of a vector handle as text.
#pragma once

#include <string>
#include <vector>

#include "tools/kelbo2/Api.h"
#include "tools/kelbo2/Table.h"

namespace kelbo2cli {

struct CellValue {
    kelbo2_value_type_enum type = KELBO2_VALUE_NULL;
    std::string text;  // empty for a null cell; a string cell's bytes; a float in shortest form
};

// "null", "string" or "float".
std::string TypeName(kelbo2_value_type_enum type);

// The shortest decimal text that reads back as the same float ("0.1", "1e+20",
// "nan", "-inf").
std::string FormatFloat(float value);

// The cell as a table field: a float as a number, a string as text, null as null.
Field ValueField(const CellValue& cell);

// Every cell of the vector, in order.
std::vector<CellValue> ReadCells(const Api& api, kelbo2_vector_struct* hVector);

}  // namespace kelbo2cli
