#!/usr/bin/env bash
# Runs shellcheck on every shell script of the source tree, following what each sources: the
# .sh files and those whose first line names a shell. Any finding fails.
# usage: check-shell-scripts.sh SOURCE_DIR
set -euo pipefail
source_dir=$1
cd "$source_dir"
# The project's files: git's list where there is one (with files not yet added), else all but
# build folders.
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    mapfile -t files < <(git ls-files --cached --others --exclude-standard)
else
    mapfile -t files < <(find . -path ./.git -prune -o -name 'build*' -prune -o -type f -print |
        sed 's|^\./||')
fi
scripts=()
for file in "${files[@]}"; do
    [ -f "$file" ] || continue
    case $file in
    *.sh) scripts+=("$file") ;;
    *) head -n 1 "$file" | grep -qE '^#!.*(/|env )(ba|da)?sh( |$)' && scripts+=("$file") ;;
    esac
done
if [ ${#scripts[@]} -eq 0 ]; then
    echo "FAIL: no shell script found in $source_dir" >&2
    exit 1
fi
shellcheck --external-sources "${scripts[@]}"
echo "shellcheck: ${#scripts[@]} scripts clean: ${scripts[*]}"
