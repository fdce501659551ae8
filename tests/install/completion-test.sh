#!/usr/bin/env bash
# The bash completion of brontle offers every command `brontle help` lists, the sub-commands of
# settings and weblog, each command's own options and fixed choices, and files where a command
# takes one.
# usage: completion-test.sh COMPLETION_FILE BRONTLE
set -euo pipefail
completion=$1
brontle=$2
failures=0
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# shellcheck disable=SC1090
source "$completion"
complete -p brontle >/dev/null

# Completes a command line written "words before|word under the cursor".
complete_words() {
  local before=${1%|*}
  # shellcheck disable=SC2206
  COMP_WORDS=("$brontle" $before "${1##*|}")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMPREPLY=()
  _brontle
  printf '%s\n' "${COMPREPLY[@]}" | sort
}

expect() { # expect "words typed" "offer"...  : every offer must be among the completions
  local typed=$1
  shift
  local got
  got=$(complete_words "$typed")
  for offer in "$@"; do
    if ! grep -qxF -- "$offer" <<<"$got"; then
      echo "FAIL: after 'brontle $typed' expected '$offer', got: $(tr '\n' ' ' <<<"$got")" >&2
      failures=$((failures + 1))
    fi
  done
}

expect_none() { # expect_none "words typed" "offer"... : none of these may be offered
  local typed=$1
  shift
  local got
  got=$(complete_words "$typed")
  for offer in "$@"; do
    if grep -qxF -- "$offer" <<<"$got"; then
      echo "FAIL: after 'brontle $typed' did not expect '$offer'" >&2
      failures=$((failures + 1))
    fi
  done
}

mapfile -t commands < <("$brontle" help | sed -n '/^commands:/,$p' | sed '1d' | awk '{print $1}' | sort -u)
[ "${#commands[@]}" -gt 10 ] || { echo "FAIL: brontle help listed ${#commands[@]} commands" >&2; exit 1; }
expect "|" "${commands[@]}" help
expect "--data /tmp/x|" "${commands[@]}"
expect "|-" --data --repair
expect "|se" search settings
expect_none "|se" tree weblog

expect "settings|" get set
expect "weblog|" accounts add-account post posts sync delete-post types
expect "weblog add-account --type|" WordPress MetaWeblog MovableType Custom
expect_none "weblog|" tree
expect "weblog post 1|--" --title --body-file --publish --category
expect_none "weblog post 1|--" --endpoint
expect "add-feed http://example.org/|--" --under --title
expect "refresh|--" --all --pace
expect "mark 3|" read unread flagged unflagged
expect "move 3 4|" before after first-child last-child
expect_none "tree|--" --json

# Files: the command's FILE argument, and --out's value; a folder for --data.
touch "$work/list.opml"
expect "import-opml|$work/li" "$work/list.opml"
expect "render 3 --out|$work/li" "$work/list.opml"
mkdir "$work/folder"
expect "--data|$work/fo" "$work/folder"

if [ "$failures" -gt 0 ]; then
  echo "$failures completion checks failed" >&2
  exit 1
fi
echo "completion OK for ${#commands[@]} commands"
