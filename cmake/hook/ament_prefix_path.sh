# Puts the package's prefix on AMENT_PREFIX_PATH; colcon's package.sh defines the
# function and COLCON_CURRENT_PREFIX.
_colcon_prepend_unique_value AMENT_PREFIX_PATH "$COLCON_CURRENT_PREFIX"
