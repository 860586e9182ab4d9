# The Windows console program under Wine against the unit's real hidraw node (sourced by
# checks.sh). hidapi's Windows backend needs configuration manager functions that Wine lacks;
# the test-only cfgmgr32 stand-in supplies them. Until the rig runs Wine, the check says so.

if [ ! -f "$ROOT/tests/wine/cfgmgr32/cfgmgr32.c" ]; then
  not_run "wine: the Windows console program lists and flashes the unit byte-exact" \
    "needs the test-only cfgmgr32 stand-in (tests/wine/cfgmgr32), which this tree does not have"
else
  not_run "wine: the Windows console program lists and flashes the unit byte-exact" \
    "the rig does not run Wine in the guest yet (a Windows build, the stand-in and a prefix per boot)"
fi
