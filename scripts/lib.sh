# Shared by scripts/test and scripts/run. Sourced, not run.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

# Installs the Debian packages of scripts/packages.txt that are not installed yet.
kv_install_missing() {
    local missing=()
    while read -r pkg; do
        [[ -z "$pkg" || "$pkg" == \#* ]] && continue
        if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
            missing+=("$pkg")
        fi
    done <"$ROOT/scripts/packages.txt"
    if ((${#missing[@]})); then
        echo "Installing: ${missing[*]}"
        local sudo=""
        [[ $(id -u) -ne 0 ]] && sudo="sudo"
        $sudo apt-get update -qq
        DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
    fi
}

# ccache keys sources by their path below the checkout, so clones share the cache.
export CCACHE_BASEDIR="$ROOT" CCACHE_NOHASHDIR=1

# kv_configure DIR [cmake options...]: configures DIR (once; again when options change).
kv_configure() {
    local dir="$1"
    shift
    cmake -S "$ROOT" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
}

# kv_build DIR [cmake options...]: configures and builds everything into DIR.
kv_build() {
    kv_configure "$@"
    cmake --build "$1" --parallel "${KV_JOBS:-$(nproc)}"
}

# kv_build_target DIR TARGET: configures DIR and builds TARGET with what it needs.
kv_build_target() {
    kv_configure "$1"
    cmake --build "$1" --parallel "${KV_JOBS:-$(nproc)}" --target "$2"
}
