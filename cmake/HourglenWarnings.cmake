# The warnings every target of ours is built with, as targets to link rather than global
# options, so code from elsewhere is not held to them.
option(HOURGLEN_WERROR "Treat warnings as errors" OFF)

add_library(hourglen_warnings INTERFACE)
add_library(hourglen::warnings ALIAS hourglen_warnings)
target_compile_options(hourglen_warnings INTERFACE -Wall -Wextra -Wshadow $<$<BOOL:${HOURGLEN_WERROR}>:-Werror>)

# The layers without Qt also keep to -Wconversion: their arithmetic is on milliseconds and
# counts, where a silent narrowing is a real fault. Against Qt's int sizes in the user
# interface it would mostly ask for casts.
add_library(hourglen_warnings_strict INTERFACE)
add_library(hourglen::warnings_strict ALIAS hourglen_warnings_strict)
target_link_libraries(hourglen_warnings_strict INTERFACE hourglen_warnings)
target_compile_options(hourglen_warnings_strict INTERFACE -Wconversion)
