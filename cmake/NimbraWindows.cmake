# The 32-bit Windows build (nimbra.dll): every dependency linked statically
# from the prefix of scripts/build-windows-deps.sh, so that the library imports
# nothing but Windows system DLLs.
if(NOT CMAKE_SIZEOF_VOID_P EQUAL 4)
  message(FATAL_ERROR "The Windows build targets 32-bit hosts (i686): use cmake/toolchain-i686-w64-mingw32.cmake")
endif()

# Windows promises only 4-byte stack alignment on entry (host threads, callbacks):
# functions that keep SSE values on the stack must realign it themselves.
add_compile_options(-mincoming-stack-boundary=2)
# GCC moves the unlikely blocks of a function (its throw sites among them) to a
# separate cold part; on i686 Windows the DWARF unwinder finds no frame data for
# those parts, and an exception thrown from one ends the process in
# std::terminate instead of reaching its handler.
add_compile_options(-fno-reorder-blocks-and-partition)
# The C++ runtime, libgcc and winpthread go into every binary; winpthread is
# the prefix's, which gives back what it holds when the DLL is unloaded.
if(NOT EXISTS ${NIMBRA_WINDOWS_DEPS}/lib/libpthread.a)
  message(FATAL_ERROR "${NIMBRA_WINDOWS_DEPS} has no libpthread.a: rebuild it with scripts/build-windows-deps.sh")
endif()
add_link_options(-static -static-libgcc -static-libstdc++ -L${NIMBRA_WINDOWS_DEPS}/lib)
# Windows Vista (6.0) or later: the DLL imports GetLocaleInfoEx, GetTickCount64
# and InitializeConditionVariable, which older versions lack; the PE header
# says so, so that an older system refuses it at load instead of on a call.
add_link_options(-Wl,--major-subsystem-version,6 -Wl,--minor-subsystem-version,0
                 -Wl,--major-os-version,6 -Wl,--minor-os-version,0)
# Release binaries without symbol tables (a quarter of the DLL).
add_link_options($<$<CONFIG:Release,MinSizeRel>:-s>)

set(OPENSSL_USE_STATIC_LIBS TRUE)
add_compile_definitions(PUGIXML_STATIC_LIB)

# The static link lines of the dependencies, with their own dependencies and
# the Windows system libraries they need, as their pkg-config files state them.
function(nimbra_windows_static_link target)
  pkg_check_modules(NIMBRA_WINDOWS_STATIC REQUIRED
    libcrypto fontconfig freetype2 expat harfbuzz-subset libpng libjpeg libtiff-4 libwebp pugixml libqrencode)
  target_link_libraries(${target} INTERFACE ${NIMBRA_WINDOWS_STATIC_STATIC_LDFLAGS})
endfunction()

# The DLL beside every program that loads it, as Windows looks for it.
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)

# A Linux build of the same sources whose example host outputs the Windows
# build must reproduce byte for byte (tests/windows).
set(NIMBRA_LINUX_BUILD "" CACHE PATH "A Linux build directory of nimbra to compare the Windows outputs with")
