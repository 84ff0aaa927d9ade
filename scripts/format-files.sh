# Sourced by scripts/format and scripts/check-format, so that both use one clang-format and one
# file list. Sets $top, $clang_format and the function cxx_files.

top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

# .clang-format was settled against clang-format 14 (Debian 12); another major version formats
# some constructs differently, so it is refused rather than allowed to rewrite the tree.
clang_format=
for candidate in clang-format-14 clang-format; do
  if command -v "$candidate" >/dev/null && [[ $("$candidate" --version) =~ version\ 14\. ]]; then
    clang_format=$candidate
    break
  fi
done
if [ -z "$clang_format" ]; then
  echo "clang-format 14 not found (Debian 12 package clang-format; scripts/install-deps clang-format)" >&2
  exit 2
fi
if [ ! -f "$top/.clang-format" ]; then
  # Without it clang-format would silently fall back to its built-in LLVM style.
  echo "$top/.clang-format is missing" >&2
  exit 2
fi

cxx_patterns=('*.cpp' '*.h' '*.hpp' '*.cc')

# The tracked C++ files, NUL-separated, relative to $top. safe.directory: CI may run as root in
# a clone owned by another user, which git otherwise refuses to read.
cxx_files() {
  if git -C "$top" -c safe.directory='*' rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    git -C "$top" -c safe.directory='*' ls-files -z -- "${cxx_patterns[@]}"
    return
  fi
  # An exported tree without .git: the sources, not the build trees.
  (cd "$top" && find . \( -path './build*' -o -path './.git' \) -prune -o -type f \
     \( -name '*.cpp' -o -name '*.h' -o -name '*.hpp' -o -name '*.cc' \) -printf '%P\0' | sort -z)
}

# True when $1 names a file of one of the C++ kinds above.
is_cxx_file() {
  local pattern
  for pattern in "${cxx_patterns[@]}"; do
    # shellcheck disable=SC2053
    [[ $1 == $pattern ]] && return 0
  done
  return 1
}
