# Reads the artwork table (resources/artwork.txt) for the whole build, refusing a table the
# panel could not use, and writes the panel's ids as ArtworkNumbers.h. Sets:
#   VANTREL_ARTWORK_NAMES    the bitmaps' names, in number order ("back" ...)
#   VANTREL_ARTWORK_FIRST    the number of the first 100 % bitmap
#   VANTREL_ARTWORK_SETS     every set as "FIRST|SUFFIX", the 100 % one first with no suffix
#   VANTREL_ARTWORK_HEADER_DIR  the folder that holds ArtworkNumbers.h

set(artwork_table ${PROJECT_SOURCE_DIR}/resources/artwork.txt)
set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${artwork_table})
file(STRINGS ${artwork_table} artwork_lines)

set(VANTREL_ARTWORK_NAMES "")
set(VANTREL_ARTWORK_FIRST "")
set(VANTREL_ARTWORK_SETS "")
set(artwork_ids "")
set(artwork_enum "")
set(artwork_set_enum "")
set(artwork_set_list "")
set(artwork_next "")
set(artwork_numbers_taken "")
foreach(line IN LISTS artwork_lines)
    string(REGEX REPLACE "#.*" "" line "${line}")
    string(STRIP "${line}" line)
    if(line STREQUAL "")
        continue()
    endif()
    string(REGEX REPLACE "[ \t]+" ";" fields "${line}")
    list(LENGTH fields count)
    list(GET fields 0 first_field)
    if(first_field STREQUAL "set")
        if(NOT count EQUAL 4)
            message(FATAL_ERROR "${artwork_table}: \"${line}\": a set is \"set PERCENT FIRST SUFFIX\"")
        endif()
        list(GET fields 1 percent)
        list(GET fields 2 set_first)
        list(GET fields 3 suffix)
        if(NOT percent MATCHES "^[1-9][0-9]*$" OR NOT set_first MATCHES "^[1-9][0-9]*$"
           OR NOT suffix MATCHES "^_[A-Za-z0-9_]+$")
            message(FATAL_ERROR "${artwork_table}: \"${line}\": PERCENT and FIRST are numbers, SUFFIX a file-name ending such as _150")
        endif()
        list(APPEND VANTREL_ARTWORK_SETS "${set_first}|${suffix}")
        string(APPEND artwork_set_enum "    kArtSet${percent} = ${set_first},\n")
        string(APPEND artwork_set_list "    {${percent}, kArtSet${percent}},\n")
        continue()
    endif()
    if(NOT count EQUAL 3)
        message(FATAL_ERROR "${artwork_table}: \"${line}\": a bitmap is \"NUMBER NAME ID\"")
    endif()
    list(GET fields 0 number)
    list(GET fields 1 name)
    list(GET fields 2 id)
    if(NOT number MATCHES "^[1-9][0-9]*$" OR NOT name MATCHES "^[a-z0-9_]+$"
       OR NOT id MATCHES "^k[A-Z][A-Za-z0-9]*$")
        message(FATAL_ERROR "${artwork_table}: \"${line}\": NUMBER, a lower-case file name, an id such as kBack")
    endif()
    # The panel walks the bitmaps from the first number to the last: no gaps, no repeats.
    if(artwork_next STREQUAL "")
        set(VANTREL_ARTWORK_FIRST ${number})
    elseif(NOT number EQUAL artwork_next)
        message(FATAL_ERROR "${artwork_table}: \"${line}\": the numbers run on by one; ${artwork_next} comes next")
    endif()
    if(name IN_LIST VANTREL_ARTWORK_NAMES OR id IN_LIST artwork_ids)
        message(FATAL_ERROR "${artwork_table}: \"${line}\": the name or the id is taken")
    endif()
    math(EXPR artwork_next "${number} + 1")
    list(APPEND VANTREL_ARTWORK_NAMES ${name})
    list(APPEND artwork_ids ${id})
    string(APPEND artwork_enum "    ${id} = ${number},\n")
endforeach()
if(VANTREL_ARTWORK_FIRST STREQUAL "")
    message(FATAL_ERROR "${artwork_table}: no bitmaps")
endif()
list(PREPEND VANTREL_ARTWORK_SETS "${VANTREL_ARTWORK_FIRST}|")

# No two sets share a number.
set(artwork_ranges "")
foreach(set_entry IN LISTS VANTREL_ARTWORK_SETS)
    string(REPLACE "|" ";" set_fields "${set_entry}")
    list(GET set_fields 0 set_first)
    math(EXPR set_end "${set_first} + ${artwork_next} - ${VANTREL_ARTWORK_FIRST}")
    foreach(range IN LISTS artwork_ranges)
        string(REPLACE "-" ";" range "${range}")
        list(GET range 0 other_first)
        list(GET range 1 other_end)
        if(set_first LESS other_end AND other_first LESS set_end)
            message(FATAL_ERROR "${artwork_table}: the set numbered from ${set_first} overlaps the one from ${other_first}")
        endif()
    endforeach()
    list(APPEND artwork_ranges "${set_first}-${set_end}")
endforeach()

set(VANTREL_ARTWORK_HEADER_DIR ${PROJECT_BINARY_DIR}/generated/artwork)
file(CONFIGURE OUTPUT ${VANTREL_ARTWORK_HEADER_DIR}/ArtworkNumbers.h CONTENT
"#pragma once
// The editor's artwork by resource number (type \"PNG\", found as \"#NUMBER\"). Generated from
// resources/artwork.txt by resources/Artwork.cmake; edit the table, not this file.

enum Art
{
${artwork_enum}    kArtEnd = ${artwork_next},
    // The same bitmaps drawn for larger panels, in the same order: each set's first number.
${artwork_set_enum}};

// Every set of larger bitmaps: the panel's zoom in percent and the set's first number.
struct ArtSet
{
    int percent;
    int first;
};
constexpr ArtSet kArtSets[] = {
${artwork_set_list}};
" @ONLY)
