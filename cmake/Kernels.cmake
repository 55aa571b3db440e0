# The network kernels are compiled once per instruction-set level and chosen
# when a model loads (source/spectral/model/kernels), so one binary runs on any
# x86-64 and uses AVX2/FMA or AVX-512 where the processor has them. Elsewhere
# only the portable kernels are built.
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$" AND CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    set(VB_KERNEL_DIR "${CMAKE_SOURCE_DIR}/source/spectral/model/kernels")
    set_source_files_properties("${VB_KERNEL_DIR}/KernelsAvx2.cpp" PROPERTIES
        COMPILE_OPTIONS "-mavx2;-mfma;-ffp-contract=fast")
    set_source_files_properties("${VB_KERNEL_DIR}/KernelsAvx512.cpp" PROPERTIES
        COMPILE_OPTIONS "-mavx512f;-mfma;-ffp-contract=fast")
    set_source_files_properties("${VB_KERNEL_DIR}/KernelDispatch.cpp" PROPERTIES
        COMPILE_DEFINITIONS VB_MODEL_X86_KERNELS=1)
endif()
