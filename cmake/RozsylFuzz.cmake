# Fuzz targets: every library is compiled with coverage instrumentation for
# libFuzzer and with AddressSanitizer and UndefinedBehaviorSanitizer; the
# targets under tests/fuzz link libFuzzer's driver.
if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  message(FATAL_ERROR "ROZSYL_FUZZ needs clang (configure with -DCMAKE_CXX_COMPILER=clang++)")
endif()
if(ROZSYL_SANITIZE)
  message(FATAL_ERROR "ROZSYL_FUZZ brings its own sanitizers: leave ROZSYL_SANITIZE off")
endif()
add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
                    -fno-sanitize-recover=undefined)
add_link_options(-fsanitize=address,undefined)
