"""Queued clauses written into a storage: the batches of several queues in one
go, all or none."""

import typing as tp

import halvex.kelvo_engine as ke
from vx_encoder import _vx_native as native


def write_batches(storage: ke.wcnf_storage, queues: tp.Sequence[native.ConstraintQueue], with_pending: bool) -> None:
    """Writes each queue's flushed clauses, with_pending its pending ones too,
    into the storage in one call per queue, in order, and forgets them; a
    failed write leaves the storage and every queue as they were."""
    hard_before = storage.get_hard_clause_count()
    soft_before = storage.get_soft_clause_count()
    try:
        for queue in queues:
            queue.write_batch(storage, with_pending)
    except BaseException:
        storage.remove_hard_clauses(hard_before, storage.get_hard_clause_count() - hard_before)
        storage.remove_soft_clauses(soft_before, storage.get_soft_clause_count() - soft_before)
        raise
    for queue in queues:
        queue.forget_batch(with_pending)
