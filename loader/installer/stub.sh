#!/bin/sh
# Arvena @VERSION@: the installer of the hosted edition, which the launcher's
# update runs with /silent. The program folder is packed (tar, gzip) behind the
# line __ARVENA_PAYLOAD__ and checked against its SHA-256 before anything is
# written.
#   <installer> [/silent] [/dir=<prefix>]
# Installs into <prefix>/@FOLDER@ (prefix ~/.local/opt/arvena unless given).
# The new folder is assembled beside the old one, takes over the files the
# installation made itself (config.ini, config.dat), and replaces the old folder
# by renames, so a failure leaves the old installation as it was.
set -eu
version='@VERSION@'
folder='@FOLDER@'
payload_sha256='@SHA256@'

silent=0
prefix="${HOME:-}/.local/opt/arvena"
for arg in "$@"; do
  case $arg in
    /silent) silent=1 ;;
    /dir=?*) prefix=${arg#/dir=} ;;
    *) printf 'Nieznany parametr instalatora: %s\n' "$arg" >&2; exit 2 ;;
  esac
done
fail() {
  printf 'Instalacja programu Arvena %s nie powiodła się: %s\n' "$version" "$1" >&2
  exit 1
}
case $prefix in /*) ;; *) fail "folder instalacji musi być ścieżką bezwzględną ($prefix)." ;; esac
target="$prefix/$folder"

start=$(awk '/^__ARVENA_PAYLOAD__$/ { print NR + 1; exit }' "$0")
[ -n "$start" ] || fail "instalator jest uszkodzony (brak spakowanych plików)."
actual=$(tail -n +"$start" "$0" | sha256sum | cut -d ' ' -f 1)
[ "$actual" = "$payload_sha256" ] || fail "instalator jest uszkodzony (suma kontrolna się nie zgadza)."

if [ "$silent" != 1 ]; then
  printf 'Program Arvena %s zostanie zainstalowany w folderze %s. Kontynuować? [t/N] ' "$version" "$target"
  read -r answer || answer=
  case $answer in
    t | T | tak | Tak | TAK) ;;
    *) echo 'Instalacja przerwana.'; exit 1 ;;
  esac
fi

parent=$(dirname "$target")
mkdir -p "$parent" || fail "nie można utworzyć folderu $parent."
work=$(mktemp -d "$parent/.arvena-install.XXXXXX") || fail "nie można utworzyć folderu roboczego w $parent."
trap 'rm -rf "$work"' EXIT
mkdir "$work/new"
tail -n +"$start" "$0" | tar -xzf - -C "$work/new" --no-same-owner || fail "nie można rozpakować plików do $parent."
[ -x "$work/new/Arvena" ] || fail "instalator nie zawiera programu."
if [ -d "$target" ]; then
  # What the old folder holds and the package does not: the installation's own settings.
  cp -a -n "$target/." "$work/new/" || fail "nie można przenieść ustawień z $target."
  mv "$target" "$work/old" || fail "nie można zastąpić folderu $target."
fi
if ! mv "$work/new" "$target"; then
  [ -d "$work/old" ] && mv "$work/old" "$target"
  fail "nie można zastąpić folderu $target."
fi
[ "$silent" = 1 ] || printf 'Program Arvena %s został zainstalowany w folderze %s.\n' "$version" "$target"
exit 0
__ARVENA_PAYLOAD__
