"""The most cells a model numbers: the pseudo-Boolean model's literals and the
linear solver's column count are both 32-bit signed integers."""

LARGEST_CELL_NUMBER = 2 ** 31 - 1
