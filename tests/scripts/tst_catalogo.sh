#!/usr/bin/env bash
# The Portuguese catalogue holds every user's text of the code, each translated: a copy of it is
# brought up to date with scripts/update-translations and then checked as the build checks it.
# A text added to the code without the update fails here, naming it.
set -eu
source_dir=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$source_dir/traducoes/zerar-estoque_pt_BR.ts" "$work/catalogo.ts"
ZE_CATALOGO="$work/catalogo.ts" "$source_dir/scripts/update-translations"
cmake -DCATALOGO="$work/catalogo.ts" -DCOMPLETA=ON -P "$source_dir/traducoes/conferir_catalogo.cmake"
echo "the catalogue holds every text of the code, translated"
