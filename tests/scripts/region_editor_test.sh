#!/usr/bin/env bash
# Runs region_editor_test.py with Debian's Python, whose python3-selenium the
# test command installs (a python3 earlier on PATH may be another one).
#
#   region_editor_test.sh KEL SAMPLE.dem
set -euo pipefail
here=$(dirname "$0")
for python in /usr/bin/python3 python3; do
  if command -v "$python" >/dev/null && "$python" -c 'import selenium' 2>/dev/null; then
    exec "$python" "$here/region_editor_test.py" "$@"
  fi
done
echo "SKIP: no Python with selenium (apt-get install python3-selenium): the region editor is not tried in a browser"
exit 77
