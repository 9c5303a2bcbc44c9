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

# kestrel_fixed_address(targets...): link these programs at a fixed address
# instead of as position-independent executables. A position-independent
# program is relocated at every start, and an instrumented one carries over a
# million relocations (the sanitizers' tables of globals and check sites),
# about half of the start-up of a test process or tool under the sanitizers.
# Only for programs without Qt: Qt wants its users compiled as
# position-independent code, and pointers to its functions stored in a
# program at a fixed address may no longer compare equal to Qt's own.
function(kestrel_fixed_address)
  foreach(target ${ARGN})
    target_link_options(${target} PRIVATE -no-pie)
  endforeach()
endfunction()
