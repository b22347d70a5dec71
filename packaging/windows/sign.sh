#!/usr/bin/env bash
# Signs Windows files (EXE, DLL, MSI) in place with Authenticode and a time
# stamp, using Debian's osslsigncode, when the build is given a certificate:
#
#   ORVANA_SIGN_PKCS12          a PKCS#12 file (certificate chain and key)
# or, for a key on a hardware token:
#   ORVANA_SIGN_PKCS11_MODULE   the token's PKCS#11 module (.so)
#   ORVANA_SIGN_PKCS11_CERT     the certificate chain (PEM or DER file)
#   ORVANA_SIGN_PKCS11_KEY      the key on the token ("pkcs11:..." URI or id)
# and in both cases:
#   ORVANA_SIGN_PASSWORD        the PKCS#12 password or the token's PIN
#   ORVANA_SIGN_PASSWORD_FILE   ... or a file holding it (first line)
#   ORVANA_SIGN_TIMESTAMP_URL   an RFC 3161 time-stamp server; "none" signs
#                               without a time stamp (offline tests only)
#
# The password reaches osslsigncode through a pipe, never on its command
# line (where every user of the machine could read it) or in the build log.
# Without a certificate the files stay as they are and the script says so.
# Usage: sign.sh <file>...
set -euo pipefail
say() { echo "sign: $*"; }

if [ -z "${ORVANA_SIGN_PKCS12:-}" ] && [ -z "${ORVANA_SIGN_PKCS11_MODULE:-}" ]; then
  for f in "$@"; do say "NOT signed (no certificate given, see packaging/windows/sign.sh): $(basename "$f")"; done
  exit 0
fi
command -v osslsigncode >/dev/null || { say "osslsigncode not found (Debian package osslsigncode)"; exit 1; }

key_args=()
if [ -n "${ORVANA_SIGN_PKCS12:-}" ]; then
  [ -r "$ORVANA_SIGN_PKCS12" ] || { say "cannot read ORVANA_SIGN_PKCS12 ($ORVANA_SIGN_PKCS12)"; exit 1; }
  key_args=(-pkcs12 "$ORVANA_SIGN_PKCS12")
else
  : "${ORVANA_SIGN_PKCS11_CERT:?ORVANA_SIGN_PKCS11_CERT must name the certificate chain}"
  : "${ORVANA_SIGN_PKCS11_KEY:?ORVANA_SIGN_PKCS11_KEY must name the key on the token}"
  key_args=(-pkcs11module "$ORVANA_SIGN_PKCS11_MODULE" -certs "$ORVANA_SIGN_PKCS11_CERT" -key "$ORVANA_SIGN_PKCS11_KEY")
fi

password() {
  if [ -n "${ORVANA_SIGN_PASSWORD_FILE:-}" ]; then head -n 1 "$ORVANA_SIGN_PASSWORD_FILE" | tr -d '\r\n'
  else printf '%s' "${ORVANA_SIGN_PASSWORD:-}"; fi
}

case "${ORVANA_SIGN_TIMESTAMP_URL:-}" in
  "") say "ORVANA_SIGN_TIMESTAMP_URL must name an RFC 3161 time-stamp server (or be \"none\")"; exit 1 ;;
  none) ts_args=(); say "WITHOUT a time stamp (ORVANA_SIGN_TIMESTAMP_URL=none): the signatures end with the certificate" ;;
  *) ts_args=(-ts "$ORVANA_SIGN_TIMESTAMP_URL") ;;
esac

for f in "$@"; do
  out="$f.signing"
  rm -f "$out"
  if ! password | osslsigncode sign "${key_args[@]}" -readpass /dev/stdin -h sha256 -n OrvanaIF \
      "${ts_args[@]}" -in "$f" -out "$out" >"$out.log" 2>&1; then
    cat "$out.log" >&2
    rm -f "$out" "$out.log"
    say "signing $(basename "$f") failed"
    exit 1
  fi
  rm -f "$out.log"
  mv -f "$out" "$f"
  say "signed: $(basename "$f")"
done
