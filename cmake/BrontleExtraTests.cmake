# Tests of the reader program that run in a setting of their own.

# Insert 'Now Playing' against MPRIS players on a bus of the test's own: dbus-run-session starts a
# private session bus, test_app's NowPlayingBus tests start small players on it (dbus-python) and
# run only when BRONTLE_NOWPLAYING_BUS=1, so the user's own session bus is never touched.
find_program(BRONTLE_DBUS_RUN_SESSION dbus-run-session)
if(TARGET test_app AND BRONTLE_DBUS_RUN_SESSION)
  add_test(NAME app.NowPlayingOnPrivateBus
    COMMAND ${BRONTLE_DBUS_RUN_SESSION} -- $<TARGET_FILE:test_app> --gtest_filter=NowPlayingBusTest.*)
  set_tests_properties(app.NowPlayingOnPrivateBus PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;BRONTLE_NOWPLAYING_BUS=1;BRONTLE_APP_DIR=${BRONTLE_APP_DIR}"
    LABELS "app" TIMEOUT 300)
endif()
