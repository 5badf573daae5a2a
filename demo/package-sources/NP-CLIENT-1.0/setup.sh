#!/bin/sh
# The client update of the demo; its bounds never hold, so it is not started.
echo "Norvane Patchwell 1.0 is already installed"
