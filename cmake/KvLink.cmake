# kv_bind_type_info_locally(TARGET): the shared library's own references to its type
# information, type names and virtual tables are bound when it is linked instead of
# being looked up by the loader at every start (they are most of its symbolic
# relocations). Its other data (globals, static members, the statics of inline
# functions and their guards) stays interposable, so one definition still serves
# every module: the dynamic list names them, written from the library's objects
# before each link (KvDynamicList.cmake). A module that keeps a copy of such type
# information still matches it in catch clauses and dynamic_cast, as the C++
# runtime compares type information by name across modules.
set(KV_DYNAMIC_LIST_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/KvDynamicList.cmake)

function(kv_bind_type_info_locally target)
  set(_list ${CMAKE_CURRENT_BINARY_DIR}/${target}.dynlist)
  add_custom_command(TARGET ${target} PRE_LINK
    COMMAND ${CMAKE_COMMAND} -DNM=${CMAKE_NM} "-DOBJECTS=$<JOIN:$<TARGET_OBJECTS:${target}>,|>"
            -DOUT=${_list} -P ${KV_DYNAMIC_LIST_SCRIPT}
    VERBATIM)
  # -Bsymbolic replaces the flags' -Bsymbolic-functions, and the dynamic list then
  # keeps what it names interposable.
  target_link_options(${target} PRIVATE -Wl,-Bsymbolic -Wl,--dynamic-list=${_list})
endfunction()
