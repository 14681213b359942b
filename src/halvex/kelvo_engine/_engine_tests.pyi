"""
The engine's parts as they are, for its tests: the exact integer, the shape scan, affine bounds, the cardinality encodings, the encoder with a weighted encoding forced, the decision diagram encoding, the binary merge encoding, the generalised totalizer planned and written
"""
from __future__ import annotations
import collections.abc
import typing
__all__: list[str] = ['ExactInteger', 'ShapeScanner', 'TextShape', 'binary_merge', 'bounds_of', 'decision_diagram', 'encode_pb', 'generalized_totalizer', 'merge_network', 'merge_network_direct', 'merge_network_odd_even', 'totalizer']
class ExactInteger:
    """
    An integer of any size up to ExactInteger.largest_bits bits.
    """
    __hash__: typing.ClassVar[None] = None  # type: ignore[assignment]
    largest_bits: typing.ClassVar[int] = 65536
    @staticmethod
    def from_decimal(digits: str) -> ExactInteger:
        """
        The value of decimal digits without sign.
        """
    def __add__(self, arg0: ExactInteger) -> ExactInteger:
        ...
    def __and__(self, arg0: ExactInteger) -> ExactInteger:
        ...
    def __eq__(self, arg0: ExactInteger) -> bool:  # type: ignore[override]
        ...
    def __init__(self, value: typing.SupportsInt | typing.SupportsIndex) -> None:
        ...
    def __invert__(self) -> ExactInteger:
        ...
    def __mul__(self, arg0: ExactInteger) -> ExactInteger:
        ...
    def __neg__(self) -> ExactInteger:
        ...
    def __or__(self, arg0: ExactInteger) -> ExactInteger:
        ...
    def __str__(self) -> str:
        ...
    def __sub__(self, arg0: ExactInteger) -> ExactInteger:
        ...
    def __xor__(self, arg0: ExactInteger) -> ExactInteger:
        ...
    def power(self, exponent: typing.SupportsInt | typing.SupportsIndex) -> ExactInteger:
        ...
    def to_int64(self) -> int | None:
        """
        The value when it fits in 64 bits, else None.
        """
    @property
    def is_negative(self) -> bool:
        ...
class TextShape:
    """
    A text's shape: its key, its cells and its parameters.
    """
    @property
    def cells(self) -> list[int]:
        ...
    @property
    def key(self) -> str:
        ...
    @property
    def parameterized(self) -> str:
        ...
    @property
    def parameters(self) -> list[int]:
        ...
class ShapeScanner:
    """
    Scans texts for their shapes under its variables.
    """
    def __init__(self) -> None:
        ...
    def add_variable(self, name: str, first: typing.SupportsInt | typing.SupportsIndex, sizes: collections.abc.Sequence[typing.SupportsInt | typing.SupportsIndex]) -> None:
        """
        Adds a variable whose cells are numbered row-major from first.
        """
    def scan(self, text: str, index_names: collections.abc.Sequence[str]) -> TextShape | None:
        """
        The text's shape, or None when the text is read every time.
        """
def binary_merge(terms: collections.abc.Sequence[tuple[typing.SupportsInt | typing.SupportsIndex, typing.SupportsInt | typing.SupportsIndex]], upper: typing.SupportsInt | typing.SupportsIndex, lower: typing.SupportsInt | typing.SupportsIndex | None, next_variable: typing.SupportsInt | typing.SupportsIndex, merges: str = 'mostly_direct') -> tuple[list[list[int]], int]:
    """
    (clauses, clause count computed beforehand) of the binary merge encoding of lower <= sum <= upper over (literal, weight) terms of distinct variables; lower None: no lower bound; merges: direct where that stays near the cheapest form (mostly_direct, the encoder's), each in its cheaper form (cheapest), or every one direct or, where it splits, odd_even.
    """
def bounds_of(form: collections.abc.Sequence[typing.SupportsInt | typing.SupportsIndex], index_bounds: collections.abc.Sequence[tuple[typing.SupportsInt | typing.SupportsIndex, typing.SupportsInt | typing.SupportsIndex]]) -> tuple[int, int] | None:
    """
    (low, high) of form[0] + sum of form[n + 1] * index n over the indexes' (low, high), or None past 64 bits.
    """
def decision_diagram(terms: collections.abc.Sequence[tuple[typing.SupportsInt | typing.SupportsIndex, typing.SupportsInt | typing.SupportsIndex]], upper: typing.SupportsInt | typing.SupportsIndex, lower: typing.SupportsInt | typing.SupportsIndex | None, next_variable: typing.SupportsInt | typing.SupportsIndex, clause_budget: typing.SupportsInt | typing.SupportsIndex = 9223372036854775807, listed: bool = True) -> tuple[list[list[int]], int] | None:
    """
    (clauses, clause count computed beforehand) of lower <= sum <= upper through its decision diagram, over (literal, weight) terms of distinct variables with weights in 1..upper, lower None or in 1..upper, auxiliaries from next_variable on; None when it needs more than clause_budget clauses. listed False: the clauses are written but not listed (for benches).
    """
def encode_pb(terms: collections.abc.Sequence[tuple[typing.SupportsInt | typing.SupportsIndex, typing.SupportsInt | typing.SupportsIndex]], at_most: typing.SupportsInt | typing.SupportsIndex | None, at_least: typing.SupportsInt | typing.SupportsIndex | None, next_variable: typing.SupportsInt | typing.SupportsIndex, encoding: str | None = None, cardinality_encodings: bool = True, max_clauses: typing.SupportsInt | typing.SupportsIndex = 9223372036854775807) -> tuple[list[list[int]], int]:
    """
    (clauses, next free variable) of lower <= sum <= upper over the (literal, coefficient) terms, auxiliaries from next_variable on; encoding None: the encoder's choice, else the weighted encoding named (adder, decision_diagram, generalized_totalizer, binary_merge); cardinality_encodings False sends equal weights to the weighted encodings too.
    """
def generalized_totalizer(terms: collections.abc.Sequence[tuple[typing.SupportsInt | typing.SupportsIndex, typing.SupportsInt | typing.SupportsIndex]], upper: typing.SupportsInt | typing.SupportsIndex, lower: typing.SupportsInt | typing.SupportsIndex | None, next_variable: typing.SupportsInt | typing.SupportsIndex, clause_budget: typing.SupportsInt | typing.SupportsIndex = 9223372036854775807) -> tuple[int, int, list[list[int]] | None, int]:
    """
    (planned clauses, planned auxiliaries, clauses or None past the budget, next free variable) of lower <= sum <= upper over (literal, weight) terms, weights 1..upper, lower None or above 0.
    """
def merge_network(n: typing.SupportsInt | typing.SupportsIndex, at_most: typing.SupportsInt | typing.SupportsIndex | None, at_least: typing.SupportsInt | typing.SupportsIndex) -> tuple[list[list[int]], int]:
    """
    (clauses, clause count computed beforehand) of the merge network over inputs 1..n, each merge in its cheaper form; at_most None: no upper bound, at_least 0: no lower bound.
    """
def merge_network_direct(n: typing.SupportsInt | typing.SupportsIndex, at_most: typing.SupportsInt | typing.SupportsIndex | None, at_least: typing.SupportsInt | typing.SupportsIndex) -> tuple[list[list[int]], int]:
    """
    merge_network with every merge written directly.
    """
def merge_network_odd_even(n: typing.SupportsInt | typing.SupportsIndex, at_most: typing.SupportsInt | typing.SupportsIndex | None, at_least: typing.SupportsInt | typing.SupportsIndex) -> tuple[list[list[int]], int]:
    """
    merge_network with every merge that splits written as an odd-even merge.
    """
def totalizer(n: typing.SupportsInt | typing.SupportsIndex, at_most: typing.SupportsInt | typing.SupportsIndex | None, at_least: typing.SupportsInt | typing.SupportsIndex) -> tuple[list[list[int]], int]:
    """
    (clauses, clause count computed beforehand) of the totalizer over inputs 1..n; at_most None: no upper bound, at_least 0: no lower bound.
    """
