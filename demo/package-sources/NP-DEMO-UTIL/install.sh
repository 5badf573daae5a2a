#!/bin/sh
# Installs the demo utility.
# Runs from <Program Files>/norvane/Norvane Patchwell/Archives/<item ID>/ and installs into
# <Program Files>/norvane/Demo Utility/.
set -eu
here=$(pwd)  # a package program starts in its package folder
program_files=$(cd "$here/../../../.." && pwd)
target="$program_files/norvane/Demo Utility"
mkdir -p "$target"
cp "$here/demo-utility.txt" "$target/demo-utility.txt"
echo "installed $target/demo-utility.txt"
