# VELKOR_SANITIZE=ON builds everything with AddressSanitizer (with LeakSanitizer)
# and UndefinedBehaviorSanitizer; any report aborts the failing test.
option(VELKOR_SANITIZE "Build with ASan, LSan and UBSan" OFF)
if(VELKOR_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()
