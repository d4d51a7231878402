if(ZAD_SANITIZE)
  set(_san -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  if(ZAD_FUZZ)
    # Libraries carry the coverage instrumentation; only fuzz targets link the fuzzer's main.
    list(APPEND _san -fsanitize=fuzzer-no-link)
  endif()
  add_compile_options(${_san})
  add_link_options(-fsanitize=address,undefined)
endif()
