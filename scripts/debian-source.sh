# Sourced by the scripts that build Windows libraries from Debian's own source
# packages (windows-sqlite.sh, windows-libpq.sh): makes apt know the source
# packages of the archive the machine already uses, and no other.
#
#   debian_source_versions PACKAGE      the versions of a source package apt knows
#   ensure_debian_source PACKAGE[=VERSION]...
#                                       adds a deb-src entry when apt knows no
#                                       version of one of them, or not the one
#                                       given (root only)
#
# The caller sets debian_source_script (its name, for messages) and holds the
# lock that serialises these scripts while it calls ensure_debian_source.

# The key of the apt source this adds; a key of its own name, so that it never
# edits the machine's own entries.
debian_source_list=/etc/apt/sources.list.d/orvid-kelbo-deb-src.sources

# Writes deb-src stanzas that mirror the machine's enabled Debian entries:
# same URIs, suites, components and key.  Both formats are read: deb822
# .sources files and one-line .list files.
debian_source_mirror() {
  awk '
    function flush() {
      if (types ~ /(^| )deb( |$)/ && enabled != "no" && uris ~ /debian/)
        printf "Types: deb-src\nURIs: %s\nSuites: %s\nComponents: %s\n%s\n", uris, suites, comps,
               (key != "" ? "Signed-By: " key "\n" : "")
      types = uris = suites = comps = key = enabled = ""
    }
    FNR == 1 { flush() }
    /^[ \t]*#/ { next }
    FILENAME ~ /\.sources$/ {
      if ($0 ~ /^[ \t]*$/) { flush(); next }
      field = tolower($1); sub(/:$/, "", field)
      value = $0; sub(/^[^:]*:[ \t]*/, "", value)
      if (field == "types") types = value
      else if (field == "uris") uris = value
      else if (field == "suites") suites = value
      else if (field == "components") comps = value
      else if (field == "signed-by") key = value
      else if (field == "enabled") enabled = tolower(value)
      next
    }
    $1 == "deb" {
      # deb [options] uri suite components...
      i = 2; key = ""
      if ($2 ~ /^\[/) {
        opts = ""
        for (; i <= NF; i++) { opts = opts " " $i; if ($i ~ /\]$/) { i++; break } }
        if (match(opts, /signed-by=[^] ]+/)) key = substr(opts, RSTART + 10, RLENGTH - 10)
      }
      types = "deb"; uris = $i; suites = $(i + 1); comps = ""
      for (j = i + 2; j <= NF; j++) comps = comps (comps == "" ? "" : " ") $j
      flush()
    }
    END { flush() }
  ' "$@"
}

debian_source_files() {
  local f
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources; do
    if [ -e "$f" ] && [ "$f" != "$debian_source_list" ]; then printf '%s\n' "$f"; fi
  done
}

# (apt-cache fails when it knows no source of that name, which here means
# none known, not an error.)
debian_source_versions() {
  { apt-cache showsrc "$1" 2>/dev/null || true; } | awk -v p="$1" '
    /^Package:/ { name = $2 }
    /^Version:/ && name == p { print $2 }'
}

ensure_debian_source() {
  local p missing=0 known
  for p in "$@"; do
    known=$(debian_source_versions "${p%%=*}")
    if [ -z "$known" ]; then missing=1; fi
    if [ "$p" != "${p%%=*}" ] && ! grep -qxF -- "${p#*=}" <<<"$known"; then missing=1; fi
  done
  [ "$missing" = 1 ] || return 0
  if [ "$(id -u)" -ne 0 ]; then
    echo "$debian_source_script: apt has no source package of $*; run as root to add a deb-src entry" >&2
    exit 1
  fi
  local stanzas="" files
  mapfile -t files < <(debian_source_files)
  if [ ${#files[@]} -gt 0 ]; then stanzas=$(debian_source_mirror "${files[@]}"); fi
  if [ -z "$stanzas" ]; then
    echo "$debian_source_script: found no enabled Debian entry in apt's sources to mirror" >&2
    exit 1
  fi
  printf '# Source packages of the Debian archive the entries beside this one use;\n# added by scripts/%s.\n%s\n' \
    "$debian_source_script" "$stanzas" >"$debian_source_list"
  echo "$debian_source_script: added $debian_source_list" >&2
  apt-get update -qq >&2
}
