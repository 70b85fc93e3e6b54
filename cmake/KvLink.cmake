# kv_bind_type_info_locally(TARGET): the shared library's own references to its type
# information, type names and virtual tables are bound when it is linked instead of
# being looked up by the loader at every start (they are most of its symbolic
# relocations). Its other data (globals, static members, the statics of inline
# functions and their guards) stays interposable, so one definition still serves
# every module: the dynamic list names them, written from the library's objects
# before each link (KvDynamicList.cmake). A module that keeps a copy of such type
# information still matches it in catch clauses and dynamic_cast, as the C++
# runtime compares type information by name across modules.

# Shared libraries and modules are linked by lld with their dynamic section in a
# read-only segment when the C library's loader supports that (glibc 2.35 on: it
# then leaves the section as it is instead of adjusting its addresses in place).
# The loader's first touch of a library's writable segment is then the relocation
# itself, each page copied on its first fault; a read of the dynamic section first
# would map the pages around it read-only, and relocating them would take a second
# fault each that copies the page and flushes it from the TLB, which a virtual
# machine makes costly. Without lld or on an older C library the default linker
# links them as before.
include(CheckCXXSourceCompiles)
set(CMAKE_REQUIRED_LINK_OPTIONS -fuse-ld=lld -Wl,-z,rodynamic)
check_cxx_source_compiles([[
#include <cstdio>
#if !defined(__GLIBC__) || __GLIBC__ < 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ < 35)
#error "this C library's loader writes into the dynamic section"
#endif
int main() { return 0; }
]] KV_READ_ONLY_DYNAMIC)
unset(CMAKE_REQUIRED_LINK_OPTIONS)
if(KV_READ_ONLY_DYNAMIC)
  foreach(_kind SHARED MODULE)
    string(APPEND CMAKE_${_kind}_LINKER_FLAGS " -fuse-ld=lld -Wl,-z,rodynamic")
  endforeach()
endif()

set(KV_DYNAMIC_LIST_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/KvDynamicList.cmake)

function(kv_bind_type_info_locally target)
  set(_list ${CMAKE_CURRENT_BINARY_DIR}/${target}.dynlist)
  add_custom_command(TARGET ${target} PRE_LINK
    COMMAND ${CMAKE_COMMAND} -DNM=${CMAKE_NM} "-DOBJECTS=$<JOIN:$<TARGET_OBJECTS:${target}>,|>"
            -DOUT=${_list} -P ${KV_DYNAMIC_LIST_SCRIPT}
    VERBATIM)
  # The dynamic list keeps what it names interposable and binds the rest locally:
  # lld does so for the list alone, the default linker with -Bsymbolic (which
  # replaces the flags' -Bsymbolic-functions). lld's -Bsymbolic would also mark the
  # library DF_SYMBOLIC, and the loader would then bind even the listed names to the
  # library's own definitions, past a program's copy of them.
  if(KV_READ_ONLY_DYNAMIC)
    target_link_options(${target} PRIVATE -Wl,--dynamic-list=${_list})
  else()
    target_link_options(${target} PRIVATE -Wl,-Bsymbolic -Wl,--dynamic-list=${_list})
  endif()
endfunction()
