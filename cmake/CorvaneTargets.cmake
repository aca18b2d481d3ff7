# Compiler settings every Corvane target shares.
function(cv_target_defaults target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow
    -Wnon-virtual-dtor -Wcast-align -Wformat=2 -Wimplicit-fallthrough)
  if(CV_WARNINGS_AS_ERRORS)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
  if(CV_SANITIZE)
    target_compile_options(${target} PRIVATE -fsanitize=address,undefined -fno-omit-frame-pointer
      -fno-sanitize-recover=undefined)
    target_link_options(${target} PRIVATE -fsanitize=address,undefined)
  endif()
  # Under libFuzzer the libraries a target reaches carry the coverage counters and the
  # sanitizers too: without them the fuzzer is blind to the parser's branches and its memory
  # errors go unseen. Undefined behaviour stops the run, so the fuzzer records it as a crash.
  if(CV_FUZZ)
    target_compile_options(${target} PRIVATE -fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
      -fno-sanitize-recover=undefined)
    target_link_options(${target} PRIVATE -fsanitize=address,undefined)
  endif()
endfunction()

# A GoogleTest program registered with ctest under one label (the discovered tests' properties
# go through a generated script that cannot carry a list).
# The test main (tests/support) gives every test program a settings sandbox of its own.
# cv_add_test(NAME SOURCES … LIBS … LABELS label [PROPERTIES name value …]): a GoogleTest
# program whose tests ctest lists one by one, with the test properties given.
function(cv_add_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;LABELS;PROPERTIES" ${ARGN})
  list(LENGTH ARG_LABELS count)
  if(NOT count EQUAL 1)
    message(FATAL_ERROR "cv_add_test(${name}): give exactly one label")
  endif()
  add_executable(${name} ${ARG_SOURCES})
  cv_target_defaults(${name})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} cvtestsupport GTest::gtest GTest::gmock)
  gtest_discover_tests(${name}
    DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS ${ARG_LABELS} TIMEOUT 300 ${ARG_PROPERTIES})
endfunction()

# The file version a package's exported record reports: the project version plus the build
# number CV_BUILD_NUMBER, as CV_FILE_VERSION_MAJOR … CV_FILE_VERSION_BUILD.
set(CV_BUILD_NUMBER 1 CACHE STRING "Build number in the packages' file versions")
function(cv_package_version target)
  target_compile_definitions(${target} PRIVATE
    CV_FILE_VERSION_MAJOR=${PROJECT_VERSION_MAJOR} CV_FILE_VERSION_MINOR=${PROJECT_VERSION_MINOR}
    CV_FILE_VERSION_RELEASE=${PROJECT_VERSION_PATCH} CV_FILE_VERSION_BUILD=${CV_BUILD_NUMBER})
endfunction()

# The installed program lives in one folder, <prefix>/lib/corvane: programs, libraries and
# plug-in packages side by side, with HELP/, TEMPLATES/ and examples/. The program finds its
# folder through /proc/self/exe, and every ELF file finds the libraries through the RPATH
# $ORIGIN; <prefix>/bin holds links to the programs.
set(CV_INSTALL_DIR lib/corvane)

# Installs a shared library or a plug-in package of ours into the program folder.
function(cv_install_library)
  install(TARGETS ${ARGN} LIBRARY DESTINATION ${CV_INSTALL_DIR} RUNTIME DESTINATION ${CV_INSTALL_DIR})
endfunction()

# Installs a program into the program folder and links <prefix>/bin/<name> to it (a relative
# link, so that the tree can be moved and packaged).
function(cv_install_program target name)
  install(TARGETS ${target} RUNTIME DESTINATION ${CV_INSTALL_DIR})
  install(CODE "
    set(bin \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/bin\")
    file(MAKE_DIRECTORY \"\${bin}\")
    message(STATUS \"Installing: \${bin}/${name}\")
    file(CREATE_LINK \"../${CV_INSTALL_DIR}/$<TARGET_FILE_NAME:${target}>\" \"\${bin}/${name}\" SYMBOLIC)
  ")
endfunction()
