# Sourced by tools/start and tools/test: installs the Debian packages a step
# needs, with sudo when not run as root, and only those not installed yet.
# KORVALA_SKIP_PACKAGES=1 installs nothing: for machines that are not Debian,
# or whose packages are managed by hand; the build then says what is missing.

KORVALA_BUILD_PACKAGES="cmake ninja-build g++ pkg-config qt6-base-dev qt6-svg-dev libgraphviz-dev libxml2-dev libboost-dev libglpk-dev qt6-translations-l10n libqt6svg6 fonts-liberation2 fonts-dejavu-core"
# libclang-rt-dev follows the default clang, whatever its version.
KORVALA_TEST_PACKAGES="libgtest-dev libgmock-dev libicu-dev clang libclang-rt-dev clang-format desktop-file-utils appstream dpkg-dev file groff-base"
KORVALA_BENCH_PACKAGES="libbenchmark-dev libboost-graph-dev xvfb xauth x11-utils"

korvala_install_packages() {
    if [ "${KORVALA_SKIP_PACKAGES:-0}" = 1 ]; then
        echo "KORVALA_SKIP_PACKAGES=1: пакеты не ставятся, нужны: $*"
        return 0
    fi
    if ! command -v dpkg-query >/dev/null 2>&1 || ! command -v apt-get >/dev/null 2>&1; then
        echo "Не найден менеджер пакетов Debian (dpkg-query, apt-get)." >&2
        echo "Поставьте эти пакеты (или их аналоги) сами: $*" >&2
        echo "и запустите снова с KORVALA_SKIP_PACKAGES=1." >&2
        return 1
    fi
    local missing=() package
    for package in "$@"; do
        dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
            missing+=("$package")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    local sudo=""
    if [ "$(id -u)" -ne 0 ]; then
        if ! command -v sudo >/dev/null 2>&1; then
            echo "Нужны пакеты ${missing[*]}, но вы не root и sudo нет." >&2
            echo "Поставьте их от root или запустите с KORVALA_SKIP_PACKAGES=1." >&2
            return 1
        fi
        sudo="sudo"
    fi
    echo "Устанавливаются пакеты: ${missing[*]}"
    $sudo apt-get update
    $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
}
