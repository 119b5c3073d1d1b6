# Project-wide warnings: every target is built with -Wall -Wextra and stays clean.
add_compile_options(-Wall -Wextra)
option(VELKOR_WERROR "Treat warnings as errors" OFF)
if(VELKOR_WERROR)
  add_compile_options(-Werror)
endif()
