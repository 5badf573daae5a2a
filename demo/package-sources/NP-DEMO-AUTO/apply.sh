#!/bin/sh
# Applies the demo security update (the agent passes --quiet).
# Runs from <Program Files>/norvane/Norvane Patchwell/Archives/<item ID>/ and installs into
# <Program Files>/norvane/Demo Security Update/.
set -eu
here=$(pwd)  # a package program starts in its package folder
program_files=$(cd "$here/../../../.." && pwd)
target="$program_files/norvane/Demo Security Update"
mkdir -p "$target"
cp "$here/applied.txt" "$target/applied.txt"
echo "installed $target/applied.txt"
