#!/usr/bin/env bash
# The bash completion of nimbra: a table of command lines and what completes
# them, and every option of every command's help text completes.
#
#   completion_test.sh NIMBRA_CLI COMPLETION_SCRIPT
set -euo pipefail
export LC_ALL=C
cli=$1
# shellcheck source=/dev/null
source "$2"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
touch "$work/issuer.key" "$work/issuer.pem" "$work/logo.png"
mkdir "$work/sub"
failures=0

# The completions of the last word of a command line, sorted, on one line.
completions() {
  read -r -a COMP_WORDS <<<"$1"
  [[ $1 == *" " ]] && COMP_WORDS+=("")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  _nimbra nimbra "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
  printf '%s\n' "${COMPREPLY[@]}" | sort | tr '\n' ' ' | sed 's/ $//'
}

expect() {  # COMMAND_LINE EXPECTED
  local got
  got=$(completions "$1")
  if [ "$got" != "$2" ]; then
    printf 'FAIL: "%s"\n  expected: %s\n  got:      %s\n' "$1" "$2" "$got" >&2
    failures=$((failures + 1))
  fi
}

expect "nimbra " "--help --version -V -h cert decrypt encrypt error help key2pem pdf sign verify"
expect "nimbra e" "encrypt error"
expect "nimbra sign --key k.pem --digest sha" "sha1 sha256"
expect "nimbra verify --cert $work/issuer.p" "$work/issuer.pem"
expect "nimbra -" "--help --version -V -h"
expect "nimbra key2pem --password-" "--password-file --password-stdin"
expect "nimbra key2pem $work/iss" "$work/issuer.key $work/issuer.pem"
expect "nimbra sign --key $work/issuer.p" "$work/issuer.pem"
expect "nimbra pdf --im" "--importe --importe-file"
expect "nimbra pdf --header a.xml --logo $work/" "$work/issuer.key $work/issuer.pem $work/logo.png $work/sub"
expect "nimbra pdf --importe " ""
expect "nimbra pdf --jobs " ""
expect "nimbra error 1" "1 10 11"
expect "nimbra error 3 " ""
expect "nimbra encrypt --" "-- --ansi --help"
expect "nimbra decrypt Texto" ""
expect "nimbra frobnicate -" ""

# Options are words after a space or bracket that start with - or --.
for command in $("$cli" --help | sed -n '/^Commands:/,/^$/p' | awk 'NF > 1 { print $1 }'); do
  offered=" $(completions "nimbra $command -") "
  for option in $("$cli" "$command" --help | grep -oE '(^|[][ (|,"])--?[a-zA-Z][a-zA-Z0-9-]*' |
                  sed -E 's/^[][ (|,"]//' | sort -u); do
    if [[ $offered != *" $option "* ]]; then
      echo "FAIL: nimbra $command $option is in its help but does not complete" >&2
      failures=$((failures + 1))
    fi
  done
done

[ $failures -eq 0 ] || exit 1
echo "completion: every case and every option of the help texts"
