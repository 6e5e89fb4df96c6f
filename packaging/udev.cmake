# The udev rule that lets the operator's account open both interface boards. Installed under the prefix's
# lib/udev/rules.d (for a prefix other than /usr, copy it to /etc/udev/rules.d: see docs/hardware.md).
set(TV_UDEV_RULES ${CMAKE_CURRENT_SOURCE_DIR}/60-punched-media-readers.rules)
install(FILES ${TV_UDEV_RULES} DESTINATION lib/udev/rules.d)

# The tape board's identifiers live in the tape program's "device" table; warn when the rule no longer
# names them, since the board would then open only for root.
set(_tv_device_table ${CMAKE_SOURCE_DIR}/resources/tarvel/device.strings)
file(READ ${_tv_device_table} _tv_device_text)
file(READ ${TV_UDEV_RULES} _tv_rules_text)
foreach(_tv_key vendeur lectRub)
    if(_tv_device_text MATCHES "\"${_tv_key}\"[ \t]*=[ \t]*\"(0[xX][0-9a-fA-F]+|[1-9][0-9]*)\"")
        math(EXPR _tv_id "${CMAKE_MATCH_1}" OUTPUT_FORMAT HEXADECIMAL)
        string(REGEX REPLACE "^0x" "" _tv_id "${_tv_id}")
        string(LENGTH "${_tv_id}" _tv_len)
        while(_tv_len LESS 4)
            string(PREPEND _tv_id "0")
            math(EXPR _tv_len "${_tv_len} + 1")
        endwhile()
        string(TOLOWER "${_tv_id}" _tv_id)
        if(NOT _tv_rules_text MATCHES "\"${_tv_id}\"")
            message(WARNING "${_tv_device_table}: \"${_tv_key}\" is ${_tv_id}, which "
                            "${TV_UDEV_RULES} does not name: update the rule")
        endif()
    endif()
endforeach()
