#pragma once
// A transparent hash, so that maps keyed by std::string are searched with a
// std::string_view without making a string: a text's names are never copied
// to be looked up. This is the heterogeneous lookup of C++20's unordered
// containers (proposals P0919R3 and P1690R1): a hash and an equality that
// both declare is_transparent.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace kelvo {

struct StringHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
};

template <typename Value>
using NameMap = std::unordered_map<std::string, Value, StringHash, std::equal_to<>>;
using NameSet = std::unordered_set<std::string, StringHash, std::equal_to<>>;

}  // namespace kelvo
