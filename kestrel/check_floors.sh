#!/usr/bin/env bash
# The engine's floors, bottom first: a source file of a floor may include
# files of its own floor and of the floors below it, never of one above,
# and nothing of the client (uniaccess, app). Tests and their support
# (kestrel/testing) are not floors: they may use anything. Exits 1 and lists every include that points up.
set -euo pipefail
cd "$(dirname "$0")/.."

floors=(storage engine "sql/lexer sql/expressions sql/formats" sql/operators sql/statements
        directory components shell)

level_of() {  # the floor number of a path under kestrel/, or -1
  local path=$1 level=0 floor folder
  for floor in "${floors[@]}"; do
    for folder in $floor; do
      if [[ $path == kestrel/$folder/* ]]; then
        echo "$level"
        return
      fi
    done
    level=$((level + 1))
  done
  echo -1
}

status=0
while IFS= read -r file; do
  own=$(level_of "$file")
  [[ $own -ge 0 ]] || { echo "not on a floor: $file"; status=1; continue; }
  while IFS= read -r included; do
    case $included in
      uniaccess/* | app/* | querybuilder/* | interchange/*)
        echo "$file includes the client's $included"
        status=1
        ;;
      kestrel/*)
        target=$(level_of "$included")
        if [[ $target -lt 0 || $target -gt $own ]]; then
          echo "$file includes $included from a floor above"
          status=1
        fi
        ;;
    esac
  done < <(sed -n 's/^#include "\([^"]*\)".*/\1/p' "$file")
done < <(find kestrel -name '*.cpp' -o -name '*.h' | grep -v '/tests/\|/testing/' | sort)
exit $status
