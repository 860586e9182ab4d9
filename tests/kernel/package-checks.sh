# The Debian package in the guest (sourced by checks.sh after core-checks.sh): installed with
# apt, used by a user who is not root and has no local session: first refused with the right
# advice, then, in the package's access group, writing the unit.

user=rigtester
useradd -m -s /bin/bash "$user"
# as_user COMMAND...: a new login of the user, without a session of logind.
as_user() { runuser -u "$user" -- env HOME="/home/$user" "$@"; }
run_as_user() { local name="$1"; shift; as_user "$@" > "$work/$name.out" 2>&1; echo $? > "$work/$name.rc"; echo "-- $name: $* (status $(cat "$work/$name.rc"))"; cat "$work/$name.out"; }

# Not one sentence pointing into a source tree when the package is there.
expect_not_in() { ! grep -qF -- "$2" "$work/$1.out" || { echo "'$2' in: $(tr '\n' ' ' < "$work/$1.out" | cut -c1-400)"; return 1; }; }
node_owned() { local node; node=$(unit_hidraw 1) && [ "$(stat -c '%G %a' "$node")" = "$1" ] || { echo "$node is $(stat -c '%G %a' "$node")"; return 1; }; }

deb=$(ls "$ROOT"/dist/device-updater_*.deb 2>/dev/null | head -n 1)
plug 1 1.0.0 "${updating[@]}"
run_as_user no-rule "$cli" flash "$image" --json
check "no rule: the user is told the rule is missing and how to install it" \
  expect_result no-rule 6 "udev rule, which opens these devices to their users, is not installed" "sudo apt install --reinstall device-updater"

if [ -z "$deb" ]; then
  fail "package: installed with apt" "not run, no package in dist/ (make it with: BUILD_DIR=build scripts/package.sh)"
else
  # The package's dependencies are this machine's own: apt reads no archive lists here (a
  # minute under the emulator), and the manual pages' index is not rebuilt.
  apt_start=$SECONDS
  rm -f /var/lib/man-db/auto-update
  DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends \
      -o Dir::Etc::SourceList=/dev/null -o Dir::Etc::SourceParts=/dev/null -o Dir::State::Lists=/tmp/no-lists \
      "$deb" > "$work/apt.out" 2>&1; echo $? > "$work/apt.rc"
  echo "apt install took $((SECONDS - apt_start)) s"
  cat "$work/apt.out"
  installed() { expect_status apt 0 && [ -x /usr/bin/device-updater-cli ] && [ -f /usr/lib/udev/rules.d/70-device-updater.rules ] && getent group device-updater; }
  check "package: installed with apt, its rule in place and its group made" installed
  plug 1 1.0.0 "${updating[@]}"
  check "package: the rule gives the node to the group device-updater (mode 0660)" node_owned "device-updater 660"
  run_as_user no-session /usr/bin/device-updater-cli flash "$image" --json
  check "package: a user without a session or the group is told what is missing" \
    expect_result no-session 6 "no such session here" "sudo adduser $user device-updater"
  check "package: that advice points into no source tree" expect_not_in no-session "packaging/linux"
  check "package: the refused user wrote nothing" expect_unwritten 1
  adduser --quiet "$user" device-updater
  run_as_user in-group /usr/bin/device-updater-cli flash "$image" --json
  check "package: a member of the group without a session writes the unit byte-exact, across its restart" written_exactly in-group 1
  check "package: ... and the unit at its new node is verified" expect_in "$work/in-group.out" "reports version 2.0.0"
fi
unplug 1
