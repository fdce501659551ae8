# Tests of the reader program that need more than test_app's own sources: the weblog editor's
# round trip against the shared WordPress peer, whose starter lives with the weblog tests.
if(TARGET test_app)
  target_sources(test_app PRIVATE ${CMAKE_SOURCE_DIR}/tests/weblog/wordpress/WordPressPeer.cpp)
endif()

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
