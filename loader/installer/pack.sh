#!/usr/bin/env bash
# Packs the installed program folder behind the installer's script: one file
# the launcher's update downloads, checks against the publisher's signature and
# runs with /silent.
#   pack.sh <cmake> <build folder> <program folder in the prefix> <version> <output file>
set -euo pipefail
cmake=$1 build=$2 folder=$3 version=$4 output=$5
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

work=$(mktemp -d "${TMPDIR:-/tmp}/arvena-pack.XXXXXX")
trap 'rm -rf "$work"' EXIT
"$cmake" --install "$build" --prefix "$work/prefix" --strip >/dev/null
# Fixed order, owner and times: the same build packs to the same bytes.
tar --sort=name --owner=0 --group=0 --numeric-owner --mtime='@0' -C "$work/prefix/$folder" -cf - . \
  | gzip -n -6 > "$work/payload.tar.gz"
sha=$(sha256sum "$work/payload.tar.gz" | cut -d ' ' -f 1)
sed -e "s|@VERSION@|$version|g" -e "s|@FOLDER@|$folder|g" -e "s|@SHA256@|$sha|g" "$here/stub.sh" > "$work/installer"
cat "$work/payload.tar.gz" >> "$work/installer"
chmod 0755 "$work/installer"
mv -f "$work/installer" "$output"
echo "$output: Arvena $version, $(stat -c %s "$output") bytes"
