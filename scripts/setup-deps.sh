#!/usr/bin/env bash
# Installs the Debian packages Quillet builds, runs and tests with.
# Idempotent: only missing packages are installed, and the package lists are
# refreshed once, only when something is missing. Never prompts.
set -euo pipefail

PACKAGES=(
  # build tools
  cmake            # build system generator
  ninja-build      # build runner
  g++              # C++23 compiler (GCC 12)
  ccache           # compiler cache shared by rebuilds and fresh clones
  pkg-config       # locates libraries that ship .pc files
  # tests and benchmarks
  googletest       # GoogleTest/GoogleMock sources
  libgtest-dev     # GoogleTest libraries
  libgmock-dev     # GoogleMock libraries
  libbenchmark-dev # Google Benchmark for bench/
  # general libraries
  libfmt-dev       # text formatting (GCC 12 has no <format>)
  nlohmann-json3-dev # JSON
  zlib1g-dev       # Flate (deflate/inflate) stream filter
  libbrotli-dev    # brotli compression
  libssl-dev       # OpenSSL 3 libcrypto: MD5, SHA-2, AES, random bytes
  libicu-dev       # SASLprep of passwords, bidi, normalisation
  libfreetype-dev  # font programs
  libharfbuzz-dev  # text shaping
  # page interpreter (static MuPDF) and what its static libraries link against
  libmupdf-dev
  libmujs-dev
  libgumbo-dev
  libopenjp2-7-dev
  libjbig2dec0-dev
  # image codecs and colour
  libjpeg-dev
  libpng-dev
  libtiff-dev
  liblcms2-dev
  # the window: GLFW, Dear ImGui 1.86, OpenGL (Mesa), GSettings for reduced motion
  libglfw3-dev
  libimgui-dev
  libgl-dev         # OpenGL headers and library
  libgl1-mesa-dri   # llvmpipe: OpenGL without a graphics processor
  libglib2.0-dev
  gsettings-desktop-schemas
  librsvg2-dev      # rasterises the interface icons (SVG) at their painted size
  # the window under test: a virtual X server, X tools, the clipboard, sockets
  xvfb
  x11-utils
  xdotool           # finds the window by its title and turns the wheel
  xclip
  socat
  libglib2.0-bin    # gsettings, to change the desktop settings the window follows
  iproute2          # ss, to see where the automation channel listens
  # built-in faces
  fonts-inter
  fonts-dancingscript
  fonts-jetbrains-mono # the interface's monospace face
  libfontconfig-dev # finds the system's fallback faces for the interface
  fonts-noto-core   # interface fallback faces (Arabic, Indic, Hebrew, …) and the shaping tests
  fonts-noto-cjk    # interface fallback faces for Chinese and Korean
  fonts-liberation2 # "Arial" through fontconfig's metric alias
  python3-fonttools # converts the built-in Inter faces to TrueType outlines at build time
  poppler-data      # Adobe's CMap resources (predefined CMaps, Adobe-*-UCS2), packed at build time
  # peer tools used as test oracles by the corpus tests
  qpdf
  mupdf-tools
  poppler-utils
  libharfbuzz-bin   # hb-shape: test oracle for shaped glyph sequences
  fonts-dejavu-core # Arabic and Hebrew font for the shaping tests
  # test data written by other programs (scripts/make-test-pdfs.py; it also
  # uses LibreOffice when soffice is installed, which is too large to pull in)
  python3-cairo
  python3-reportlab
  nodejs            # runs the URL Standard's reference parser and pdf.js (test oracles)
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q '^install ok installed$'; then
    missing+=("$p")
  fi
done

# Test oracle for the link-address checks: the URL Standard's reference
# parser, run by the machine's Node.js. Pinned (16.0.1 is the newest release
# that supports Node.js 20) and kept outside the source tree; the engine tests
# look for it in this folder (QUILLET_WHATWG_URL_DIR overrides it).
install_url_oracle() {
  local dir="${QUILLET_WHATWG_URL_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/quillet/whatwg-url}"
  local want=16.0.1
  if [ -f "$dir/node_modules/whatwg-url/package.json" ] &&
     grep -q "\"version\": \"$want\"" "$dir/node_modules/whatwg-url/package.json"; then
    return 0
  fi
  if ! command -v npm >/dev/null 2>&1; then
    echo "setup-deps: npm is missing: the link-address tests need Node.js and npm" >&2
    exit 1
  fi
  echo "setup-deps: installing whatwg-url@$want into $dir" >&2
  mkdir -p "$dir"
  npm install --prefix "$dir" --no-audit --no-fund --silent --save-exact \
    "whatwg-url@$want" tr46@6.0.0 </dev/null >&2
}

# Test oracle for the annotations we write: pdf.js reading them back
# (scripts/pdfjs_annotations.mjs). Pinned to the last 4.x release, which runs
# on Node.js 20; its optional canvas package is left out (nothing is drawn).
install_pdfjs_oracle() {
  local dir="${QUILLET_PDFJS_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/quillet/pdfjs-dist}"
  local want=4.10.38
  if [ -f "$dir/node_modules/pdfjs-dist/package.json" ] &&
     grep -q "\"version\": \"$want\"" "$dir/node_modules/pdfjs-dist/package.json"; then
    return 0
  fi
  echo "setup-deps: installing pdfjs-dist@$want into $dir" >&2
  mkdir -p "$dir"
  npm install --prefix "$dir" --no-audit --no-fund --silent --save-exact --omit=optional \
    "pdfjs-dist@$want" </dev/null >&2
}

if [ ${#missing[@]} -eq 0 ]; then
  install_url_oracle
  install_pdfjs_oracle
  exit 0
fi

echo "setup-deps: installing ${missing[*]}" >&2
SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  if ! command -v sudo >/dev/null 2>&1 || ! sudo -n true 2>/dev/null; then
    echo "setup-deps: these Debian packages are missing and this user cannot install them (not root, no password-less sudo):" >&2
    echo "  ${missing[*]}" >&2
    echo "setup-deps: install them as root with: apt-get install --no-install-recommends ${missing[*]}" >&2
    exit 1
  fi
  SUDO="sudo -n"
fi
export DEBIAN_FRONTEND=noninteractive
# Standard output belongs to the program the caller runs afterwards.
$SUDO apt-get update -qq </dev/null >&2
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" </dev/null >&2
install_url_oracle
install_pdfjs_oracle
