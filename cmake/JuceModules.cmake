# Compiling JUCE's modules once per layer.
#
# JUCE's module targets (juce::juce_gui_basics ...) are interface libraries that bring their
# sources, and those of every module they depend on, into whatever links them: two libraries
# that both link juce::juce_graphics would each compile juce_core again. The program's libraries
# instead take each module from exactly one of them, the lowest layer that needs it:
#
#   du_compile_juce_modules (<library> <module> ...)
#
# compiles the modules named, and only those, into <library>: their sources privately, their
# headers, definitions (JUCE_MODULE_AVAILABLE_...) and system libraries publicly, so that
# everything above sees them without compiling them again. The modules they depend on must
# come from a library that <library> links.

function(du_compile_juce_modules target)
    get_property(all_modules GLOBAL PROPERTY _juce_module_names)
    set(module_targets ${all_modules})
    list(TRANSFORM module_targets PREPEND "juce::")
    list(APPEND module_targets ${all_modules})

    foreach(module IN LISTS ARGN)
        if(NOT TARGET ${module})
            message(FATAL_ERROR "${module} is not a JUCE module of this JUCE")
        endif()

        get_target_property(sources ${module} INTERFACE_SOURCES)
        target_sources(${target} PRIVATE ${sources})
        # A module's source is compiled alone (it sets up JUCE's headers itself), and without the
        # program's warnings (JUCE's own code). Its debugging information is line tables: a
        # backtrace still names JUCE's files and lines, and its biggest sources compile in three
        # quarters of the time.
        set_source_files_properties(${sources} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON
                                    COMPILE_OPTIONS "-w;$<$<CONFIG:RelWithDebInfo>:-g1>")

        foreach(kind COMPILE_DEFINITIONS INCLUDE_DIRECTORIES COMPILE_FEATURES COMPILE_OPTIONS
                     LINK_DIRECTORIES LINK_LIBRARIES)
            get_target_property(values ${module} INTERFACE_${kind})

            if(NOT values)
                continue()
            endif()

            if(kind STREQUAL "COMPILE_DEFINITIONS")
                target_compile_definitions(${target} PUBLIC ${values})
            elseif(kind STREQUAL "INCLUDE_DIRECTORIES")
                target_include_directories(${target} PUBLIC ${values})
            elseif(kind STREQUAL "COMPILE_FEATURES")
                target_compile_features(${target} PUBLIC ${values})
            elseif(kind STREQUAL "COMPILE_OPTIONS")
                # Options for the module's own sources (MinGW's big objects for juce_gui_basics).
                target_compile_options(${target} PRIVATE ${values})
            elseif(kind STREQUAL "LINK_DIRECTORIES")
                target_link_directories(${target} PUBLIC ${values})
            else()
                # The system libraries the module calls; the modules it depends on come from below.
                list(REMOVE_ITEM values ${module_targets})
                target_link_libraries(${target} PUBLIC ${values})
            endif()
        endforeach()
    endforeach()
endfunction()
