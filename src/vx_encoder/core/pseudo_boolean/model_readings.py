"""The engine's readings of a model's constraints taken into their queues: a
reader given the model's variables, and a reading numbered natively or,
where the engine keeps its literal texts, by the host's evaluation of them
as one list comprehension, with identical results."""

import typing as tp
from operator import index as as_integer

import halvex.kelvo_engine as ke
from vx_encoder import _vx_native as native
from vx_encoder.core.pseudo_boolean.constraint_arguments import Foralls, refuse_index_without_values


def queue_reading(queue: native.ConstraintQueue, reading: ke.ReadConstraint, foralls: Foralls,
                  first_auxiliary: int, num_formula: int,
                  variables: tp.Mapping[str, tp.Any]) -> tp.Tuple[int, int, bool]:
    """The reading numbered into the queue, natively or, where the host
    evaluates its literal texts, by the host: its clauses, the end of its
    blocks, and whether the flushed clauses fill a batch. Changes nothing on a refusal.

    Raises:
        IndexError: Index values lie outside a variable's dimensions, in the variable's own words.
        FormulaError: The template names an index without values.
        ValueError: A literal cannot be numbered.
    """
    try:
        queued = queue.add(reading, foralls.values, first_auxiliary, num_formula)
    except native.CellOutOfRange as error:
        raise out_of_range_error(variables, num_formula, *error.args) from None
    if queued is not None:
        return queued
    block = (first_auxiliary, reading.pbct_count, reading.bxpr_count)
    instances = evaluated_instances(reading, foralls, block, num_formula, variables)
    return queue.add_evaluated(instances, *block, reading.weights, num_formula)


def evaluated_instances(reading: ke.ReadConstraint, foralls: Foralls, block: tp.Tuple[int, int, int],
                        num_formula: int, variables: tp.Mapping[str, tp.Any]) -> list:
    """The reading's instances as the host evaluates its literal texts, with
    copies of the model's variables: each a list of clauses of variable
    numbers and auxiliary names. block: (first number, pseudo-Boolean
    auxiliaries, Tseytin auxiliaries) of the instances.

    Raises:
        IndexError: Index values lie outside a variable's dimensions, in the variable's own words.
        FormulaError: The template names an index without values.
        ValueError: An auxiliary literal lies outside its instance's block.
    """
    names = foralls.names
    clauses = reading.clause_texts(names)
    # A refused auxiliary is refused however many instances there are.
    native.check_auxiliary_literals(clauses, *block)
    state = {name: variable.copy() if hasattr(variable, "copy") else variable for name, variable in variables.items()}
    return _evaluate_on_host(state, num_formula, clauses, reading.checked_texts(names), foralls)


def add_model_variables(reader: ke.ConstraintReader, variables: tp.Iterable[tp.Tuple[str, tp.Any]]) -> None:
    """Hands the reader each model-side variable of the (name, variable)
    pairs, its sizes and first number, in order; other entries are left to the host."""
    for name, variable in variables:
        try:
            first = int(as_integer(variable.st_shift))
            sizes = [int(as_integer(size)) for size in variable.indexes.values()]
        except (AttributeError, TypeError):
            continue
        reader.add_variable(name, sizes, first)


def _evaluate_on_host(state: tp.Mapping[str, tp.Any], num_formula: int, template: tp.List[tp.List[str]],
                      checked: tp.List[str], foralls: Foralls) -> list:
    """All instances as one comprehension, the first index outermost, each the
    template's clauses evaluated; the checked literals are evaluated too, and
    dropped. The values are bound as names, never written as text."""
    namespace = dict(state)
    if foralls.instance_count() == 0:
        _check_cells_named_by_no_index(num_formula, template + [checked], foralls.names, namespace)
        return []
    fors = []
    for position, (name, sequence) in enumerate(zip(foralls.names, foralls.values)):
        # Variable names hold letters only, so these names cannot collide.
        value_name = f"_vx_values_{position}"
        namespace[value_name] = sequence
        fors.append(f"for {name} in {value_name}")
    clauses = ",".join("[" + ",".join(clause) + "]" for clause in template)
    if checked:
        instances = _evaluated(num_formula, "[([" + clauses + "], [" + ",".join(checked) + "]) " + " ".join(fors) + "]",
                               namespace)
        return [instance for instance, _ in instances]
    return _evaluated(num_formula, "[[" + clauses + "] " + " ".join(fors) + "]", namespace)


def _check_cells_named_by_no_index(num_formula: int, template: tp.List[tp.List[str]],
                                   index_names: tp.List[str], namespace: tp.Dict[str, tp.Any]) -> None:
    """Without instances, a literal that names none of the indexes is still
    one cell, and one outside its variable is the caller's mistake whatever
    the index values: it is numbered, and refused as in an instance."""
    for clause in template:
        for literal in clause:
            code = compile(literal, "<literal>", "eval")
            if not any(name in index_names for name in code.co_names):
                _evaluated(num_formula, code, namespace)


def _evaluated(num_formula: int, source: tp.Any, namespace: tp.Dict[str, tp.Any]) -> tp.Any:
    """The host's value of a template's text, its refusals naming the constraint."""
    try:
        return eval(source, namespace)
    except IndexError as error:
        raise IndexError(f"{error} in constraint {num_formula}") from error
    except NameError as error:
        # In a model, whose namespace held the name: an index the foralls give no values.
        refuse_index_without_values(error.name)


def out_of_range_error(variables: tp.Mapping[str, tp.Any], num_formula: int, variable_name: str,
                       values: tp.Tuple[int, ...]) -> IndexError:
    """The variable's own refusal of the values, naming the constraint."""
    try:
        variables[variable_name](*values)
    except IndexError as error:
        return IndexError(f"{error} in constraint {num_formula}")
    return IndexError(f"Index values ({','.join(map(str, values))}) are out of range for variable "
                      f"{variable_name} in constraint {num_formula}")
