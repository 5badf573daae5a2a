#!/bin/sh
# Never offered on Windows XP.
# Runs from <Program Files>/norvane/Norvane Patchwell/Archives/<item ID>/ and installs into
# <Program Files>/norvane/Demo Vista/.
set -eu
here=$(pwd)  # a package program starts in its package folder
program_files=$(cd "$here/../../../.." && pwd)
target="$program_files/norvane/Demo Vista"
mkdir -p "$target"
cp "$here/vista.txt" "$target/vista.txt"
echo "installed $target/vista.txt"
