# FreeType and ICU as the outline library and the test drivers link them
# (target kestrel_text_libs). A program whose KESTREL_STATIC_DEPS property is
# on takes both (and what FreeType needs) from their archives: loading and
# relocating ICU's shared libraries cost a small font's load more than the
# load itself.
find_package(Freetype REQUIRED)
find_package(ICU REQUIRED COMPONENTS uc)
set(kestrel_text_archives)
foreach(name freetype png16 brotlidec brotlicommon z icuuc icudata)
  find_library(KESTREL_ARCHIVE_${name} lib${name}.a)
  list(APPEND kestrel_text_archives ${KESTREL_ARCHIVE_${name}})
endforeach()
add_library(kestrel_text_libs INTERFACE)
if(NOT "${kestrel_text_archives}" MATCHES "NOTFOUND")
  # Their headers are the libraries', as the imported targets' are: warnings
  # in them are not ours to mend (KESTREL_WERROR).
  target_include_directories(kestrel_text_libs SYSTEM INTERFACE ${FREETYPE_INCLUDE_DIRS} ${ICU_INCLUDE_DIRS})
  target_link_libraries(kestrel_text_libs INTERFACE
    "$<IF:$<BOOL:$<TARGET_PROPERTY:KESTREL_STATIC_DEPS>>,${kestrel_text_archives};${CMAKE_DL_LIBS},Freetype::Freetype;ICU::uc>")
else()
  target_link_libraries(kestrel_text_libs INTERFACE Freetype::Freetype ICU::uc)
endif()
