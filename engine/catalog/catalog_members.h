/*
 * Ties the numbering of catalog_fields.h to the web service's records through pointers to members,
 * so that `content.*kContentTexts[i]` is the text named kItemTextNames[i]. The members are char
 * pointers and may be null.
 */
#pragma once

#include <array>

#include "engine/catalog/catalog_fields.h"
#include "soapH.h"

// The members of the service's records behind the texts of catalog_fields.h, in the same order.
inline constexpr std::array<char * ns1__Content::*, kItemTextCount> kContentTexts = {
    &ns1__Content::ID,
    &ns1__Content::NAME,
    &ns1__Content::VERSION,
    &ns1__Content::DESC,
    &ns1__Content::KIND,
    &ns1__Content::ALLOS,
    &ns1__Content::MSGKIND,
    &ns1__Content::AUTOINSTALL,
    &ns1__Content::INDEPENDENTINSTALL,
    &ns1__Content::DOWNLOADURL,
    &ns1__Content::FILESIZE,
    &ns1__Content::CHKKIND,
    &ns1__Content::CHKARG1,
    &ns1__Content::CHKARG2,
    &ns1__Content::CHKARG3,
    &ns1__Content::CHKARG4,
    &ns1__Content::CHKARG5,
    &ns1__Content::STATUS,
    &ns1__Content::BULLETINEDATE,
    &ns1__Content::OS};

// Same order as kCommandTextNames: index 0 is the command and 1 to 5 are its arguments.
inline constexpr std::array<char * ns1__ITEMCMDLINE::*, 6> kCommandTexts = {
    &ns1__ITEMCMDLINE::ITEMCMD,     &ns1__ITEMCMDLINE::ITEMCMDARG1, &ns1__ITEMCMDLINE::ITEMCMDARG2,
    &ns1__ITEMCMDLINE::ITEMCMDARG3, &ns1__ITEMCMDLINE::ITEMCMDARG4, &ns1__ITEMCMDLINE::ITEMCMDARG5};
