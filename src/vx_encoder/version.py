"""The package's version."""

vx_version = "0.2.5.2048"
