"""What lies beneath the models: the pseudo-Boolean model's terms, comparisons
and clause assembly, the base both linear models stand on, and what every model
shares. The initialiser defines nothing of its own.

Modules whose paths the package's interface fixes, in the order the package
loads them:
  vx_logger            the six log functions, each handing its message to the
                       engine's logger; the package's frame, below every folder
  formula_container    a pseudo-Boolean model's clauses collected into one
                       engine storage, and its variable mapping
  dumper               the interface's frame of instantiation: a record per
                       constraint, instantiated into the record's storage
  pboperations         the weighted-literal terms of the host's evaluation
  formulapb            one pseudo-Boolean comparison, encoded into a Boolean
                       formula or into weighted literals
  manager              the numbering of one constraint's variables on the
                       host's road
  variable             the variables the host's evaluation names

Folders, top down: a module imports from its own folder and the floors below,
never up, and neither model's folder from the other's.
  pseudo_boolean/      what the pseudo-Boolean modules above stand on: a
                       constraint's foralls and weights (constraint_arguments),
                       the engine's readings taken into the queues
                       (model_readings), the queues' writes into a storage
                       (clause_queues), the parts of the variable mapping
                       (mapping_parts), the registry's map kept in the engine
                       (engine_backed_map), and what the package assumes of
                       its engine (engine_assumptions)
  linear_base/         the base both linear models stand on
                       (linear_model_base), with a variable's checks
                       (variable_checks), its results (variable_results), its
                       cells' names in model files (column_names) and the model
                       files (model_file)
  utilities/           what both kinds of model use: the one way to refuse
                       (refusal), yes-or-no arguments (boolean_flags), names in
                       normal form (normal_form_names), lists of index names
                       (index_name_lists), a range's text in a for clause
                       (range_text), the evaluator of text too deep for the
                       host's compiler (expression_evaluator), and the most
                       cells a model numbers (largest_cell_number)
"""
