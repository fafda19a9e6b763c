# Builds zentora_Sellers.exe with the mingw-w64 toolchain and checks what the program file
# carries: a 64-bit GUI program bound only to system libraries, its version resource, its
# manifest and its window class. Run by ctest with SOURCE_DIR, BUILD_DIR, GENERATOR and
# ICON_WRITER.
cmake_minimum_required(VERSION 3.25)
set(triple x86_64-w64-mingw32)
foreach(tool ${triple}-g++-posix ${triple}-windres ${triple}-objdump ${triple}-strings)
  find_program(found_${tool} ${tool})
  if(NOT found_${tool})
    message(FATAL_ERROR "${tool} is missing: scripts/install-deps installs the mingw-w64 toolchain")
  endif()
endforeach()
set(objdump ${found_${triple}-objdump})
set(strings ${found_${triple}-strings})

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT code EQUAL 0)
    string(REPLACE ";" " " line "${ARGN}")
    message(FATAL_ERROR "${line} failed (${code}):\n${out}\n${err}")
  endif()
  set(output "${out}" PARENT_SCOPE)
endfunction()

run(${CMAKE_COMMAND} -S ${SOURCE_DIR}/runner -B ${BUILD_DIR} -G ${GENERATOR}
    -DCMAKE_TOOLCHAIN_FILE=${SOURCE_DIR}/cmake/mingw-w64-x86_64.cmake
    -DCMAKE_BUILD_TYPE=Release
    -DZENTORA_ICON_WRITER=${ICON_WRITER})
run(${CMAKE_COMMAND} --build ${BUILD_DIR} --target zentora_Sellers --parallel 2)

set(exe ${BUILD_DIR}/bin/zentora_Sellers.exe)
if(NOT EXISTS ${exe})
  message(FATAL_ERROR "the build made no ${exe}")
endif()
set(failures "")
macro(fail text)
  string(APPEND failures "\n  ${text}")
endmacro()

# The headers and the import table.
run(${objdump} -p ${exe})
set(headers "${output}")
if(NOT headers MATCHES "\nMagic[ \t]+020b[ \t]")
  fail("not a PE32+ program")
endif()
if(NOT headers MATCHES "\nSubsystem[ \t]+00000002[ \t]")
  fail("not a program of the Windows GUI subsystem")
endif()
string(REGEX MATCHALL "DLL Name: [^\n]+" imports "${headers}")
set(allowed kernel32.dll user32.dll shell32.dll ole32.dll advapi32.dll dwmapi.dll shcore.dll msvcrt.dll)
set(imported "")
foreach(line ${imports})
  string(REGEX REPLACE "^DLL Name: *" "" dll "${line}")
  string(STRIP "${dll}" dll)
  string(TOLOWER "${dll}" dll)
  list(APPEND imported ${dll})
  if(NOT dll IN_LIST allowed)
    fail("imports ${dll}")
  endif()
endforeach()
if(NOT "user32.dll" IN_LIST imported)
  fail("no import table read: ${imported}")
endif()

run(${objdump} -h ${exe})
if(NOT output MATCHES " \\.rsrc ")
  fail("no .rsrc section")
endif()

# The resources by type, id and language: the icon group 101 of six images (6 + 6 x 14
# bytes), the version resource and the manifest, all in U.S. English.
string(FIND "${headers}" "The .rsrc Resource Directory section" at)
if(at EQUAL -1)
  fail("no resource directory")
else()
  string(SUBSTRING "${headers}" ${at} -1 directory)
  set(line "[^\n]*\n[^\n]*")
  set(resource "Entry: ID: 0x0000@type@${line}Name Table${line}Entry: ID: 0x0000@id@${line}Language Table${line}")
  string(APPEND resource "Entry: ID: 0x000409${line}Leaf: Addr: 0x[0-9a-f]+, Size: 0x@size@,")
  foreach(kind "0e 65 00005a icon group 101 of six images" "10 01 [0-9a-f]+ version resource"
          "18 01 [0-9a-f]+ manifest")
    string(REGEX MATCH "^([^ ]+) ([^ ]+) ([^ ]+) (.*)$" _ "${kind}")
    set(type ${CMAKE_MATCH_1})
    set(id ${CMAKE_MATCH_2})
    set(size ${CMAKE_MATCH_3})
    set(name "${CMAKE_MATCH_4}")
    string(CONFIGURE "${resource}" pattern @ONLY)
    if(NOT directory MATCHES "${pattern}")
      fail("no ${name} in U.S. English")
    endif()
  endforeach()
endif()

run(${strings} -el ${exe})
set(wide "\n${output}\n")
foreach(text "Zentora" "Zentora - Sellers App" "1.0.0+229" "zentora_Sellers" "zentora_Sellers.exe"
        "040904e4" "ENGINE_RUNNER_WIN32_WINDOW")
  string(FIND "${wide}" "\n${text}\n" at)
  if(at EQUAL -1)
    fail("no UTF-16 string \"${text}\"")
  endif()
endforeach()

run(${strings} -a ${exe})
foreach(text "level=\"asInvoker\" uiAccess=\"false\"" ">PerMonitorV2<"
        "<supportedOS Id=\"{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}\"/>")
  string(FIND "${output}" "${text}" at)
  if(at EQUAL -1)
    fail("the manifest lacks ${text}")
  endif()
endforeach()

# The fixed part of the version resource, little-endian: signature, structure version, file
# and product version 1.0.0.229, flags mask, flags 0, VOS__WINDOWS32, VFT_APP.
file(READ ${exe} bytes HEX)
string(FIND "${bytes}" "bd04effe00000100" at)
if(at EQUAL -1)
  fail("no fixed version information")
else()
  string(SUBSTRING "${bytes}" ${at} 80 fixed)
  if(NOT fixed MATCHES "^bd04effe0000010000000100e500000000000100e5000000[0-9a-f]+000000000400000001000000$")
    fail("fixed version information ${fixed}")
  endif()
endif()

if(failures)
  message(FATAL_ERROR "${exe}:${failures}")
endif()
message(STATUS "${exe}: a PE32+ GUI program importing ${imported}; its resources are as expected")
