# Linking and start-up of the programs.
#
# The sanitizer build's programs are large (instrumentation and debug
# information of the whole engine in each test suite and tool), and GNU ld
# spends most of a clean build's linking CPU on them; lld links them in less
# than half of it. Without lld the compiler's default linker is used.
option(KESTREL_LLD "Link with lld when the compiler can use it" ON)
if(KESTREL_LLD)
  include(CheckLinkerFlag)
  check_linker_flag(CXX "-fuse-ld=lld" KESTREL_HAVE_LLD)
  if(KESTREL_HAVE_LLD)
    add_link_options(-fuse-ld=lld)
  else()
    message(STATUS "lld not found: linking with the default linker")
  endif()
endif()

# kestrel_fixed_address([QT] targets...): link these test programs and tools
# at a fixed address instead of as position-independent executables. A
# position-independent program is relocated at every start, and an
# instrumented one carries over a million relocations (the sanitizers' tables
# of instrumented globals and check sites), about a third of the start-up of a
# test process or tool under the sanitizers.
# QT: a program on Qt, linked so only by lld. Qt wants its users compiled as
# position-independent code, so that a pointer to one of its functions taken
# in a program compares equal to Qt's own; linked at a fixed address by GNU
# ld, a pointer stored in the program's data may point to a stub in the
# program instead, where lld leaves a relocation to Qt's function.
function(kestrel_fixed_address)
  set(targets ${ARGN})
  if("${ARGV0}" STREQUAL "QT")
    list(REMOVE_AT targets 0)
    if(NOT KESTREL_HAVE_LLD)
      return()
    endif()
  endif()
  foreach(target ${targets})
    target_link_options(${target} PRIVATE -no-pie)
  endforeach()
endfunction()
