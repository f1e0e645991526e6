# The tests' shared data for the CI stages, sourced by them (from the
# repository's top folder): the build's settings and the one drop-file
# builder of the shell.

# build_setting FOLDER NAME: the value of NAME (PARLIX_REAL_PASSWORD,
# PARLIX_FAKE_PASSWORD, PARLIX_EDITOR_KEYWORD, PARLIX_VERSION) in the build
# in FOLDER, as CMake wrote it into generated/build_settings.env.
build_setting() {
    local file=$1/generated/build_settings.env
    [ -r "$file" ] || {
        echo "$file is missing: configure the build first" >&2
        return 1
    }
    sed -n "s/^$2=//p" "$file"
}

# chain_txt SAMPLE FOLDER [LEVEL]: the CHAIN.TXT SAMPLE (by default the
# golden one of the tests) with its log and data lines (17 and 18) pointing
# at FOLDER, and the caller's level (line 11) LEVEL when given; lines end in
# CR LF, as a host writes them.
chain_txt() {
    awk -v dir="$2/" -v level="${3-}" 'BEGIN { ORS = "\r\n" }
        { sub(/\r$/, "") }
        NR == 17 || NR == 18 { print dir; next }
        NR == 11 && level != "" { print level; next }
        { print }' "${1:-tests/data/dropfiles/CHAIN.TXT}"
}
