#!/usr/bin/env bash
# The C++ sources are laid out as .clang-format says. Each major version of clang-format lays code
# out a little differently; the layout is that of Debian 12's, clang-format 14.
#   check_format.sh CLANG_FORMAT SOURCE_DIR      lists the files laid out otherwise and fails if there are any
set -euo pipefail
clang_format=$1
cd "$2"

version=$("$clang_format" --version)
[[ $version =~ version\ 14\. ]] || { echo "the layout is clang-format 14's; $clang_format is: $version"; exit 1; }

mapfile -d '' files < <(find src config tools tests bench -type f \( -name '*.cpp' -o -name '*.hpp' \) -print0 | sort -z)
if ! out=$("$clang_format" --dry-run --Werror "${files[@]}" 2>&1); then
  printf '%s\n' "$out"
  echo "laid out otherwise than .clang-format says (clang-format -i lays a file out):"
  grep -oE '^[^:]+\.(cpp|hpp):' <<<"$out" | sed 's/:$//' | sort -u | sed 's/^/  /'
  exit 1
fi
echo "${#files[@]} files laid out as .clang-format says"
