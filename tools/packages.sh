# Sourced by tools/start and tools/test: installs the Debian packages a step
# needs, with sudo when not run as root, and only those not installed yet.

KORVALA_BUILD_PACKAGES="cmake ninja-build g++ pkg-config qt6-base-dev qt6-svg-dev libgraphviz-dev qt6-translations-l10n libqt6svg6 fonts-liberation2 fonts-dejavu-core"
KORVALA_TEST_PACKAGES="libgtest-dev libgmock-dev clang libclang-rt-14-dev desktop-file-utils appstream dpkg-dev file"
KORVALA_BENCH_PACKAGES="libbenchmark-dev libboost-graph-dev xvfb xauth x11-utils"

korvala_install_packages() {
    local missing=() package
    for package in "$@"; do
        dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
            missing+=("$package")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    local sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    echo "Устанавливаются пакеты: ${missing[*]}"
    $sudo apt-get update
    $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
}
