#!/usr/bin/env bash
# The libraries a game links, installed into a scratch prefix: examples/submit_score builds
# against the installed tree alone (its CMake package, and the pkg-config file), logs in to a
# fresh local service and submits a score that the board then shows; a program on the
# provider's component builds and links too.
#   developer_test.sh BUILD_DIR SOURCE_DIR CXX_COMPILER
set -euo pipefail
build="$1" source="$2" cxx="$3"
source "$(dirname "$0")/packaging_run.sh"
packaging_begin developer

cmake --install "$build" --prefix "$work/first" --component development >/dev/null
mv "$work/first" "$work/prefix"
prefix="$work/prefix"

# The CMake package: the example, configured outside the build with only the prefix to go on.
cmake -S "$source/examples/submit_score" -B "$work/example" -G Ninja \
    -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_PREFIX_PATH="$prefix" >"$work/configure.log" 2>&1 ||
    fail "the example does not configure: $(tail -n 20 "$work/configure.log")"
cmake --build "$work/example" >"$work/build.log" 2>&1 ||
    fail "the example does not build: $(tail -n 20 "$work/build.log")"

# The pkg-config file.
export PKG_CONFIG_PATH="$prefix/lib/pkgconfig"
pkg_flags="$(pkg-config --cflags --libs velmora-client)" || fail "pkg-config velmora-client"
# shellcheck disable=SC2086
"$cxx" -o "$work/submit_score_pc" "$source/examples/submit_score/main.cpp" $pkg_flags ||
    fail "the example does not build with pkg-config"

# The provider's component.
mkdir -p "$work/provider_check"
cat >"$work/provider_check/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.25)
project(provider_check LANGUAGES CXX)
set(CMAKE_CXX_STANDARD 20)
find_package(Velmora REQUIRED COMPONENTS provider)
add_executable(provider_check main.cpp)
target_link_libraries(provider_check PRIVATE Velmora::provider)
CMAKE
cat >"$work/provider_check/main.cpp" <<'CPP'
#include "provider/halvane_game_provider.h"
int main() {
    return provider::halvaneGameProvider::isShowName("dashboard") ? 0 : 1;
}
CPP
cmake -S "$work/provider_check" -B "$work/provider_build" -G Ninja -DCMAKE_CXX_COMPILER="$cxx" \
    -DCMAKE_PREFIX_PATH="$prefix" >"$work/provider.log" 2>&1 &&
    cmake --build "$work/provider_build" >>"$work/provider.log" 2>&1 ||
    fail "a program on Velmora::provider does not build: $(tail -n 20 "$work/provider.log")"
"$work/provider_build/provider_check" || fail "the provider check program"

# Both builds of the example against a fresh local service.
source "$source/service/local_service.sh"
start_local_service "$work" "$build/service/velmora-service" --fast-hash
for exe in "$work/example/submit_score" "$work/submit_score_pc"; do
    out="$("$exe" "$settings" 187.25 2>&1)" || fail "$exe: $out"
    grep -q '^logged in as ' <<<"$out" || fail "$exe did not log in: $out"
    grep -q '^submitted 187.25 to ' <<<"$out" || fail "$exe did not submit: $out"
    grep -q 'Simulator 187.25' <<<"$out" || fail "the board does not show the score: $out"
done
echo "the example built against $prefix submitted its score"
