"""What lies beneath the pseudo-Boolean model: the host's terms and comparisons, and the
clause assembly into the engine's storage."""
