# Sourced by the random campaign drivers: checks JOBS (1 to 4), COUNT and
# FIRST_SEED, and the built campaign executable, then sets jobs, per (cases
# per job) and out (a scratch folder removed on exit).
#   campaign_jobs COUNT FIRST_SEED EXE TARGET
campaign_jobs() {
    jobs=${JOBS:-4}
    (( jobs >= 1 && jobs <= 4 )) || { echo "JOBS must be 1 to 4" >&2; exit 2; }
    [[ $1 =~ ^[0-9]+$ && $2 =~ ^[0-9]+$ ]] || { echo "COUNT and FIRST_SEED are numbers" >&2; exit 2; }
    [[ -x $3 ]] || { echo "build $4 first: cmake --build $build --target $4" >&2; exit 2; }
    out=$(mktemp -d)
    trap 'rm -rf "$out"' EXIT
    per=$(( ($1 + jobs - 1) / jobs ))
}
