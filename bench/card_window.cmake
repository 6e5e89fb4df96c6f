# Zazozid's shown window timed: a deck read from the unpaced simulated reader until the console is painted,
# and the hexadecimal switch over 100,000 cards.
add_executable(bench_card_window ${CMAKE_CURRENT_LIST_DIR}/card_window.cpp)
target_link_libraries(bench_card_window PRIVATE tv_options zazozid_window tv_usb_backend tv_usbsim
    tv_bench_support benchmark::benchmark)
# The window's controls are reached through its generated form header.
set_target_properties(bench_card_window PROPERTIES AUTOUIC_SEARCH_PATHS ${CMAKE_SOURCE_DIR}/resources/zazozid/ui)
