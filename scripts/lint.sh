#!/usr/bin/env bash
# Checks the tree's shell scripts with shellcheck and its C++ with clang-format (the repo's
# .clang-format), and fails when either finds anything. Shell scripts are found by their extension
# or their first line; files that git ignores (the build directories) are left out.
# Usage: scripts/lint.sh [FILE...]   (no FILE: the whole tree)
set -euo pipefail
cd "$(dirname "$0")/.."
for tool in shellcheck clang-format; do
    command -v "$tool" >/dev/null || { echo "lint: $tool is missing (scripts/deps.sh test)" >&2; exit 2; }
done

files=()
if [ $# -gt 0 ]; then
    files=("$@")
elif git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    # Tracked files and new ones not yet added, whatever .gitignore leaves out.
    while IFS= read -r -d '' f; do
        [ -f "$f" ] && files+=("$f")
    done < <(git ls-files -z --cached --others --exclude-standard)
else
    while IFS= read -r -d '' f; do
        files+=("${f#./}")
    done < <(find . \( -name .git -o -name 'build*' -o -name out -o -name Testing \) -prune \
        -o -type f -print0)
fi

shell=() cxx=()
for f in "${files[@]}"; do
    case $f in
    *.sh) shell+=("$f") ;;
    *.cpp | *.h) cxx+=("$f") ;;
    *.*) ;;
    *) # No extension: a script when its first line names a shell.
        IFS= read -r first <"$f" 2>/dev/null || true
        [[ $first =~ ^#!.*[/\ ](ba|da|k)?sh([[:space:]]|$) ]] && shell+=("$f") ;;
    esac
done

jobs=$(nproc)
[ "$jobs" -gt 6 ] && jobs=6
status=0
# Warnings and errors, and the note on an unquoted expansion (SC2086); shellcheck's other notes
# and its style hints are advice, left to the author.
if [ ${#shell[@]} -gt 0 ]; then
    found=$(printf '%s\0' "${shell[@]}" | xargs -0 -n 4 -P "$jobs" shellcheck -S info -f gcc |
        grep -E ': (warning|error):|\[SC2086\]$' || true)
    [ -z "$found" ] || { echo "$found"; status=1; }
fi
if [ ${#cxx[@]} -gt 0 ]; then
    printf '%s\0' "${cxx[@]}" | xargs -0 -n 16 -P "$jobs" clang-format --dry-run --Werror ||
        status=1
fi
if [ $status -eq 0 ]; then
    echo "lint: ${#shell[@]} shell scripts and ${#cxx[@]} C++ files are clean"
else
    echo "lint: the findings above need mending (clang-format -i FILE reformats a C++ file)" >&2
fi
exit $status
