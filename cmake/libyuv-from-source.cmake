# libyuv compiled by the host compiler from the set-up's copy of Debian's source, for the native
# sanitizer tests and the fuzzers. It is built in its plain C paths: the sanitizers cannot see the
# reads of its x86 assembly, and this way every byte the library reads is checked as well.
set(ORVANTA_DEPS /opt/orvanta-deps CACHE PATH "Where the setup script puts the libraries and their sources")

function(orvanta_add_libyuv_from_source name)
    file(GLOB source_dir LIST_DIRECTORIES true ${ORVANTA_DEPS}/src/libyuv-*)
    if(NOT source_dir)
        message(FATAL_ERROR "No libyuv source in ${ORVANTA_DEPS}/src: run scripts/setup.sh")
    endif()
    list(GET source_dir 0 source_dir)
    file(GLOB sources ${source_dir}/source/*.cc)
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} SYSTEM PUBLIC ${source_dir}/include)
    target_compile_definitions(${name} PUBLIC LIBYUV_DISABLE_X86)
    # Not our code: its warnings are not ours to fix.
    target_compile_options(${name} PRIVATE -w)
endfunction()
