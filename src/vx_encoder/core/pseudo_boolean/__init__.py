"""What the pseudo-Boolean modules of vx_encoder.core stand on; the map of the folder is in
vx_encoder.core."""
