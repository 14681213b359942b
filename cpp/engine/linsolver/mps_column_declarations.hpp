#pragma once
// HiGHS's MPS writer gets two things wrong in its COLUMNS section. It skips
// its marker test for a column without entries (in no row, no cost): such a
// column lands inside or outside the integer markers by where it stands, and
// every reader takes it for the other kind. And it leaves out a column whose
// only entries lie in the quadratic part of the objective, which a reader
// then meets first in a later section, if at all. The COLUMNS section is
// rewritten here: every column declared in column order, with markers set by
// each column's own kind.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace kelvo {

// The MPS text with its COLUMNS section declaring the columns named, in
// their order: a column the section leaves out is declared with cost 0 on the
// objective row, and column k lies inside INTORG/INTEND markers exactly when
// integer[k] is nonzero. Throws std::invalid_argument when names and integer
// differ in length, or the section names a column that is not the next of
// names still to come.
std::string with_every_column_declared(std::string_view mps, std::span<const std::string> names,
                                       std::span<const std::uint8_t> integer);

}  // namespace kelvo
