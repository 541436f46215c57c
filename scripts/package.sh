#!/usr/bin/env bash
# Installs what is missing, builds the program, plexa-standin and the icons into build/ (no
# test, no benchmark), and makes the Debian package of them in dist/: prints its path.
#   bash scripts/package.sh
#   sudo apt install ./dist/plexa_<version>_<arch>.deb
# The package, its layout and what it holds: docs/package.md.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh plexa plexa-standin plexa_icon_files
echo "Package:"
bash scripts/deb.sh build dist
