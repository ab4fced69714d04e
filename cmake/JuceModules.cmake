# JUCE's modules, each compiled once per build folder, in layers: the
# engine's (core, audio basics, formats, DSP), the processor's (events, the
# GUI basics the plug-in model needs, the plug-in model itself, OSC) on top of
# it, and the application's (audio devices, audio utilities, OpenGL) in the
# plug-in target on top of that. Every layer is a library that compiles only
# its own modules and links the layer below, so the engine's tests never
# compile a GUI module and no module is compiled twice.
#
# JUCE's own module targets would compile every module they depend on into
# each target that links them; so a layer takes their sources, definitions
# and system libraries by hand, leaving the other modules to their layers.

# Compiles `modules` (names such as juce_core) into `target`: their sources
# privately, their definitions (JUCE_MODULE_AVAILABLE_..., NDEBUG ...) and
# system libraries publicly.
function(halcyra_compile_juce_modules target)
    foreach(module IN LISTS ARGN)
        if(NOT TARGET juce::${module})
            message(FATAL_ERROR "JUCE has no module ${module}")
        endif()
        get_target_property(sources juce::${module} INTERFACE_SOURCES)
        target_sources(${target} PRIVATE ${sources})
        get_target_property(definitions juce::${module} INTERFACE_COMPILE_DEFINITIONS)
        if(definitions)
            # Quoted: the definitions hold generator expressions with lists inside.
            target_compile_definitions(${target} PUBLIC "${definitions}")
        endif()
        get_target_property(libraries juce::${module} INTERFACE_LINK_LIBRARIES)
        foreach(library IN LISTS libraries)
            # Another module is compiled in its own layer; header-only
            # helpers (VST3, LV2, ARA headers) and system libraries are kept.
            if(library MATCHES "^(juce::)?juce_[a-z0-9_]+$" AND NOT library MATCHES "_headers$|atomic_wrapper$")
                continue()
            endif()
            target_link_libraries(${target} PUBLIC ${library})
        endforeach()
    endforeach()
    target_include_directories(${target} PUBLIC "${JUCE_MODULES_DIR}")
    target_compile_features(${target} PUBLIC cxx_std_17)
endfunction()
