# Mends the Turtle that JUCE's LV2 helper writes into the bundle, so that validators and hosts read it
# as meant. Runs after the helper, on every link of the LV2 target:
#   cmake -DBUNDLE_DIR=<bundle> -P PelmaraLv2Turtle.cmake
cmake_minimum_required (VERSION 3.22)

# Choice values go through patch:Set as plain indices, but JUCE writes their scale points normalised
# (0.166667 for the second of seven): a host's list would select the wrong slope. Rewrites the points
# of every choice whose range is 0 ... n - 1 to the indices 0 ... n - 1.
function (pelmara_plain_scale_points text outVar)
    set (result "")
    set (rest "${text}")

    while (TRUE)
        string (REGEX MATCH "lv2:minimum 0 ;\n\tlv2:maximum ([0-9]+)\t ;\n\tlv2:scalePoint " header "${rest}")
        if (NOT header)
            break ()
        endif ()

        set (maximum "${CMAKE_MATCH_1}")
        string (FIND "${rest}" "${header}" start)
        string (LENGTH "${header}" headerLength)
        math (EXPR blockStart "${start} + ${headerLength}")
        string (SUBSTRING "${rest}" 0 ${blockStart} head)
        string (SUBSTRING "${rest}" ${blockStart} -1 rest)
        string (APPEND result "${head}")

        string (FIND "${rest}" " .\n" blockEnd)
        string (SUBSTRING "${rest}" 0 ${blockEnd} points)
        string (SUBSTRING "${rest}" ${blockEnd} -1 rest)
        set (original "${points}")

        set (index 0)
        set (rewritten "")
        while (TRUE)
            string (FIND "${points}" "rdf:value " valueStart)
            if (valueStart EQUAL -1)
                break ()
            endif ()

            math (EXPR valueTextStart "${valueStart} + 10")
            string (SUBSTRING "${points}" 0 ${valueTextStart} before)
            string (SUBSTRING "${points}" ${valueTextStart} -1 points)
            string (FIND "${points}" " ;" valueEnd)
            string (SUBSTRING "${points}" ${valueEnd} -1 points)
            string (APPEND rewritten "${before}${index}")
            math (EXPR index "${index} + 1")
        endwhile ()

        math (EXPR expectedMaximum "${index} - 1")
        # Switches already read 0 and 1, and anything that is not one point per index stays as written.
        if (maximum GREATER 1 AND maximum EQUAL expectedMaximum)
            string (APPEND result "${rewritten}${points}")
        else ()
            string (APPEND result "${original}")
        endif ()
    endwhile ()

    set (${outVar} "${result}${rest}" PARENT_SCOPE)
endfunction ()

file (READ "${BUNDLE_DIR}/dsp.ttl" dsp)

# The plug-in carries doap:maintainer and doap:release, whose domain is doap:Project.
string (REPLACE "\ta lv2:Plugin ;\n" "\ta lv2:Plugin , doap:Project ;\n" dsp "${dsp}")
# An empty mailbox resolves to the Turtle file itself.
string (REPLACE "\t\tfoaf:mbox <> ;\n" "" dsp "${dsp}")
# lv2:portProperty belongs to ports; on a patch parameter it is invalid (the scale points stay).
string (REGEX REPLACE "\n\tlv2:portProperty lv2:enumeration [^\n]*" "" dsp "${dsp}")
pelmara_plain_scale_points ("${dsp}" dsp)

# Presets store the program index under a property of the plug-in's own, which needs declaring.
if (NOT dsp MATCHES "plug:Program\n")
    string (APPEND dsp "plug:Program\n\ta rdf:Property ;\n\trdfs:label \"Program\" ;\n\trdfs:range atom:Int .\n")
endif ()

file (WRITE "${BUNDLE_DIR}/dsp.ttl" "${dsp}")

# ui:noUserResize is a feature, not extension data; options:interface is extension data, not a feature.
file (READ "${BUNDLE_DIR}/ui.ttl" ui)
if (ui MATCHES "\t\tui:noUserResize ,\n")
    string (REPLACE "\t\tui:noUserResize ,\n" "" ui "${ui}")
    string (REPLACE "\tlv2:optionalFeature\n" "\tlv2:optionalFeature\n\t\tui:noUserResize ,\n" ui "${ui}")
endif ()
string (REPLACE "\t\topts:interface ,\n\t\topts:options ;" "\t\topts:options ;" ui "${ui}")
file (WRITE "${BUNDLE_DIR}/ui.ttl" "${ui}")
