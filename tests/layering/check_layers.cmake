# The layers of app/, each including only its own folder and the layers below it:
#   cmake -DAPP_DIR=<source>/app -P check_layers.cmake
# A file's folder is the longest one listed below that holds it; it may include headers
# of that same folder, or of a folder with a lower rank. Folders of one rank are
# siblings and include none of each other, so no circle can form between folders.
# A folder of features/ that is not listed fails the check: give it its place here.

set(layers
  "platform" 10
  "core" 20
  "data" 30
  # The signed-in account and its stores, without widgets.
  "features/session" 40
  # Controllers over the session.
  "features/sync" 50
  "features/update" 50
  "features/notifications" 50
  # The store's pages and their logic; the point of sale bottom-up by capability.
  "features/store" 60
  "features/store/pos/settings" 61
  "features/store/pos/bill" 62
  "features/store/pos/print" 63
  "features/store/pos/shift" 64
  "features/store/pos/held" 65
  # The estimates list stands on the held list's table maker.
  "features/store/pos/estimates" 65.5
  "features/store/pos/floor" 65
  # The sale's dialogs: the controller opens them, they know nothing of it.
  "features/store/pos/sale/dialogs" 65.8
  "features/store/pos/sale" 66
  # The sale screen's companions that work on its controller, below the screen.
  "features/store/pos/held/hooks" 66.5
  "features/store/pos/floor/hooks" 66.5
  "features/store/pos/estimates/hooks" 66.5
  "features/store/pos/screen" 67
  "features/store/catalog" 68
  "features/store/dashboard" 68
  "features/store/labels" 68
  "features/store/marketing" 68
  "features/store/orders" 68
  # The catalog editor bottom-up: its rules (no widgets), the variants, the editor whose
  # steps use both, the quick add over the editor's fields, and the product list, which
  # prints labels, draws catalog images and opens the editor.
  "features/store/products/rules" 69.1
  "features/store/products/variants" 69.2
  "features/store/products/editor" 69.3
  "features/store/products/quick_add" 69.4
  "features/store/products/list" 69.5
  "features/store/records" 67
  "features/store/settings" 68
  # The frame that composes the pages.
  "features/shell" 70
  # The entry point and the root view, at the root of app/.
  "." 80)

cmake_minimum_required(VERSION 3.20)

if(NOT APP_DIR OR NOT IS_DIRECTORY "${APP_DIR}")
  message(FATAL_ERROR "APP_DIR must name the app/ source folder")
endif()

# The listed folder that holds `rel` (a path under app/), as its name and rank.
function(layer_of rel out_name out_rank)
  set(best_name "")
  set(best_rank "")
  set(best_len -1)
  list(LENGTH layers n)
  math(EXPR last "${n} - 1")
  foreach(i RANGE 0 ${last} 2)
    math(EXPR j "${i} + 1")
    list(GET layers ${i} name)
    list(GET layers ${j} rank)
    if(name STREQUAL ".")
      set(prefix "")
    else()
      set(prefix "${name}/")
    endif()
    string(LENGTH "${prefix}" len)
    string(SUBSTRING "${rel}" 0 ${len} head)
    if(head STREQUAL prefix AND len GREATER best_len)
      set(best_name "${name}")
      set(best_rank "${rank}")
      set(best_len ${len})
    endif()
  endforeach()
  set(${out_name} "${best_name}" PARENT_SCOPE)
  set(${out_rank} "${best_rank}" PARENT_SCOPE)
endfunction()

file(GLOB_RECURSE sources RELATIVE "${APP_DIR}" "${APP_DIR}/*.h" "${APP_DIR}/*.cpp")
set(faults "")
set(checked 0)
foreach(rel IN LISTS sources)
  get_filename_component(dir "${rel}" DIRECTORY)
  layer_of("${rel}" from_name from_rank)
  # Every folder of features/ that holds code is listed above.
  if(dir MATCHES "^features/" AND NOT dir STREQUAL from_name)
    list(APPEND faults "${rel}: its folder ${dir} has no layer in check_layers.cmake")
    continue()
  endif()
  file(STRINGS "${APP_DIR}/${rel}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*" "\\1" target "${line}")
    # Only headers of app/ itself, named from its root, are layered.
    if(NOT EXISTS "${APP_DIR}/${target}" OR NOT target MATCHES "/")
      continue()
    endif()
    math(EXPR checked "${checked} + 1")
    layer_of("${target}" to_name to_rank)
    if(to_name STREQUAL from_name)
      continue()
    endif()
    if(NOT to_rank LESS from_rank)
      list(APPEND faults "${rel} includes ${target}: ${from_name} may include only its own folder and the layers below it")
    endif()
  endforeach()
endforeach()

if(faults)
  list(LENGTH faults count)
  list(JOIN faults "\n  " text)
  message(FATAL_ERROR "${count} fault(s) against the layers of app/:\n  ${text}")
endif()
message(STATUS "layers of app/ kept: ${checked} includes checked")
