"""Tests of the two linear models: the array model's in array_model/, the text
model's in text_model/, and here those that hold both to one behaviour, with
the helpers every linear test shares (linear_interfaces, watched_solvers),
importable from the subfolders because this folder is on the path."""
