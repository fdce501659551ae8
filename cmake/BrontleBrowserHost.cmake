# brontle-browser-host: the native-messaging host of the browser extension under browser/.
# No Qt: it links the core's address and Base64 code and starts brontle-reader with /s or /w;
# it reads the store (never writes it) to tell which of a page's feeds are subscribed already.
include(GNUInstallDirs)
find_package(nlohmann_json 3 REQUIRED)
# The name the extension asks the browser for; the registration files carry it.
set(kBrowserHostName org.brontle.reader)

file(GLOB browserhost_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/browserhost/*.cpp)
list(FILTER browserhost_sources EXCLUDE REGEX "/main\\.cpp$")
add_library(brontle_browserhost STATIC ${browserhost_sources})
target_include_directories(brontle_browserhost PUBLIC ${CMAKE_SOURCE_DIR}/src)
# The store only to read, for the panel, which feeds the user subscribes to already.
target_link_libraries(brontle_browserhost PUBLIC brontle_store brontle_platform brontle_common
                      nlohmann_json::nlohmann_json)

add_executable(brontle-browser-host ${CMAKE_SOURCE_DIR}/src/browserhost/main.cpp)
target_link_libraries(brontle-browser-host PRIVATE brontle_browserhost)

install(TARGETS brontle-browser-host RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(DIRECTORY ${CMAKE_SOURCE_DIR}/browser/extension/
        DESTINATION ${CMAKE_INSTALL_DATADIR}/brontle-reader/browser-extension)

# The browsers' system-wide registration, made by the installed host itself: Firefox's in
# <prefix>/lib/mozilla, Chromium's and Chrome's in /etc (their only system folders) as links to a
# file under the prefix, so the package owns them and they go when it is removed. A prefix other
# than /usr keeps everything below it (<prefix>/etc).
install(CODE "
  set(prefix \"\${CMAKE_INSTALL_PREFIX}\")
  set(host \"\${prefix}/${CMAKE_INSTALL_BINDIR}/brontle-browser-host\")
  if(prefix STREQUAL \"/usr\")
    set(etc \"/etc\")
  else()
    set(etc \"\${prefix}/etc\")
  endif()
  set(root \"\$ENV{DESTDIR}\")
  set(shared \"\${prefix}/share/brontle-reader-browser-host\")
  file(MAKE_DIRECTORY \"\${root}\${shared}\" \"\${root}\${prefix}/lib/mozilla/native-messaging-hosts\")
  foreach(kind chromium firefox)
    execute_process(COMMAND \"$<TARGET_FILE:brontle-browser-host>\" --manifest \${kind} \"\${host}\"
                    OUTPUT_FILE \"\${root}\${shared}/\${kind}.json\" RESULT_VARIABLE failed)
    if(failed)
      message(FATAL_ERROR \"brontle-browser-host --manifest \${kind} failed\")
    endif()
  endforeach()
  file(RENAME \"\${root}\${shared}/firefox.json\"
       \"\${root}\${prefix}/lib/mozilla/native-messaging-hosts/${kBrowserHostName}.json\")
  foreach(folder chromium/native-messaging-hosts opt/chrome/native-messaging-hosts)
    file(MAKE_DIRECTORY \"\${root}\${etc}/\${folder}\")
    file(CREATE_LINK \"\${shared}/chromium.json\" \"\${root}\${etc}/\${folder}/${kBrowserHostName}.json\"
         SYMBOLIC)
  endforeach()
  message(STATUS \"Installing: browser registration for \${host}\")
")

# `cmake --build build --target install-browser-host`: the per-user manifests for Chromium,
# Chrome and Firefox, naming this build's host.
add_custom_target(install-browser-host
  COMMAND brontle-browser-host --install
  DEPENDS brontle-browser-host
  COMMENT "Registering brontle-browser-host with the browsers of this user"
  VERBATIM)

if(BRONTLE_BUILD_TESTS)
  enable_testing()
  find_package(GTest REQUIRED)
  include(GoogleTest)
  file(GLOB browserhost_test_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/browserhost/*.cpp)
  if(browserhost_test_sources)
    add_executable(test_browserhost ${browserhost_test_sources})
    target_link_libraries(test_browserhost PRIVATE brontle_browserhost brontle_testsupport
                          GTest::gtest_main OpenSSL::Crypto)
    target_compile_definitions(test_browserhost PRIVATE
      BRONTLE_BROWSER_HOST_PATH="$<TARGET_FILE:brontle-browser-host>")
    add_dependencies(test_browserhost brontle-browser-host)
    gtest_discover_tests(test_browserhost DISCOVERY_TIMEOUT 60
      PROPERTIES LABELS "browserhost" TIMEOUT 120)
  endif()

  # The extension in a real Chromium, its host and a running reader (label "browser").
  if(TARGET brontle-reader AND EXISTS ${CMAKE_SOURCE_DIR}/tests/browserhost/browser_e2e.py)
    # Under a display of its own the reader shows real windows, so the test also confirms the
    # New Feed dialog as a user does and finds the feed in the tree.
    add_test(NAME browser.ExtensionEndToEnd
      COMMAND xvfb-run -a python3 ${CMAKE_SOURCE_DIR}/tests/browserhost/browser_e2e.py
              --extension ${CMAKE_SOURCE_DIR}/browser/extension
              --host $<TARGET_FILE:brontle-browser-host>
              --reader $<TARGET_FILE:brontle-reader>
              --cli $<TARGET_FILE:brontle>
              --app-dir ${BRONTLE_APP_DIR})
    set_tests_properties(browser.ExtensionEndToEnd PROPERTIES
      LABELS "browser" TIMEOUT 240 SKIP_RETURN_CODE 77)
  endif()
endif()
