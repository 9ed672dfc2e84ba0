#!/usr/bin/env bash
# The hosted edition's installer: packed from the build, signed and checked the
# way the launcher checks it, run with /silent into a per-user prefix, run again
# as an update over an installation that keeps its settings, refused whole when
# damaged; the tree it leaves is checked like a `cmake --install` (checktree.sh).
#   installerruns.sh <cmake> <build folder> <program folder in the prefix> <source resources>
#                    <pack.sh> <arvena-sign-update> <version>
set -euo pipefail
cmake=$1 build=$2 folder=$3 resources=$4 pack=$5 signer=$6 version=$7
work=$(mktemp -d "${TMPDIR:-/tmp}/arvena-installer.XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
installer=$work/update_arvena_$version
bash "$pack" "$cmake" "$build" "$folder" "$version" "$installer" >/dev/null

# Signed for release 7 with a new publisher key; what the launcher accepts.
key=$("$signer" key "$work/publisher.key")
[ "$(stat -c %a "$work/publisher.key")" = 600 ] || fail "the publisher's key is readable by others"
signature=$("$signer" sign "$work/publisher.key" 7 "$installer")
"$signer" verify "$key" 7 "$signature" "$installer" >/dev/null || fail "the signed installer is refused"
! "$signer" verify "$key" 8 "$signature" "$installer" 2>/dev/null || fail "a signature of another release is accepted"
cp "$installer" "$work/damaged"
printf 'X' | dd of="$work/damaged" bs=1 seek=$(($(stat -c %s "$installer") - 100)) conv=notrunc status=none
! "$signer" verify "$key" 7 "$signature" "$work/damaged" 2>/dev/null || fail "a changed installer is accepted"

# Installed the way the launcher runs it: /silent, the user's own prefix.
home=$work/home
target=$home/.local/opt/arvena/$folder
mkdir -p "$home"
silently() { env -i HOME="$home" PATH=/usr/bin:/bin LANG=C.UTF-8 "$@"; }
silently "$installer" /silent || fail "the installer failed"
[ -x "$target/Arvena" ] || fail "nothing installed in $target"

# An update keeps the installation's settings; a damaged installer changes nothing.
printf '[Database]\r\nName=kept\r\n' > "$target/config.ini"
silently "$installer" /silent || fail "the installer failed over an installation"
grep -q 'Name=kept' "$target/config.ini" || fail "the update lost config.ini"
before=$(cd "$target" && find . -type f -exec sha256sum {} + | sort)
if message=$(silently "$work/damaged" /silent 2>&1); then fail "a damaged installer succeeded"; fi
grep -q 'uszkodzony' <<<"$message" || fail "a damaged installer said: $message"
[ "$before" = "$(cd "$target" && find . -type f -exec sha256sum {} + | sort)" ] \
  || fail "a damaged installer changed the installation"
[ -z "$(find "$(dirname "$target")" -maxdepth 1 -name '.arvena-install.*')" ] || fail "work folders left behind"
if silently "$installer" /unknown 2>/dev/null; then fail "an unknown parameter was accepted"; fi

rm -f "$target/config.ini"
bash "$(dirname "${BASH_SOURCE[0]}")/checktree.sh" "$target" "$resources" "$work"
echo "installer: signed, installed silently, updated keeping config.ini, damaged copy refused"
