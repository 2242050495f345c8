# Warnings and sanitizers shared by every target of the project.
add_library(quorvel_flags INTERFACE)
target_compile_options(quorvel_flags INTERFACE
  -Wall -Wextra -Wpedantic -Wold-style-cast -Wnon-virtual-dtor)
target_compile_definitions(quorvel_flags INTERFACE
  QT_NO_CAST_FROM_ASCII QT_NO_CAST_TO_ASCII QT_NO_CAST_FROM_BYTEARRAY
  QT_NO_URL_CAST_FROM_STRING QT_USE_QSTRINGBUILDER)

# CI builds must stay free of warnings.
if("$ENV{CI}" STREQUAL "true")
  target_compile_options(quorvel_flags INTERFACE -Werror)
endif()

if(QUORVEL_SANITIZE)
  target_compile_options(quorvel_flags INTERFACE
    -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  target_link_options(quorvel_flags INTERFACE -fsanitize=address,undefined)
endif()
