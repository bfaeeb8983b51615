#!/bin/sh
# Prepares this machine for bench_ftp_upload; safe to run again. Needs root.
#  - installs vsftpd (Debian package) when missing; the benchmark starts its own instance;
#  - creates the system user "ulvobench" (no login shell, home /var/tmp/ulvobench) that the
#    benchmark's server logs in, and sets its password to the line read on standard input
#    (the benchmark passes a fresh random one each run);
#  - writes the PAM service "ulvobench-ftp": Debian's "vsftpd" service also requires a login
#    shell listed in /etc/shells, which this user must not have.
set -e
USER_NAME=ulvobench
HOME_DIR=/var/tmp/ulvobench
PAM_FILE=/etc/pam.d/ulvobench-ftp

if [ "$(id -u)" != 0 ]; then
  echo "ftp-bench-setup.sh: run as root" >&2
  exit 1
fi

if ! dpkg-query -W -f='${Status}' vsftpd 2>/dev/null | grep -q "install ok installed"; then
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq vsftpd
  # The package starts a system-wide server on port 21; the benchmark does not use it.
  if command -v systemctl >/dev/null 2>&1; then
    systemctl disable --now vsftpd >/dev/null 2>&1 || true
  fi
fi

if ! getent passwd "$USER_NAME" >/dev/null; then
  useradd --system --no-create-home --home-dir "$HOME_DIR" --shell /usr/sbin/nologin "$USER_NAME"
fi
mkdir -p "$HOME_DIR"
chown "$USER_NAME:" "$HOME_DIR"
chmod 700 "$HOME_DIR"

if [ ! -f "$PAM_FILE" ]; then
  cat > "$PAM_FILE" <<'PAM'
# Logins of the benchmark's own FTP server (bench_ftp_upload), user ulvobench only.
auth     required pam_succeed_if.so user = ulvobench
@include common-auth
@include common-account
@include common-session
PAM
fi

IFS= read -r password
if [ -z "$password" ]; then
  echo "ftp-bench-setup.sh: no password on standard input" >&2
  exit 1
fi
# SHA-512 (5000 rounds) rather than the default yescrypt: a login costs some 0.05 s instead of
# 0.5 s, which would otherwise weigh on every timed session. The password is random and
# the user has no shell.
printf '%s:%s\n' "$USER_NAME" "$password" | chpasswd -c SHA512
