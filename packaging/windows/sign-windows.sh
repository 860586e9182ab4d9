#!/usr/bin/env bash
# Signs Windows files in place with Authenticode (Debian's osslsigncode): an .exe, or an .msi.
#
#   DU_SIGN_CERT=cert.pem DU_SIGN_KEY=key.pem packaging/windows/sign-windows.sh FILE...
#
# DU_SIGN_CERT: the code-signing certificate (PEM; may hold its intermediate certificates too),
# DU_SIGN_KEY: its private key (PEM, unencrypted), DU_SIGN_CHAIN: more certificates to embed,
# DU_SIGN_TIMESTAMP: the URL of a time-stamping service (without one, the signature is valid
# only while the certificate is).
set -euo pipefail
: "${DU_SIGN_CERT:?the certificate to sign with}" "${DU_SIGN_KEY:?its private key}"

for file in "$@"; do
  options=(-certs "$DU_SIGN_CERT" -key "$DU_SIGN_KEY" -h sha256 -n "Device Updater")
  [ -n "${DU_SIGN_CHAIN:-}" ] && options+=(-ac "$DU_SIGN_CHAIN")
  [ -n "${DU_SIGN_TIMESTAMP:-}" ] && options+=(-t "$DU_SIGN_TIMESTAMP")
  case "$file" in *.msi) options+=(-add-msi-dse) ;; esac
  rm -f "$file.signed"
  osslsigncode sign "${options[@]}" -in "$file" -out "$file.signed" >/dev/null
  mv "$file.signed" "$file"
  echo "sign-windows: signed $(basename "$file")"
done
