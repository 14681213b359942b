"""What both kinds of model use; the map of the folder is in vx_encoder.core."""
