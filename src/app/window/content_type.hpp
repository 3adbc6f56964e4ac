#pragma once
// The Content-Type that every answer of the page's scheme carries.

#include <string_view>

namespace sondrel {

// By the path's extension; anything unknown is served as bytes.
std::string_view content_type_of(std::string_view path);

}  // namespace sondrel
