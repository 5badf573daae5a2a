# Run with cmake -DSOAP_SOURCE=<soapC.cpp> -P array_runs.cmake after soapcpp2.
#
# soapcpp2 collects every element of an array's name anywhere among its parent's children. The service
# messages are read by a stricter rule: an array is one run of consecutive elements, and elements of that
# name after the run was broken by another element are skipped like unknown ones. This script adds a run
# state to the reader of each ArrayOf class and fails when the generated code does not have the expected
# shape, so a changed soapcpp2 cannot slip through silently. The reader of content lists also tells of
# each entry as soon as it has read it (content_arrival.h).

if(NOT SOAP_SOURCE)
    message(FATAL_ERROR "SOAP_SOURCE is not set")
endif()
file(READ "${SOAP_SOURCE}" source)

# Replaces `from` by `to` exactly once in `text`; fails otherwise.
function(replace_once text_var from to what)
    set(text "${${text_var}}")
    string(FIND "${text}" "${from}" first)
    if(first EQUAL -1)
        message(FATAL_ERROR "array_runs: ${what} not found")
    endif()
    string(REPLACE "${from}" "${to}" replaced "${text}")
    string(LENGTH "${text}" old_length)
    string(LENGTH "${from}" from_length)
    string(LENGTH "${to}" to_length)
    string(LENGTH "${replaced}" new_length)
    math(EXPR expected "${old_length} - ${from_length} + ${to_length}")
    if(NOT new_length EQUAL expected)
        message(FATAL_ERROR "array_runs: ${what} found more than once")
    endif()
    set(${text_var} "${replaced}" PARENT_SCOPE)
endfunction()

# class name -> element name of its array
set(arrays
    "ArrayOfContent:Content"
    "ArrayOfEXCLUEITEM:EXCLUEITEM"
    "ArrayOfITEMOS:ITEMOS"
    "ArrayOfITEMCMDLINE:ITEMCMDLINE"
    "ArrayOfUpdate:Update")

foreach(entry IN LISTS arrays)
    string(REPLACE ":" ";" parts "${entry}")
    list(GET parts 0 class)
    list(GET parts 1 element)

    set(head "ns1__${class} * SOAP_FMAC4 soap_in_ns1__${class}(struct soap *soap, const char *tag, ns1__${class} *a, const char *type)\n{")
    string(FIND "${source}" "${head}" begin)
    if(begin EQUAL -1)
        message(FATAL_ERROR "array_runs: reader of ${class} not found")
    endif()
    string(SUBSTRING "${source}" ${begin} -1 rest)
    string(FIND "${rest}" "\n}\n" body_length)
    if(body_length EQUAL -1)
        message(FATAL_ERROR "array_runs: end of the reader of ${class} not found")
    endif()
    string(SUBSTRING "${rest}" 0 ${body_length} body)
    set(original "${body}")

    set(run "soap_run_${element}1")
    replace_once(body
        "struct soap_blist *soap_blist_${element}1 = NULL;"
        "struct soap_blist *soap_blist_${element}1 = NULL;\n\tint ${run} = 0; /* 0 before the run, 1 in it, 2 after it */"
        "${class}: block list")
    replace_once(body
        "if (soap->error == SOAP_TAG_MISMATCH && !soap_element_begin_in(soap, \"ns1:${element}\", 1, NULL))"
        "if (soap->error == SOAP_TAG_MISMATCH && ${run} != 2 && !soap_element_begin_in(soap, \"ns1:${element}\", 1, NULL))"
        "${class}: element test")
    replace_once(body
        "{\ta->ns1__${class}::__size${element}++;"
        "{\ta->ns1__${class}::__size${element}++;\n\t\t\t\t\t${run} = 1;"
        "${class}: count")
    replace_once(body
        "if (soap->error == SOAP_TAG_MISMATCH)\n\t\t\t\tsoap->error = soap_ignore_element(soap);"
        "if (soap->error == SOAP_TAG_MISMATCH)\n\t\t\t{\tif (${run} == 1)\n\t\t\t\t\t${run} = 2;\n\t\t\t\tsoap->error = soap_ignore_element(soap);\n\t\t\t}"
        "${class}: skip")

    if(element STREQUAL "Content")
        replace_once(body
            "${run} = 1;\n"
            "${run} = 1;\n\t\t\t\t\tContentArrived(soap, *a->ns1__${class}::${element});\n"
            "${class}: arrival")
    endif()

    string(REPLACE "${original}" "${body}" source "${source}")
endforeach()

# Each entry of a content list is told of as soon as it is read.
replace_once(source "#include \"soapH.h\"\n"
    "#include \"soapH.h\"\n#include \"engine/service/messages/content_arrival.h\"\n" "arrival declaration")

file(WRITE "${SOAP_SOURCE}" "${source}")
