#pragma once
// A cell call whose index values lie outside its variable's sizes: the one
// refusal of every reader and numbering of the engine and the kernels. The
// model text's reader words it itself; the kernels give the variable and
// its values, for the host to word as the variable does.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace kelvo {

class CellOutOfRange : public std::out_of_range {
public:
    using std::out_of_range::out_of_range;

    CellOutOfRange(std::string variable, std::vector<std::int64_t> values)
        : std::out_of_range("index values out of the dimensions of variable " + variable),
          variable(std::move(variable)), values(std::move(values)) {}

    std::string variable;               // empty where the message words it
    std::vector<std::int64_t> values;
};

}  // namespace kelvo
