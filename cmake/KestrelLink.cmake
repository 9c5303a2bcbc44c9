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
