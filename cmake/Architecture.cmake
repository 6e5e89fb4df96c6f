# The dependency rules of docs/architecture.md, checked at every configure: a change that breaks one fails
# the build at once instead of slowly eroding the design.
#
#   - the widget-free targets (cores, readings, command-line support and companions) never reach Qt Widgets
#     or Qt Multimedia, nor Qt's graphics libraries (only the pictures and the programs that draw do);
#   - the device libraries never reach Qt: their own sources include no Qt header and they link no Qt target
#     themselves (the run-time backend below them may);
#   - tape and card never reach each other, not even through the simulated readers.

# All targets a target links, directly or through other targets, into the variable named by out.
function(tv_reached_targets target out)
    set(seen "")
    set(queue ${target})
    while(queue)
        list(POP_FRONT queue t)
        if(t IN_LIST seen OR NOT TARGET ${t})
            continue()
        endif()
        list(APPEND seen ${t})
        get_target_property(alias ${t} ALIASED_TARGET)
        if(alias)
            list(APPEND queue ${alias})
        endif()
        get_target_property(type ${t} TYPE)
        set(links "")
        if(NOT type STREQUAL "INTERFACE_LIBRARY")
            get_target_property(direct ${t} LINK_LIBRARIES)
            if(direct)
                list(APPEND links ${direct})
            endif()
        endif()
        get_target_property(iface ${t} INTERFACE_LINK_LIBRARIES)
        if(iface)
            list(APPEND links ${iface})
        endif()
        foreach(l ${links})
            # $<LINK_ONLY:X> and similar wrappers name a target all the same.
            string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" l "${l}")
            if(TARGET ${l})
                list(APPEND queue ${l})
            endif()
        endforeach()
    endwhile()
    list(REMOVE_ITEM seen ${target})
    set(${out} ${seen} PARENT_SCOPE)
endfunction()

function(tv_forbid target)
    cmake_parse_arguments(ARG "" "" "REACHING" ${ARGN})
    if(NOT TARGET ${target})
        return()
    endif()
    tv_reached_targets(${target} reached)
    foreach(r ${reached})
        foreach(f ${ARG_REACHING})
            if(r MATCHES "${f}")
                message(FATAL_ERROR "Architecture: ${target} reaches ${r}, which it must not "
                                    "(see docs/architecture.md)")
            endif()
        endforeach()
    endforeach()
endfunction()

function(tv_check_architecture)
    set(gui_only "^Qt6::(Widgets|Multimedia)$" "^(tv_gui|tape_console|tape_controller|card_console|card_controller|tarvel_window|zazozid_window)$")
    foreach(t tv_core tv_cli tape_core card_core tape_reading card_reading tarvel_usb m600_usb tv_usb_backend
              tv_usbsim tv_simreaders tv_simtape tv_simdeck tarvel-cli zazozid-cli)
        tv_forbid(${t} REACHING ${gui_only})
    endforeach()
    # Only the programs that draw load Qt's graphics libraries: the companions start without them.
    foreach(t tv_core tv_cli tape_core card_core tape_reading card_reading tarvel_usb m600_usb tv_usb_backend
              tv_usbsim tv_simreaders tv_simtape tv_simdeck tarvel-cli zazozid-cli)
        tv_forbid(${t} REACHING "^Qt6::(Gui|Svg)$" "^(tv_pictures|tape_picture|card_picture)$")
    endforeach()
    set(card_targets "^(card_core|card_reading|card_console|card_controller|zazozid_window|m600_usb|zazozid|zazozid-cli)$")
    set(tape_targets "^(tape_core|tape_reading|tape_console|tape_controller|tarvel_window|tarvel_usb|tarvel|tarvel-cli)$")
    foreach(t tape_core tape_reading tape_console tape_controller tarvel_window tarvel_usb tarvel tarvel-cli
              tv_simtape)
        tv_forbid(${t} REACHING ${card_targets})
    endforeach()
    foreach(t card_core card_reading card_console card_controller zazozid_window m600_usb zazozid zazozid-cli
              tv_simdeck)
        tv_forbid(${t} REACHING ${tape_targets})
    endforeach()
    foreach(t tarvel_usb m600_usb)
        get_target_property(direct ${t} LINK_LIBRARIES)
        foreach(l ${direct})
            if(l MATCHES "^Qt6::")
                message(FATAL_ERROR "Architecture: the device library ${t} links ${l}; it must stay plain "
                                    "functions over libusb")
            endif()
        endforeach()
        get_target_property(sources ${t} SOURCES)
        get_target_property(dir ${t} SOURCE_DIR)
        foreach(s ${sources})
            if(NOT IS_ABSOLUTE ${s})
                set(s ${dir}/${s})
            endif()
            file(STRINGS ${s} qt_includes REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]Q")
            if(qt_includes)
                message(FATAL_ERROR "Architecture: ${s} includes Qt (${qt_includes}); the device libraries "
                                    "must stay plain functions over libusb")
            endif()
        endforeach()
    endforeach()
endfunction()
