// Handles are the plain addresses of the library's objects; these turn one
// into the other.  No handle is tested beyond the null test its caller makes.
#pragma once

#include <string>

#include "interface/kelbo2.h"

namespace kelbo {

class Connection;
class Node;
class Tag;
class Vector;

inline Connection* GetConnection(kelbo2_connection_struct* h) noexcept { return reinterpret_cast<Connection*>(h); }
inline Node* GetNode(kelbo2_node_struct* h) noexcept { return reinterpret_cast<Node*>(h); }
inline Tag* GetTag(kelbo2_tag_struct* h) noexcept { return reinterpret_cast<Tag*>(h); }
inline Vector* GetVector(kelbo2_vector_struct* h) noexcept { return reinterpret_cast<Vector*>(h); }
inline std::string* GetString(kelbo2_string_struct* h) noexcept { return reinterpret_cast<std::string*>(h); }

inline kelbo2_connection_struct* ToHandle(Connection* p) noexcept {
    return reinterpret_cast<kelbo2_connection_struct*>(p);
}
inline kelbo2_node_struct* ToHandle(Node* p) noexcept { return reinterpret_cast<kelbo2_node_struct*>(p); }
inline kelbo2_tag_struct* ToHandle(Tag* p) noexcept { return reinterpret_cast<kelbo2_tag_struct*>(p); }
inline kelbo2_vector_struct* ToHandle(Vector* p) noexcept { return reinterpret_cast<kelbo2_vector_struct*>(p); }
inline kelbo2_string_struct* ToHandle(std::string* p) noexcept { return reinterpret_cast<kelbo2_string_struct*>(p); }

}  // namespace kelbo
