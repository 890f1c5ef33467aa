# The warnings our targets are built with, as targets to link rather than global options,
# so code from elsewhere is not held to them.
option(HOURGLEN_WERROR "Treat warnings as errors" OFF)

add_library(hourglen_warnings INTERFACE)
add_library(hourglen::warnings ALIAS hourglen_warnings)
target_compile_options(hourglen_warnings INTERFACE -Wall -Wextra $<$<BOOL:${HOURGLEN_WERROR}>:-Werror>)

# The layers without Qt also keep to -Wshadow and -Wconversion: their arithmetic is on
# milliseconds and counts, where a silent narrowing or a hidden name is a real fault. (Over
# the Qt layers they found four things, all in Tokens.cpp and mended; they are not on there
# yet.)
add_library(hourglen_warnings_strict INTERFACE)
add_library(hourglen::warnings_strict ALIAS hourglen_warnings_strict)
target_link_libraries(hourglen_warnings_strict INTERFACE hourglen_warnings)
target_compile_options(hourglen_warnings_strict INTERFACE -Wshadow -Wconversion)
