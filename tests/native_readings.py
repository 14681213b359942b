"""The engine's readings of a model's texts, recorded as they pass."""

import halvex.kelvo_engine as ke


def recorded_readings(monkeypatch, method: str, kept=lambda result: True) -> list:
    """What ConstraintReader.<method> (read, for hard constraints and the
    target, or read_soft) gives in the models made from now on, that `kept`
    accepts, in order, each handed on unchanged: the reading, or the text of
    why the engine left the constraint to the host."""
    readings = []
    read = getattr(ke.ConstraintReader, method)

    def recording(self, *arguments):
        reading = read(self, *arguments)
        result = self.declined if reading is None else reading
        if kept(result):
            readings.append(result)
        return reading
    monkeypatch.setattr(ke, "ConstraintReader", type("RecordingReader", (ke.ConstraintReader,), {method: recording}))
    return readings
