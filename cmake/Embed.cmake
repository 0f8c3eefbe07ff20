# zephrik_embed(OUT <file.cpp> [ASSETS key=path ...] [TEXTS name=path ...] [BYTES name=path ...])
# Generates a C++ source of constant data from files of the tree with tools/embed.
function(zephrik_embed)
  cmake_parse_arguments(E "" "OUT" "ASSETS;TEXTS;BYTES" ${ARGN})
  set(args)
  set(deps)
  foreach(kind ASSETS TEXTS BYTES)
    if(kind STREQUAL "ASSETS")
      set(flag --asset)
    elseif(kind STREQUAL "TEXTS")
      set(flag --text)
    else()
      set(flag --bytes)
    endif()
    foreach(item IN LISTS E_${kind})
      string(FIND "${item}" "=" eq)
      math(EXPR after "${eq} + 1")
      string(SUBSTRING "${item}" ${after} -1 path)
      list(APPEND args ${flag} "${item}")
      list(APPEND deps "${path}")
    endforeach()
  endforeach()
  add_custom_command(
    OUTPUT "${E_OUT}"
    COMMAND embed "${E_OUT}" ${args}
    DEPENDS embed ${deps}
    COMMENT "Embedding ${E_OUT}"
    VERBATIM)
endfunction()
