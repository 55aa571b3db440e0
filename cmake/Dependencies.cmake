# Debian's JUCE config accepts only an exact version, so none is given.
find_package(JUCE CONFIG REQUIRED)

if(VB_SANITIZE_ADDRESS)
    # JUCE's FLAC reader left-shifts negative samples: defined by GCC, but
    # UBSan's shift-base check stops on it. The module is JUCE's, not ours.
    set_source_files_properties("${JUCE_MODULES_DIR}/juce_audio_formats/juce_audio_formats.cpp"
        PROPERTIES COMPILE_OPTIONS -fno-sanitize=shift-base)
endif()
find_package(PkgConfig REQUIRED)
find_package(Eigen3 3.3 REQUIRED NO_MODULE)
find_package(nlohmann_json 3.10 REQUIRED)

# Debian's JUCE ships without its bundled codecs: FLAC comes from the system.
pkg_check_modules(FLAC REQUIRED IMPORTED_TARGET flac)
pkg_check_modules(EBUR128 REQUIRED IMPORTED_TARGET libebur128)

# JUCE's own FFT fallback is ~40x slower than FFTW on Linux; use FFTW where present.
pkg_check_modules(FFTW3F IMPORTED_TARGET fftw3f)
option(VB_USE_FFTW "Use FFTW behind juce::dsp::FFT" ON)
