#!/usr/bin/env bash
# scripts/make-ico: the Windows icon it writes lists each PNG with its size, byte count and place,
# and holds the PNGs byte for byte there; it refuses an image that is no PNG or no square of 1 to
# 256 pixels, and then leaves no icon file behind.
#   tests/package/make_ico_test.sh SOURCE_DIR
set -euo pipefail
source_dir=$1
make_ico=$source_dir/scripts/make-ico
work=$(mktemp -d "${TMPDIR:-/tmp}/v4convert-make-ico.XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "make-ico test: $1" >&2
  failures=$((failures + 1))
}
number() { # the little-endian number of $3 bytes at byte $2 of the file $1
  local hex
  hex=$(od -An -tx1 -j"$2" -N"$3" "$1" | tr -d ' \n')
  local value=0
  for ((i = ${#hex} - 2; i >= 0; i -= 2)); do value=$((value * 256 + 16#${hex:i:2})); done
  echo "$value"
}

sizes=(16 48 256)
pngs=()
for size in "${sizes[@]}"; do
  rsvg-convert --width "$size" --height "$size" --output "$work/$size.png" \
    "$source_dir/data/v4convert.svg"
  pngs+=("$work/$size.png")
done
"$make_ico" "$work/icon.ico" "${pngs[@]}"

[ "$(number "$work/icon.ico" 0 2)" = 0 ] || fail "the reserved word is not 0"
[ "$(number "$work/icon.ico" 2 2)" = 1 ] || fail "the type is not 1 (icon)"
[ "$(number "$work/icon.ico" 4 2)" = 3 ] || fail "the count is not 3"
expected_offset=$((6 + 16 * 3))
for index in 0 1 2; do
  entry=$((6 + 16 * index))
  size=${sizes[index]}
  png=${pngs[index]}
  [ "$(number "$work/icon.ico" "$entry" 1)" = $((size % 256)) ] || fail "entry $index: width"
  [ "$(number "$work/icon.ico" $((entry + 1)) 1)" = $((size % 256)) ] || fail "entry $index: height"
  [ "$(number "$work/icon.ico" $((entry + 4)) 2)" = 1 ] || fail "entry $index: planes"
  [ "$(number "$work/icon.ico" $((entry + 6)) 2)" = 32 ] || fail "entry $index: bits a pixel"
  bytes=$(number "$work/icon.ico" $((entry + 8)) 4)
  offset=$(number "$work/icon.ico" $((entry + 12)) 4)
  [ "$bytes" = "$(stat -c %s "$png")" ] || fail "entry $index: $bytes bytes, not the PNG's"
  [ "$offset" = "$expected_offset" ] || fail "entry $index: at $offset, not $expected_offset"
  cmp -s <(tail -c +$((offset + 1)) "$work/icon.ico" | head -c "$bytes") "$png" ||
    fail "entry $index: the bytes there are not the PNG's"
  expected_offset=$((offset + bytes))
done
[ "$(stat -c %s "$work/icon.ico")" = "$expected_offset" ] || fail "the file is longer than its images"

# Refusals: an image that is no PNG, one that is not square; no icon is left.
printf 'not an image' > "$work/text.png"
rsvg-convert --width 32 --height 16 --output "$work/wide.png" "$source_dir/data/v4convert.svg"
for bad in text.png wide.png; do
  if "$make_ico" "$work/bad.ico" "$work/16.png" "$work/$bad" 2> /dev/null; then
    fail "$bad was taken"
  fi
  [ ! -e "$work/bad.ico" ] || fail "$bad left an icon file"
  rm -f "$work/bad.ico"
  leftovers=$(find "$work" -name 'bad.ico.*')
  [ -z "$leftovers" ] || fail "$bad left a temporary file: $leftovers"
done

if [ "$failures" -gt 0 ]; then exit 1; fi
echo "make-ico test: passed"
