#!/usr/bin/env bash
# screenshots_match.sh WIZARD_SHOOT DOCS-FOLDER
# Draws every page again as scripts/screenshots.sh does and fails, naming the
# pictures, when one differs from the documentation's or is missing there.
set -u
shoot=$1
docs=$2
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
QT_QPA_PLATFORM=offscreen timeout 120 "$shoot" "$out" >"$out.log" 2>&1 || { cat "$out.log"; rm -f "$out.log"; exit 1; }
rm -f "$out.log"
changed=()
# The wizard's pages are numbered; the join window's pictures (join-*.png) are
# drawn under X by scripts/screenshots.sh and not checked here.
for picture in "$out"/*.png "$docs"/[0-9]*.png; do
  name=$(basename "$picture")
  cmp -s "$out/$name" "$docs/$name" || changed+=("$name")
done
if [ ${#changed[@]} -gt 0 ]; then
  printf 'docs/screenshots no longer shows what the wizard draws: %s\n' "$(printf '%s\n' "${changed[@]}" | sort -u | tr '\n' ' ')"
  echo "Run scripts/screenshots.sh, look at the pictures, and commit them with the change."
  exit 1
fi
echo "every picture in docs/screenshots matches"
