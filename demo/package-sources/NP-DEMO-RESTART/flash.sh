#!/bin/sh
# Stages the demo firmware; the item's RESET command then asks for a restart.
# Runs from <Program Files>/norvane/Norvane Patchwell/Archives/<item ID>/ and installs into
# <Program Files>/norvane/Demo Firmware/.
set -eu
here=$(pwd)  # a package program starts in its package folder
program_files=$(cd "$here/../../../.." && pwd)
target="$program_files/norvane/Demo Firmware"
mkdir -p "$target"
cp "$here/firmware-1.2.txt" "$target/firmware-1.2.txt"
echo "installed $target/firmware-1.2.txt"
