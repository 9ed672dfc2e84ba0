#!/usr/bin/env bash
# Installs the build into a temporary per-user prefix and checks the installed
# tree (checktree.sh).
#   installruns.sh <cmake> <build folder> <program folder in the prefix> <source resources>
set -euo pipefail
cmake=$1 build=$2 folder=$3 resources=$4
work=$(mktemp -d "${TMPDIR:-/tmp}/arvena-install.XXXXXX")
trap 'rm -rf "$work"' EXIT
"$cmake" --install "$build" --prefix "$work/prefix" >/dev/null
bash "$(dirname "${BASH_SOURCE[0]}")/checktree.sh" "$work/prefix/$folder" "$resources" "$work"
