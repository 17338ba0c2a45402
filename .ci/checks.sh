# shellcheck shell=bash
# The checks .ci/run lists, a function each (check_NAME), and what they
# share. Sourced by .ci/run, from the repository's top, under set -euo
# pipefail.

# --- installing what the machine lacks -----------------------------------

missing=()
need() { # need PACKAGE TEST-COMMAND...
  local package=$1
  shift
  "$@" >/dev/null 2>&1 || missing+=("$package")
}
updated=false
install_missing() {
  ((${#missing[@]})) || return 0
  echo "== installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  if ! $updated; then
    apt-get update -q
    updated=true
  fi
  apt-get install -y -q "${missing[@]}"
  missing=()
}

# The cross targets CI builds for: Debian 12's release architectures but
# amd64, each with Debian's cross compiler (g++-TARGET).
cross_targets=(i686-linux-gnu arm-linux-gnueabi arm-linux-gnueabihf
               aarch64-linux-gnu mips64el-linux-gnuabi64 mipsel-linux-gnu
               s390x-linux-gnu powerpc64le-linux-gnu)

install_tools() {
  need cmake command -v cmake
  need ninja-build command -v ninja
  need g++ command -v g++
  need clang command -v clang++
  need clang-format command -v clang-format
  need clang-tidy command -v clang-tidy
  need shellcheck command -v shellcheck
  need libgtest-dev dpkg -s libgtest-dev
  need libbenchmark-dev dpkg -s libbenchmark-dev
  need man-db command -v man
  need dpkg-dev command -v dpkg-buildflags
  need python3 command -v python3
  # The other platforms: GoogleTest's sources to build it for each, the
  # cross compilers, qemu-user with its binfmt_misc handlers, LLVM's C++
  # library, and for Windows mingw-w64's compilers and wine.
  need googletest test -f /usr/src/googletest/CMakeLists.txt
  local target
  for target in "${cross_targets[@]}" riscv64-linux-gnu; do
    need "g++-$target" command -v "$target-g++"
  done
  need qemu-user command -v qemu-s390x
  need qemu-user-binfmt dpkg -s qemu-user-binfmt
  need libc++-dev dpkg -s libc++-dev
  need libc++abi-dev dpkg -s libc++abi-dev
  need g++-mingw-w64-x86-64-posix command -v x86_64-w64-mingw32-g++-posix
  need g++-mingw-w64-i686-posix command -v i686-w64-mingw32-g++-posix
  need wine64 dpkg -s wine64
  need wine command -v wine
  need lld command -v ld.lld
  need unzip command -v unzip
  install_missing
  install_wine32
  # The sanitizers' and the fuzzer's runtime, of the clang that is there.
  local clang_major
  clang_major=$(clang++ --version | grep -o 'clang version [0-9]*' |
    grep -o '[0-9]*$')
  test -n "$clang_major"
  need "libclang-rt-$clang_major-dev" dpkg -s "libclang-rt-$clang_major-dev"
  install_missing
}

# 32-bit Windows programs run under wine's 32-bit loader, a package of
# Debian's i386 architecture, which is added for it. A machine that cannot
# have it still builds for 32-bit Windows: that step then says it runs no
# test.
install_wine32() {
  dpkg -s wine32:i386 >/dev/null 2>&1 && return 0
  echo "== installing wine32:i386"
  export DEBIAN_FRONTEND=noninteractive
  if ! { dpkg --add-architecture i386 && apt-get update -q &&
    apt-get install -y -q wine32:i386; }; then
    echo "== wine32:i386 could not be installed: 32-bit Windows is built, not run"
  fi
}

# Foreign programs run under qemu-user once the kernel's binfmt_misc
# knows them. Where systemd runs, qemu-user-binfmt registers its handlers;
# elsewhere (a container) the file system is mounted here and each
# handler's line, as Debian ships it in /usr/lib/binfmt.d, is written to
# its register file.
register_qemu() {
  local binfmt=/proc/sys/fs/binfmt_misc processor
  if [[ ! -e $binfmt/register ]]; then
    mount -t binfmt_misc binfmt_misc "$binfmt"
  fi
  for processor in arm aarch64 mips64el mipsel s390x ppc64le riscv64; do
    if [[ ! -e $binfmt/qemu-$processor ]]; then
      head -n 1 "/usr/lib/binfmt.d/qemu-$processor.conf" >"$binfmt/register"
    fi
  done
}

# --- what the checks share ------------------------------------------------

# A preset's workflow configures, builds and tests, stopping at the first
# step that fails.
step() { # step PRESET
  cmake --workflow --preset "$1"
}

# The default build, which several checks read; made where it is not there.
default_build() {
  [[ -x build/stack-of-strings ]] || step default
}

# in_memory_cgroup NAME LIMIT COMMAND...: runs COMMAND in a memory cgroup
# of its own, made below this process's group, with LIMIT bytes ("max":
# none); prints its peak charge as "peak N" and removes the group. Where
# cgroup v1's memory controller is mounted, that hierarchy is used (the
# process's group there is the third field of the line of
# /proc/self/cgroup whose controllers include memory); else cgroup v2's
# (the line of hierarchy 0).
in_memory_cgroup() {
  local name=$1 limit=$2 v1 group dir limit_file peak_file status=0
  shift 2
  v1=$(findmnt -rn -t cgroup -O memory -o TARGET | head -n 1)
  if [[ -n $v1 ]]; then
    group=$(awk -F: '$2 ~ /(^|,)memory(,|$)/ { print $3 }' /proc/self/cgroup)
    dir=$v1$group/$name
    limit_file=memory.limit_in_bytes
    peak_file=memory.max_usage_in_bytes
    [[ $limit != max ]] || limit=-1
  else
    group=$(awk -F: '$1 == 0 { print $3 }' /proc/self/cgroup)
    dir=$(findmnt -rn -t cgroup2 -o TARGET | head -n 1)$group/$name
    limit_file=memory.max
    peak_file=memory.peak
  fi
  mkdir "$dir"
  echo "$limit" >"$dir/$limit_file"
  (echo "$BASHPID" >"$dir/cgroup.procs" && exec "$@") || status=$?
  echo "peak $(cat "$dir/$peak_file" 2>/dev/null || echo 0)"
  rmdir "$dir"
  return "$status"
}

# What the tests might leave behind: mounts, memory cgroups and scratch
# files, each named after this run's tag, so that another run on the
# machine at the same time is not counted.
leftovers() {
  local ours=stack-of-strings-$STACK_OF_STRINGS_TEST_RUN- mounts cgroups files
  mounts=$(findmnt -rn -o TARGET | grep -c -- "$ours" || true)
  cgroups=$(find /sys/fs/cgroup -mindepth 1 -maxdepth 8 -type d \
    -name "$ours*" 2>/dev/null | wc -l)
  files=$(find "${TMPDIR:-/tmp}" -maxdepth 1 -name "$ours*" \
    2>/dev/null | wc -l)
  echo "mounts $mounts, cgroups $cgroups, scratch files $files"
}

# packaging DIR FORTIFY-LEVEL: the whole tree, as a Debian package builds
# it, with the DEB_BUILD_OPTIONS of the environment (FORTIFY-LEVEL "none"
# where they leave fortification out, as noopt does).
packaging() {
  local cppflags
  cppflags=$(dpkg-buildflags --get CPPFLAGS |
    sed "s/_FORTIFY_SOURCE=[0-9]/_FORTIFY_SOURCE=$2/")
  rm -rf "$1"
  cmake -S . -B "$1" -G Ninja -DCMAKE_BUILD_TYPE=None \
    -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CXXFLAGS) $cppflags" \
    -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" \
    -DCMAKE_COMPILE_WARNING_AS_ERROR=ON
  if [[ $2 != none ]]; then
    grep -q "_FORTIFY_SOURCE=$2" "$1/CMakeCache.txt"
  fi
  cmake --build "$1" --target all stack-of-strings-flush-every-line
  ctest --test-dir "$1" -j "$(nproc)" --output-on-failure --no-tests=error
}

# clang-tidy on one file, for xargs. clang-tidy counts the warnings it
# suppressed in headers it was not asked about, a line that says nothing:
# that line is dropped, its findings and its status kept.
tidy() {
  local said status=0
  said=$(clang-tidy --quiet -p build "$1" 2>&1) || status=$?
  [[ -z $said ]] || grep -v '^[0-9]* warnings\? generated\.$' <<<"$said" || true
  return "$status"
}

# --- the README's commands ------------------------------------------------

# The commands of README.md's shell blocks (or of the README named), one a
# line, in order.
readme_commands() { # readme_commands [README]
  awk '/^```sh$/ { block = 1; next } /^```/ { block = 0 } block && NF' \
    "${1:-README.md}"
}

# The rows of README.commands, as "HOW: COMMAND".
readme_rows() {
  grep -v -e '^#' -e '^$' README.commands
}

# The commands whose row says HOW ("run", "check default", ...), into the
# array `commands`.
commands_run_as() { # commands_run_as HOW
  local row
  commands=()
  while IFS= read -r row; do
    if [[ ${row%%: *} == "$1" ]]; then
      commands+=("${row#*: }")
    fi
  done < <(readme_rows)
}

# The version of the project() line, the one place it is written.
project_version() {
  sed -n 's/^project(stack-of-strings VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt
}

# --- the checks -----------------------------------------------------------

check_style() {
  clang-format --dry-run --Werror core/*.h core/*.cc posix/*.h posix/*.cc \
    linux/*.h linux/*.cc windows/*.h windows/*.cc tests/*/*.h tests/*/*.cc \
    bench/*.cc
}

check_shell() {
  shellcheck .ci/run .ci/checks.sh .ci/platform
}

# The README's test command, as it is written there.
check_default() {
  local commands
  commands_run_as "check default"
  test "${#commands[@]}" -eq 1
  echo "\$ ${commands[0]}"
  bash -euo pipefail -c "${commands[0]}"
}

# The tests that take gigabytes run alone, so that the suite's peak stays
# about that of the largest of them.
check_peak() {
  default_build
  local said peak
  said=$(in_memory_cgroup "stack-of-strings-$STACK_OF_STRINGS_TEST_RUN-peak" \
    max ctest --preset default -j "$(nproc)" 2>&1) || { echo "$said"; return 1; }
  peak=$(sed -n 's/^peak //p' <<<"$said")
  echo "the suite's peak charge: $peak bytes"
  test "$peak" -le $((5 << 30))
}

check_container() {
  default_build
  local said
  said=$(in_memory_cgroup "stack-of-strings-$STACK_OF_STRINGS_TEST_RUN-2g" \
    $((2 << 30)) ctest --preset default -j "$(nproc)" 2>&1) ||
    { echo "$said"; return 1; }
  grep -E 'tests passed|^peak' <<<"$said"
}

# One file a process; xargs fails if any of them does. The core's own
# .clang-tidy keeps it from every system header but the C++ library's; the
# include roots keep it from the platform's. Windows's files, and
# posix/main.cc, are not in the default build: their own checks build them
# with warnings as errors.
# shellcheck disable=SC2016 # the file is the child shell's $1
check_tidy() {
  default_build
  export -f tidy
  printf '%s\n' core/*.cc posix/*.cc linux/*.cc \
    tests/{core,fuzz,linux,posix,program,support}/*.cc |
    grep -v '^posix/main\.cc$' |
    xargs -P "$(nproc)" -n 1 bash -c 'tidy "$1"' tidy
}

check_clang() { step clang; }
check_release() { step release; }
check_debug() { step debug; }
check_plain-scan() { step plain-scan; }
check_sanitize() { step sanitize; }

check_packaging() {
  packaging build-packaging 2
  packaging build-packaging-3 3
}

check_noopt() {
  DEB_BUILD_OPTIONS=noopt
  export DEB_BUILD_OPTIONS
  grep -q -- -O0 <<<"$(dpkg-buildflags --get CXXFLAGS)"
  packaging build-packaging-noopt none
  unset DEB_BUILD_OPTIONS
}

check_lto() {
  local lto_flags lto_link
  rm -rf build-lto
  lto_flags=$(DEB_BUILD_MAINT_OPTIONS=optimize=+lto dpkg-buildflags --get CXXFLAGS)
  lto_link=$(DEB_BUILD_MAINT_OPTIONS=optimize=+lto dpkg-buildflags --get LDFLAGS)
  grep -q -- -flto <<<"$lto_flags"
  cmake -S . -B build-lto -G Ninja -DCMAKE_BUILD_TYPE=None \
    -DCMAKE_CXX_FLAGS="$lto_flags $(dpkg-buildflags --get CPPFLAGS)" \
    -DCMAKE_EXE_LINKER_FLAGS="$lto_link -Werror" \
    -DCMAKE_COMPILE_WARNING_AS_ERROR=ON
  cmake --build build-lto --target all stack-of-strings-flush-every-line
  ctest --test-dir build-lto -j "$(nproc)" --output-on-failure --no-tests=error
}

# The project added to another, whose tests, install and cache stay its
# own. (The body is not indented: it writes two files with here-documents.)
check_subproject() {
local parent
rm -rf build-parent
parent=build-parent/source
mkdir -p "$parent"
cat >"$parent/CMakeLists.txt" <<PARENT
cmake_minimum_required(VERSION 3.25)
project(parent LANGUAGES CXX)
include(CTest)
include(GNUInstallDirs)
add_subdirectory("$PWD" stack-of-strings)
add_custom_target(bench COMMAND true)
add_executable(parent-program main.cc)
target_link_libraries(parent-program PRIVATE stack_of_strings::core)
add_test(NAME parent-test COMMAND parent-program)
install(TARGETS parent-program)
install(FILES README.md DESTINATION \${CMAKE_INSTALL_DOCDIR})
PARENT
# Code the project's own warnings would reject (an old-style cast, a
# narrowing conversion) and a name of the parent's own that the project
# has too: the core hands on neither its warnings nor its names.
cat >"$parent/main.cc" <<'MAIN'
#include "stack_array.h"

struct Output {};

int main() {
  Output own;
  (void)own;
  stack_of_strings::StringOutput out;
  stack_of_strings::StackArray stack(2, out);
  stack.push("a");
  stack.printStack();
  double half = 0.5;
  int none = (int)half;
  short zero = none;
  return zero + (out.text().find("a, ") == out.text().npos);
}
MAIN
echo "The parent's own README." >"$parent/README.md"
cmake -S "$parent" -B build-parent/build -G Ninja \
  -DCMAKE_COMPILE_WARNING_AS_ERROR=ON
cmake --build build-parent/build
cmake --install build-parent/build --prefix "$PWD/build-parent/installed"
# The parent's tests, install and cache are its own; the program and the
# libraries are there for it, under the project's names.
test "$(ctest --test-dir build-parent/build -N | grep -c 'Test *#')" -eq 1
ctest --test-dir build-parent/build --output-on-failure
test "$(find build-parent/installed -type f | sort)" = \
  "build-parent/installed/bin/parent-program
build-parent/installed/share/doc/parent/README.md"
test -x build-parent/build/stack-of-strings/stack-of-strings
if grep -q '^CMAKE_BUILD_TYPE:STRING=.' build-parent/build/CMakeCache.txt; then
  echo "the subproject set the parent's build type"
  return 1
fi
# Asked to install, the project's documents go to a folder of its own
# name, though the parent has set the documents' folder to its own.
cmake build-parent/build -DSTACK_OF_STRINGS_INSTALL=ON
cmake --build build-parent/build
cmake --install build-parent/build --prefix "$PWD/build-parent/with-ours"
cmp "$parent/README.md" build-parent/with-ours/share/doc/parent/README.md
cmp README.md build-parent/with-ours/share/doc/stack-of-strings/README.md
test -x build-parent/with-ours/bin/stack-of-strings
}

check_nocheck() {
  local programs
  rm -rf build-no-testing
  cmake -S . -B build-no-testing -G Ninja -DBUILD_TESTING=OFF \
    -DCMAKE_COMPILE_WARNING_AS_ERROR=ON
  cmake --build build-no-testing
  programs=$(find build-no-testing -type f -executable -name 'stack-of-strings*' \
    -not -path '*/CMakeFiles/*')
  if [[ $programs != build-no-testing/stack-of-strings ]]; then
    echo "BUILD_TESTING=OFF built more than the program: $programs"
    return 1
  fi
}

check_no-gtest() {
  local sections version said doc
  rm -rf build-no-tests
  cmake -S . -B build-no-tests -G Ninja -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON \
    -DCMAKE_COMPILE_WARNING_AS_ERROR=ON
  cmake --build build-no-tests
  cmake --install build-no-tests --prefix "$PWD/build-no-tests/installed" --strip
  test -x build-no-tests/installed/bin/stack-of-strings
  test -f build-no-tests/installed/share/man/man1/stack-of-strings.1
  for doc in LICENSE NEWS README.md; do
    test -f "build-no-tests/installed/share/doc/stack-of-strings/$doc"
  done
  # Without tests, no test binary is built.
  if find build-no-tests -maxdepth 1 -name '*tests*' -type f | grep -q .; then
    echo "a test binary was built without the tests"
    return 1
  fi
  # Installed with --strip, as the README says: no debug information left.
  sections=$(readelf -S build-no-tests/installed/bin/stack-of-strings)
  if grep -q debug_info <<<"$sections"; then
    echo "the installed program still has its debug information"
    return 1
  fi
  # The version the program names is the project's.
  version=$(project_version)
  said=$(build-no-tests/installed/bin/stack-of-strings --version)
  test "${said%%$'\n'*}" = "stack-of-strings $version"
}

# The corpus is the run's, not the function's: the trap that removes it
# runs as the script exits.
check_fuzz() {
  local log
  : "${FUZZ_SECONDS:=60}"
  echo "fuzzing for $FUZZ_SECONDS seconds"
  cmake --preset fuzz
  cmake --build --preset fuzz --target stack-of-strings-fuzzer
  fuzz_corpus=$(mktemp -d)
  trap 'rm -rf "$fuzz_corpus"' EXIT
  cp tests/fuzz/seeds/* tests/fuzz/regressions/* "$fuzz_corpus"/
  log=build-fuzz/fuzz.log
  # Two processes fuzz at once, taking their inputs from the one corpus; the
  # first failing input stops both.
  if ! build-fuzz/stack-of-strings-fuzzer -fork=2 -max_total_time="$FUZZ_SECONDS" \
    -max_len=4096 -timeout=10 -rss_limit_mb=2048 \
    -artifact_prefix=build-fuzz/ "$fuzz_corpus" >"$log" 2>&1; then
    tail -n 40 "$log"
    echo "== the fuzzer found a failing input; keep it in tests/fuzz/regressions:"
    grep -o 'Test unit written to .*' "$log" || echo "(no input was written)"
    return 1
  fi
  # The last progress line: inputs run in all, coverage, corpus, rate.
  grep -E '^#[0-9]+:' "$log" | tail -n 1
}

check_man() {
  default_build
  local warnings
  # The page as it is installed, its version filled in.
  warnings=$(man --warnings -l build/stack-of-strings.1 2>&1 >/dev/null)
  test -z "$warnings"
  head -n 1 build/stack-of-strings.1 | grep -q '"stack-of-strings [0-9]*\.[0-9]*\.[0-9]*"'
  # Dated as NEWS dates the version, where it does: a release.
  local version date
  version=$(project_version)
  date=$(sed -n "s/^\* Version $version (\([0-9-]*\))\$/\1/p" NEWS)
  head -n 1 build/stack-of-strings.1
  test "$(head -n 1 build/stack-of-strings.1)" = \
    ".TH STACK-OF-STRINGS 1 ${date:-unreleased} \"stack-of-strings $version\" \"User Commands\""
  # The examples fit a terminal of 80 columns.
  if MANWIDTH=80 man -E ascii -l build/stack-of-strings.1 2>/dev/null |
    sed -n '/^EXAMPLES/,/^[A-Z]/p' | awk 'length > 80 { bad = 1; print } END { exit !bad }'
  then
    echo "the manual page's EXAMPLES pass 80 columns" >&2
    return 1
  fi
  grep -q '^\.SH "SEE ALSO"' build/stack-of-strings.1
  grep -q '^\.SH OPTIONS' build/stack-of-strings.1
  grep -q '^\.SH FILES' build/stack-of-strings.1
}

# Every command of the README, as README.commands says it is run: those it
# runs here, as written, and those that are a check's own.
check_readme() {
  local row how command name commands stage
  if ! diff <(readme_commands | sort) <(readme_rows | sed 's/^[^:]*: //' | sort)
  then
    echo "README.md's commands (<) and README.commands' rows (>) differ" >&2
    return 1
  fi
  while IFS= read -r row; do
    how=${row%%: *}
    command=${row#*: }
    case $how in
    run) ;;
    "check default") ;; # check_default runs it as it is written
    "check "*)
      name=${how#check }
      command=${command%%#*}
      if [[ ${command%"${command##*[! ]}"} != "bash .ci/platform $name" ]] ||
        ! bash .ci/run --list | cut -d ' ' -f 1 | grep -qx -- "$name"; then
        echo "README.commands: '$command' is not check $name's" >&2
        return 1
      fi
      ;;
    *)
      echo "README.commands: no way '$how' to run '$command'" >&2
      return 1
      ;;
    esac
  done < <(readme_rows)
  stage=$PWD/build-readme/stage
  rm -rf build-readme
  mkdir -p "$stage"
  # Wine's prefix is made first, in a folder of the check's own, with its
  # services apart from the commands' pipes (as .ci/platform makes its
  # own): a prefix made by the first program wine runs is now and then
  # left half made, and every program after fails in it.
  export WINEPREFIX=$PWD/build-readme/wineprefix WINEDEBUG=-all
  mkdir "$WINEPREFIX"
  setsid wineserver -p </dev/null >/dev/null 2>&1
  setsid wine wineboot </dev/null >/dev/null 2>&1
  commands_run_as run
  for command in "${commands[@]}"; do
    echo "\$ $command"
    if ! DESTDIR=$stage bash -euo pipefail -c "$command" </dev/null; then
      wineserver -k || true
      return 1
    fi
  done
  wineserver -k || true
  unset WINEPREFIX WINEDEBUG
  test -x "$stage/usr/local/bin/stack-of-strings"
}

# The source tarball holds what the repository holds, and builds and
# passes with the README's first two commands, unpacked on its own.
check_dist() {
  default_build
  local version tarball top first_two command
  version=$(project_version)
  (cd build && cpack --config CPackSourceConfig.cmake)
  tarball=build/stack-of-strings-$version.tar.gz
  ls -l "$tarball"
  rm -rf build-dist
  mkdir build-dist
  tar -xzf "$tarball" -C build-dist
  top=build-dist/stack-of-strings-$version
  if ! diff <(git ls-files | sort) <(cd "$top" && find . -type f | sed 's|^\./||' | sort)
  then
    echo "the tarball (>) holds other files than the repository (<)" >&2
    return 1
  fi
  mapfile -t first_two < <(readme_commands "$top/README.md" | head -n 2)
  test "${#first_two[@]}" -eq 2
  (
    cd "$top" || exit 1
    for command in "${first_two[@]}"; do
      echo "\$ $command"
      bash -euo pipefail -c "$command" </dev/null
    done
  )
}
