#!/usr/bin/env bash
# The man pages against what they describe: nimbra(1) has a section for every
# command and an entry for every option of the tool's help texts, nimbra(3) a
# synopsis and an entry for every export and names every version macro of the
# header; with --render, groff formats both without a warning.
#
#   man_pages_test.sh NIMBRA_CLI MAN1 MAN3 HEADER...
#   man_pages_test.sh --render MAN_PAGE...
set -euo pipefail

if [ "$1" = --render ]; then
  shift
  command -v groff >/dev/null || { echo "groff is not installed"; exit 77; }
  status=0
  for page in "$@"; do
    warnings=$(groff -ww -man -Tutf8 "$page" 2>&1 >/dev/null)
    if [ -n "$warnings" ]; then
      printf 'FAIL: %s:\n%s\n' "$page" "$warnings" >&2
      status=1
    fi
  done
  exit $status
fi

cli=$1 man1=$2 man3=$3
shift 3
missing=()
# The page's text with roff's escaped minus signs and font changes undone.
plain() { sed -e 's/\\-/-/g' -e 's/\\f[BIRP]//g' "$1"; }

# Options in a help text: words that start with - or -- after a space or
# bracket ("-o", "--password-file"; not the "-" of "month-end").
options_of() { grep -oE '(^|[][ (|,"])--?[a-zA-Z][a-zA-Z0-9-]*' | sed -E 's/^[][ (|,"]//' | sort -u; }

page1=$(plain "$man1")
# The tags of the page's lists (the line after each .TP): every option has one.
tags1=$(awk 'previous == ".TP" { print } { previous = $0 }' <<<"$page1")
described() { grep -qE "(^|[ \"])$1([ \",]|\$)" <<<"$tags1"; }
commands=$("$cli" --help | sed -n '/^Commands:/,/^$/p' | awk 'NF > 1 { print $1 }')
[ -n "$commands" ] || { echo "FAIL: no commands in nimbra --help" >&2; exit 1; }
for option in $("$cli" --help | options_of); do
  described "$option" || missing+=("nimbra(1): nimbra $option")
done
for command in $commands; do
  grep -qE "^\.SS \"?([^\"]*, )?$command\b" <<<"$page1" || missing+=("nimbra(1): section of $command")
  for option in $("$cli" "$command" --help | options_of); do
    described "$option" || missing+=("nimbra(1): $command $option")
  done
done

page3=$(plain "$man3")
for header in "$@"; do
  exports=$(tr '\n' ' ' <"$header" | grep -oE 'NIMBRA_API[^(;]*NIMBRA_CALL +[A-Za-z_]+' | awk '{ print $NF }' || true)
  # Macros with a value (not the include guard).
  macros=$(grep -oE '^#define NIMBRA_VERSION_[A-Z]+ ' "$header" | awk '{ print $2 }' || true)
  for name in $exports; do
    grep -qE "\b$name\(" <<<"$page3" || missing+=("nimbra(3): synopsis of $name")
    grep -qE "^\.B(R)? $name\b" <<<"$page3" || missing+=("nimbra(3): description of $name")
  done
  for name in $macros; do
    grep -qw "$name" <<<"$page3" || missing+=("nimbra(3): $name")
  done
done

if [ ${#missing[@]} -gt 0 ]; then
  printf 'FAIL: not documented: %s\n' "${missing[@]}" >&2
  exit 1
fi
echo "man pages name $(wc -w <<<"$commands") commands with their options and every export"
