# What makes the build fast without changing what it builds: a fast linker and a
# compiler cache, each only when the machine has it (scripts/install-deps installs both).
include_guard(GLOBAL)
include(CheckLinkerFlag)

option(ZENTORA_FAST_LINKER "Link with mold, else lld, when installed; the GNU linker otherwise" ON)
option(ZENTORA_CCACHE "Compile through ccache when installed" ON)

# The checkout's root: ccache rewrites the paths below it to relative ones, so a clone in
# another folder (or the Windows cross-build below build/) hits what this one left.
get_filename_component(ZENTORA_CHECKOUT_ROOT ${CMAKE_CURRENT_LIST_DIR}/.. ABSOLUTE)

# The Windows cross-build keeps the toolchain's own linker: what it writes into the
# program file is what the cross check reads back.
if(ZENTORA_FAST_LINKER AND NOT CMAKE_CROSSCOMPILING)
  foreach(linker mold lld)
    find_program(ZENTORA_LD_${linker} ld.${linker})
    if(ZENTORA_LD_${linker})
      check_linker_flag(CXX -fuse-ld=${linker} ZENTORA_LINKS_WITH_${linker})
      if(ZENTORA_LINKS_WITH_${linker})
        add_link_options(-fuse-ld=${linker})
        break()
      endif()
    endif()
  endforeach()
endif()

# A static library's objects need not wait for the libraries below it to be archived:
# on two cores every layer compiles from the start.
set(CMAKE_OPTIMIZE_DEPENDENCIES ON)

if(ZENTORA_CCACHE AND NOT CMAKE_CXX_COMPILER_LAUNCHER)
  find_program(ZENTORA_CCACHE_PROGRAM ccache)
  find_program(ZENTORA_ENV_PROGRAM env)
  if(ZENTORA_CCACHE_PROGRAM AND ZENTORA_ENV_PROGRAM)
    # Precompiled headers are cached too (pch_defines, time_macros; the .gch is a fresh
    # file at each build, hence the mtime/ctime sloppiness); the compile folder is left
    # out of the key, so the debug info names the folder of the build that filled it.
    set(CMAKE_CXX_COMPILER_LAUNCHER
        ${ZENTORA_ENV_PROGRAM} CCACHE_BASEDIR=${ZENTORA_CHECKOUT_ROOT} CCACHE_NOHASHDIR=true
        CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
        ${ZENTORA_CCACHE_PROGRAM})
  endif()
endif()
