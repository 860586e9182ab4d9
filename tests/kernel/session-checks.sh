# A user with a local session (sourced by checks.sh after package-checks.sh): an autologin on
# the first virtual console (start_session, at the start of the checks, so that the login
# runs beside them) gives the user a logind session on seat0, and the package's rule
# (TAG+="uaccess") gives that user the unit's node without the access group, also at the node
# the unit comes back at after its restart.

if [ ! -x /usr/bin/device-updater-cli ]; then
  fail "session: a user with a local session writes the unit" "not run, the package is not installed (package-checks.sh)"
elif ! under_systemd; then
  fail "session: a user with a local session writes the unit" "not run, the guest did not boot systemd"
else
  seat_session() { loginctl list-sessions --no-legend | grep -q " $desk .*seat0"; }
  eventually 60 seat_session
  loginctl list-sessions --no-legend
  check "session: the autologin gives the user a logind session on seat0" seat_session
  plug 1 1.0.0 "${updating[@]}"
  not_in_group() { ! id -nG "$desk" | grep -qw device-updater; }
  check "session: the user is not in the access group" not_in_group
  runuser -u "$desk" -- env HOME="/home/$desk" /usr/bin/device-updater-cli flash "$image" --json > "$work/session.out" 2>&1
  echo $? > "$work/session.rc"; cat "$work/session.out"
  check "session: the user writes the unit byte-exact through the rule's uaccess, across its restart" written_exactly session 1
  check "session: ... and the unit at its new node is verified" expect_in "$work/session.out" "reports version 2.0.0"
  unplug 1
fi
