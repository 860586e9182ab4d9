#!/usr/bin/env bash
# The bash completion of the console program against the program itself: each subcommand's
# options are those its own help lists (and --help), the subcommands those of the help, the
# values of --language those the program takes, and files are offered for an image.
# Usage: bash_completion_test.sh PROGRAM COMPLETION_FILE
set -u
program="$1"
source "$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

fail() { echo "FAIL: $*"; exit 1; }

# complete_words WORD...: what completing the last word offers, sorted, on one line.
complete_words() {
  COMP_WORDS=(device-updater-cli "$@")
  COMP_CWORD=$(( ${#COMP_WORDS[@]} - 1 ))
  _device_updater_cli
  printf '%s\n' "${COMPREPLY[@]}" | sort | tr '\n' ' '
}

subcommands=$("$program" --help | awk '/^Subcommands:/ {on = 1; next} /^$/ {on = 0} on && /^  [a-z]/ {print $1}')
[ -n "$subcommands" ] || fail "no subcommands in the help"

expected=$(printf '%s\n' $subcommands help --help -h --version | sort | tr '\n' ' ')
[ "$(complete_words "")" = "$expected" ] || fail "subcommands: '$(complete_words "")', expected '$expected'"

for sub in $subcommands; do
  options=$("$program" "$sub" --help | head -n 1 | grep -oE '(^| |\[)-{1,2}[a-z][a-z0-9-]*' | tr -d ' [')
  expected=$(printf '%s\n' $options --help | sort -u | tr '\n' ' ')
  got=$(complete_words "$sub" -)
  [ "$got" = "$expected" ] || fail "$sub: offers '$got', its help lists '$expected'"
done

[ "$(complete_words help f)" = "flash " ] || fail "help f: '$(complete_words help f)'"
[ "$(complete_words info a.bin --language "")" = "en zh-CN zh-TW " ] || fail "--language: '$(complete_words info a.bin --language "")'"
[ "$(complete_words info --language = zh-)" = "zh-CN zh-TW " ] || fail "--language=zh-: '$(complete_words info --language = zh-)'"

touch "$work/firmware one.bin"
[ "$(complete_words flash "$work/firm")" = "$work/firmware one.bin " ] || fail "an image: '$(complete_words flash "$work/firm")'"

echo "bash completion ok: $(echo $subcommands | wc -w) subcommands, each with the options of its help"
