"""The base both linear models stand on, with its parts; the map of the folder is in vx_encoder.core."""
