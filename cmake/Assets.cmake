# Binary assets live in their own targets so that touching a model file
# rebuilds only that target, not the code that uses it.
#
# JUCE 7.0.5's binary-data rule depends only on its list of input files,
# which configuration rewrites; changing an asset must therefore re-run
# configuration, or the old bytes stay compiled in.
function(vb_rebuild_when_changed)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${ARGN})
endfunction()

file(GLOB VB_MODEL_FILES CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/resources/models/*.json")
if(VB_MODEL_FILES)
    juce_add_binary_data(vb_models HEADER_NAME ModelData.h NAMESPACE ModelData SOURCES ${VB_MODEL_FILES})
    vb_rebuild_when_changed(${VB_MODEL_FILES})
endif()

file(GLOB VB_UI_FILES CONFIGURE_DEPENDS
    "${CMAKE_SOURCE_DIR}/resources/fonts/*.ttf"
    "${CMAKE_SOURCE_DIR}/resources/images/*.png"
    "${CMAKE_SOURCE_DIR}/resources/images/*.svg")
if(VB_UI_FILES)
    juce_add_binary_data(vb_ui_assets HEADER_NAME UiAssets.h NAMESPACE UiAssets SOURCES ${VB_UI_FILES})
    vb_rebuild_when_changed(${VB_UI_FILES})
endif()
