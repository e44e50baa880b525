# Sourced by run.sh, test.sh and bench.sh: compiler-cache entries are keyed on paths relative to
# the clone's root, so a clone in another folder (CI's) reuses what this one compiled.
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
