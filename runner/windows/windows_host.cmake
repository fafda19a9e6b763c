# zentora_Sellers.exe: the Win32 host, its resources and the engine it embeds (Qt when the
# build has Qt for Windows, else the stub engine).
enable_language(RC)

# The names and the version come from the build settings, as the application's do.
file(READ ${ZENTORA_SOURCE_ROOT}/app/build_settings.h.in runner_settings)
foreach(name CompanyName ProductName Version)
  if(NOT runner_settings MATCHES "k${name} = \"([^\"]*)\"")
    message(FATAL_ERROR "app/build_settings.h.in has no k${name}")
  endif()
  set(runner_${name} "${CMAKE_MATCH_1}")
endforeach()
if(NOT runner_Version MATCHES "^([0-9]+)\\.([0-9]+)\\.([0-9]+)\\+([0-9]+)$")
  message(FATAL_ERROR "the version ${runner_Version} is not major.minor.patch+build")
endif()
set(RUNNER_VERSION_COMMAS "${CMAKE_MATCH_1},${CMAKE_MATCH_2},${CMAKE_MATCH_3},${CMAKE_MATCH_4}")
set(RUNNER_COMPANY_NAME "${runner_CompanyName}")
set(RUNNER_PRODUCT_NAME "${runner_ProductName}")
set(RUNNER_VERSION "${runner_Version}")
set(RUNNER_INTERNAL_NAME zentora_Sellers)
set(RUNNER_COPYRIGHT "Copyright (C) ${runner_CompanyName}. All rights reserved.")

# The icon: PNG images of the program's picture, written by our icon writer.
set(RUNNER_ICON_FILE ${CMAKE_CURRENT_BINARY_DIR}/app_icon.ico)
set(runner_icon_source ${ZENTORA_SOURCE_ROOT}/assets/app_icon.png)
if(ZENTORA_ICON_WRITER)
  set(runner_icon_writer ${ZENTORA_ICON_WRITER})
elseif(NOT CMAKE_SOURCE_DIR STREQUAL CMAKE_CURRENT_SOURCE_DIR AND NOT CMAKE_CROSSCOMPILING)
  set(runner_icon_writer $<TARGET_FILE:icon_writer>)
else()
  message(FATAL_ERROR "set ZENTORA_ICON_WRITER to a build of tools/icon_writer for this machine")
endif()
add_custom_command(OUTPUT ${RUNNER_ICON_FILE}
  COMMAND ${runner_icon_writer} ${runner_icon_source} ${RUNNER_ICON_FILE}
  DEPENDS ${runner_icon_source} ${runner_icon_writer}
  COMMENT "Writing the program's icon"
  VERBATIM)

set(RUNNER_MANIFEST_FILE ${CMAKE_CURRENT_SOURCE_DIR}/resources/runner.exe.manifest)
set(runner_rc ${CMAKE_CURRENT_BINARY_DIR}/runner.rc)
configure_file(resources/runner.rc.in ${runner_rc} @ONLY)
set_source_files_properties(${runner_rc} PROPERTIES OBJECT_DEPENDS "${RUNNER_ICON_FILE};${RUNNER_MANIFEST_FILE}")

if(TARGET runner_engine_qt)
  set(runner_engine_impl runner_engine_qt)
else()
  add_library(runner_engine_stub STATIC engine/stub_engine.cpp)
  target_link_libraries(runner_engine_stub PUBLIC runner_engine user32 shcore)
  set(runner_engine_impl runner_engine_stub)
endif()

add_executable(zentora_Sellers WIN32
  windows/main_win.cpp
  windows/win32_window.cpp windows/win32_window.h
  windows/engine_window.cpp windows/engine_window.h
  ${runner_rc})
target_link_libraries(zentora_Sellers PRIVATE runner_core ${runner_engine_impl}
  user32 kernel32 shell32 ole32 advapi32 dwmapi shcore)
set_target_properties(zentora_Sellers PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
if(MINGW)
  # One file: the compiler's run-time libraries are linked in, not shipped beside it.
  target_compile_options(zentora_Sellers PRIVATE -municode)
  target_link_options(zentora_Sellers PRIVATE -municode -mwindows -static)
endif()
if(TARGET app)
  add_dependencies(zentora_Sellers app)
endif()
