# Shared by the build scripts: the build folder and a compiler cache kept
# outside the clone, shared between clones at any path; big enough for both
# the GCC build and the clang fuzz build, so neither evicts the other.
BUILD_DIR=${BUILD_DIR:-build}
export CCACHE_DIR=${CCACHE_DIR:-$HOME/.cache/lyrport-ccache}
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$PWD}
export CCACHE_MAXSIZE=${CCACHE_MAXSIZE:-12G}
# Objects with debug information are shared between clones at other paths too
# (ccache would key them by the build folder); their debug information then
# names the folder of the clone that built them first.
export CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-1}
