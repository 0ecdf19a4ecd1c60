#!/bin/sh
# install_test.sh CMAKE BUILD_DIR PROGRAM...: installs the build into a fresh folder and checks that
# it is a ready program folder.
cmake=$1
build=$2
shift 2
d=$(mktemp -d)
trap 'rm -rf "$d"' EXIT
"$cmake" --install "$build" --prefix "$d" >/dev/null || exit 1
test -s "$d/_Res/Antet_VLQ.png" || { echo "no letterhead in $d/_Res"; exit 1; }
for band in 144 432 1296 2300 5700 10300 24200; do
  test -d "$d/Logs$band" || { echo "no band folder Logs$band"; exit 1; }
done
for program in "$@"; do
  test -x "$d/$program" || { echo "no program $program"; exit 1; }
done
