#!/usr/bin/env bash
# Usage: installed_application.sh BUILD_DIR TESTDATA_DIR
set -euo pipefail
build=$1
testdata=$2
tmp=$(mktemp -d "${TMPDIR:-/tmp}/solvane-install-XXXXXX")
trap 'rm -rf "$tmp"' EXIT
prefix="$tmp/prefix"
fail() { echo "FAILED: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$prefix" >/dev/null

# The layout: the program in bin/, its bundle in libexec/, its resources in share/.
[ -x "$prefix/bin/solvane" ] || fail "bin/solvane is missing"
[ -f "$prefix/share/solvane/UserDefaults.plist" ] || fail "resources are not in share/solvane"
[ -f "$prefix/libexec/solvane/Solvane.app/Contents/Resources/UserDefaults.plist" ] \
  || fail "the bundle does not reach its resources"
[ -x "$prefix/share/solvane/DuvoVuzoda.app/Contents/MacOS/DuvoVuzoda" ] || fail "the twin-cursor helper is not found"

# The installed program runs on its own, with nothing of the build tree, in a home of its own.
mkdir -p "$tmp/home"
photo="$testdata/photos/$(ls "$testdata/photos" | grep -i -m1 '\.jpe\?g$')"
if ! env -u DISPLAY -u WAYLAND_DISPLAY -u SOLVANE_APP_BUNDLE HOME="$tmp/home" XDG_CONFIG_HOME="$tmp/home/.config" \
    XDG_DATA_HOME="$tmp/home/.local/share" XDG_CACHE_HOME="$tmp/home/.cache" \
    timeout 240 "$prefix/bin/solvane" --headless --snapshot "$tmp/snapshot.png" "$photo" >"$tmp/run.log" 2>&1; then
  cat "$tmp/run.log" >&2
  fail "the installed program did not run"
fi
[ -s "$tmp/snapshot.png" ] || fail "no snapshot written"
grep -q "$prefix/libexec/solvane/Solvane.app" "$tmp/home/.local/share/solvane/applications.plist" \
  || fail "the installed program did not register its own bundle"

# The desktop entry is valid and claims the application's own document types.
desktop-file-validate "$prefix/share/applications/solvane.desktop" || fail "desktop entry not valid"
grep -q '^MimeType=.*application/x-solvane-document;' "$prefix/share/applications/solvane.desktop" \
  || fail "the desktop entry does not claim documents"

# The MIME database learns the types by their names.
update-mime-database "$prefix/share/mime"
for pair in application/x-solvane-document:slvn application/x-solvane-preset:slvp \
            application/x-solvane-preset-pack:vxsolpack; do
  grep -q "^[0-9]*:${pair%%:*}:\*\.${pair#*:}$" "$prefix/share/mime/globs2" || fail "${pair%%:*} is not declared"
done

# And Solvane is the default application for its documents, packs and pictures.
update-desktop-database "$prefix/share/applications"
export XDG_DATA_DIRS="$prefix/share" XDG_DATA_HOME="$tmp/home/.local/share" XDG_CONFIG_HOME="$tmp/home/.config"
export XDG_CONFIG_DIRS="$tmp/etc" XDG_CURRENT_DESKTOP=X-Generic
for type in application/x-solvane-document application/x-solvane-preset-pack image/jpeg; do
  default=$(xdg-mime query default "$type")
  [ "$default" = solvane.desktop ] || fail "default application for $type is '$default'"
done
echo "installed application: ok"
