# `cmake --install <build> --component plugins` copies the plug-in bundles
# to the per-user folders that VST3 and LV2 hosts scan on Linux. The home
# folder is read when installing, not when configuring, so a build folder
# can be installed by whoever runs the command. VB_VST3_DIR and VB_LV2_DIR in
# the environment override the destinations (as scripts/install-plugins.sh does).
foreach(plugin VoiceBrightener_VST3 VoiceBrightener_LV2 VoiceBrightenerStereo_LV2)
    if(NOT TARGET ${plugin})
        continue()
    endif()
    string(REGEX REPLACE "_.*" "" name "${plugin}")
    string(REGEX REPLACE ".*_" "" format "${plugin}")
    string(TOLOWER "${format}" suffix)
    set(bundle "${CMAKE_BINARY_DIR}/VoiceBrightener_artefacts/$<CONFIG>/${format}/${name}.${suffix}")
    install(CODE "
        set(destination \"\$ENV{VB_${format}_DIR}\")
        if(NOT destination)
            set(destination \"\$ENV{HOME}/.${suffix}\")
        endif()
        file(REMOVE_RECURSE \"\${destination}/${name}.${suffix}\")
        file(INSTALL \"${bundle}\" DESTINATION \"\${destination}\" USE_SOURCE_PERMISSIONS)
        " COMPONENT plugins)
endforeach()
