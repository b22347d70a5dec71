#!/usr/bin/env bash
# Authenticode signing of every shipped Windows file with a throw-away
# certificate: the executables are signed as the build stages them
# (packaging/windows/sign.sh), packaged into the setup program and the
# Windows Installer package, and those are signed in turn. Each file is
# checked with `osslsigncode verify`, also the executables taken back out of
# the package; a tampered copy of each must fail. Offline, so the signatures
# carry no time stamp (ORVANA_SIGN_TIMESTAMP_URL=none).
# Called by scripts/windows-tests.sh after the cross-build.
# Usage: windows-signing-test.sh <windows build folder>
set -euo pipefail
WIN_BUILD=$(cd "$1" && pwd)
ROOT=$(cd "$(dirname "$0")/.." && pwd)
say() { echo "signing-test: $*"; }
WINE=${WINE:-}
# shellcheck source=windows-install-checks.sh
. "$ROOT/scripts/windows-install-checks.sh"
SIGN="$ROOT/packaging/windows/sign.sh"
STAGE="$WIN_BUILD/packaging/windows/stage"
VERSION=$(sed -n 's/^project(OrvanaIF VERSION \([0-9.]*\).*/\1/p' "$ROOT/CMakeLists.txt")

T=$(mktemp -d /tmp/orvana-signing-test.XXXXXX)
trap 'rm -rf "$T"' EXIT
unset ORVANA_SIGN_PKCS12 ORVANA_SIGN_PKCS11_MODULE ORVANA_SIGN_PASSWORD ORVANA_SIGN_PASSWORD_FILE ORVANA_SIGN_TIMESTAMP_URL

# --- without a certificate: the file stays as it is, and the build says so
cp "$STAGE/OrvanaRK.exe" "$T/unsigned.exe"
out=$(bash "$SIGN" "$T/unsigned.exe")
check "without a certificate sign.sh says the file is not signed" [ "$out" = "sign: NOT signed (no certificate given, see packaging/windows/sign.sh): unsigned.exe" ]
check "... and leaves it unchanged" cmp -s "$STAGE/OrvanaRK.exe" "$T/unsigned.exe"

# --- a throw-away code-signing certificate; key and password stay in $T
openssl rand -hex 16 >"$T/password"
openssl req -x509 -newkey rsa:2048 -nodes -keyout "$T/key.pem" -out "$T/cert.pem" -days 2 \
  -subj "/CN=OrvanaIF throw-away signer/O=Norvadex" \
  -addext "keyUsage=critical,digitalSignature" -addext "extendedKeyUsage=codeSigning" 2>/dev/null
openssl pkcs12 -export -inkey "$T/key.pem" -in "$T/cert.pem" -out "$T/signer.p12" -passout "file:$T/password"
rm -f "$T/key.pem"
export ORVANA_SIGN_PKCS12="$T/signer.p12" ORVANA_SIGN_PASSWORD_FILE="$T/password" ORVANA_SIGN_TIMESTAMP_URL=none

verified() { osslsigncode verify -in "$1" -CAfile "$T/cert.pem" >"$T/verify.txt" 2>&1 || { tail -5 "$T/verify.txt" | sed 's/^/    /'; return 1; }; }
refused() { ! osslsigncode verify -in "$1" -CAfile "$T/cert.pem" >/dev/null 2>&1; }
# One byte changed in the middle of the file, inside what the signature covers.
tampered_copy() {
  local copy="$T/tampered-$(basename "$1")" at byte
  cp "$1" "$copy"
  at=$(( $(stat -c %s "$copy") / 3 ))
  byte=$(od -An -tu1 -j "$at" -N1 "$copy" | tr -d ' ')
  printf "\\$(printf '%03o' $(( byte ^ 0xff )))" | dd of="$copy" bs=1 seek="$at" conv=notrunc 2>/dev/null
  echo "$copy"
}

# --- the executables, signed as the build stages them
mkdir -p "$T/stage"
cp "$STAGE"/* "$T/stage/"
signed=("$T/stage/OrvanaIF.exe" "$T/stage/OrvanaRK.exe")
# The setup DLL (custom actions, the data folder's routine) is built with
# both packages.
if [ -f "$WIN_BUILD/packaging/windows/OrvanaMsiActions.dll" ]; then
  cp "$WIN_BUILD/packaging/windows/OrvanaMsiActions.dll" "$T/OrvanaMsiActions.dll"
  signed+=("$T/OrvanaMsiActions.dll")
fi
check "sign.sh signs the executables (and the custom-action DLL)" bash "$SIGN" "${signed[@]}"
for f in "${signed[@]}"; do
  check "$(basename "$f") verifies" verified "$f"
  check "a tampered $(basename "$f") fails verification" refused "$(tampered_copy "$f")"
done

# --- a wrong password signs nothing
cp "$STAGE/OrvanaRK.exe" "$T/wrong-password.exe"
echo "not the password" >"$T/wrong"
check "a wrong password fails and leaves the file unsigned" \
  bash -c "! ORVANA_SIGN_PASSWORD_FILE='$T/wrong' bash '$SIGN' '$T/wrong-password.exe' >/dev/null 2>&1 && cmp -s '$STAGE/OrvanaRK.exe' '$T/wrong-password.exe'"

# --- the setup program from the signed files, its uninstaller signed inside
if command -v makensis >/dev/null && [ -f "$T/OrvanaMsiActions.dll" ]; then
  SETUP="$T/OrvanaIF-$VERSION-setup.exe"
  makensis -V1 -WX -NOCD -DVERSION="$VERSION" -DSTAGE="$T/stage" -DOUTFILE="$SETUP" -DWITH_ORVANAIF \
    -DACTIONS_DLL="$T/OrvanaMsiActions.dll" "-DSIGN=bash $SIGN" "$ROOT/packaging/windows/OrvanaIF.nsi" >"$T/makensis.txt" 2>&1 || cat "$T/makensis.txt"
  check "the setup program is signed after it is built" bash "$SIGN" "$SETUP"
  check "the setup program verifies" verified "$SETUP"
  check "a tampered setup program fails verification" refused "$(tampered_copy "$SETUP")"
  check "its uninstaller was signed when it went in" grep -q "signed: " "$T/makensis.txt"
else
  say "no makensis or no setup DLL: the setup program's signature is not tested"
fi

# --- the Windows Installer package from the signed files
if command -v wixl >/dev/null && command -v msibuild >/dev/null && [ -f "$T/OrvanaMsiActions.dll" ]; then
  MSI="$T/OrvanaIF-$VERSION-x64.msi"
  cmake -DVERSION="$VERSION" -DSTAGE="$T/stage" -DACTIONS_DLL="$T/OrvanaMsiActions.dll" -DICON="$ROOT/ui/win32/orvana.ico" \
    -DOUTPUT="$MSI" -P "$ROOT/packaging/windows/build_msi.cmake" >"$T/wixl.txt" 2>&1 || cat "$T/wixl.txt"
  check "the package is signed after it is built" bash "$SIGN" "$MSI"
  check "the package verifies" verified "$MSI"
  cp "$MSI" "$T/changed.msi"
  msibuild "$T/changed.msi" -q "UPDATE \`Property\` SET \`Value\` = 'C:\\elsewhere' WHERE \`Property\` = 'ARPPRODUCTICON'"
  check "a package changed after signing fails verification" refused "$T/changed.msi"
  mkdir -p "$T/unpacked"
  (cd "$T/unpacked" && msiextract "$MSI" >/dev/null)
  for exe in OrvanaIF.exe OrvanaRK.exe; do
    found=$(find "$T/unpacked" -name "$exe" | head -1)
    check "$exe taken out of the package is the signed one" bash -c "[ -n '$found' ] && cmp -s '$found' '$T/stage/$exe'"
    check "$exe taken out of the package verifies" verified "$found"
  done
else
  say "no wixl/msitools: the package's signature is not tested"
fi

if [ "$failures" -ne 0 ]; then
  say "$failures check(s) failed"
  exit 1
fi
say "all checks passed"
