# Shared build helpers: warnings, the layer libraries, the test binaries.
function(pellaro_warnings target)
  if(MSVC)
    target_compile_options(${target} PRIVATE /W4)
  else()
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic)
  endif()
endfunction()

# One static library per layer folder, its files listed by that folder.
function(pellaro_library name)
  add_library(${name} STATIC ${ARGN})
  pellaro_warnings(${name})
  # Only the layers that use Qt run moc; the rest are plain C++.
  set_target_properties(${name} PROPERTIES AUTOMOC OFF)
endfunction()

# One GoogleTest binary; GUI test binaries link the offscreen harness (tests/support).
function(pellaro_test name)
  cmake_parse_arguments(T "GUI" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  pellaro_warnings(${name})
  if(T_GUI)
    target_link_libraries(${name} PRIVATE pellaro_gui_test_main ${T_LIBS})
  else()
    target_link_libraries(${name} PRIVATE pellaro_test_support GTest::gtest_main ${T_LIBS})
  endif()
  if(CMAKE_CROSSCOMPILING)
    # Under an emulator (Wine) a process per binary: listing and starting one per case costs too much.
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES TIMEOUT 300)
  else()
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
      PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 300)
  endif()
endfunction()
