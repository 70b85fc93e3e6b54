/*
 * Trims and normalises the kind and code, and chooses the text column by the interface code page.
 * It looks the pair up in KRVMS and turns the stored UTF-8 into the output code page. A missing
 * row or an empty text falls back to "kind/code".
 */
#include "peers/host/MessageCatalogue.h"

#include "platform/rtl/CodePage.h"
#include "platform/rtl/SysUtils.h"

#include <algorithm>
#include <cctype>

namespace kvpeer {

namespace {

kv::AnsiString KindOf(const kv::Variant& kind) {
    kv::AnsiString k = kv::UpperCase(kv::Trim(kv::VarToStr(kind)));
    // For example " t " trims and upper-cases to "T", which reads the "E" message.
    return k == "T" ? kv::AnsiString("E") : k;
}

kv::AnsiString CodeOf(const kv::Variant& code) {
    kv::AnsiString c = kv::Trim(kv::VarToStr(code));
    const bool digits = !c.empty() && std::all_of(c.begin(), c.end(), [](char ch) {
        return std::isdigit(static_cast<unsigned char>(ch));
    });
    // For example "999" becomes "000999"; codes with non-digits or of six or more characters stay
    // as trimmed.
    if (digits && c.size() < 6)
        c.insert(0, 6 - c.size(), '0');
    return c;
}

const char* TextColumnQuery(int uiCodePage) {
    // 950 reads MS004, 437 reads MS005, and any other page, 936 included, reads MS003.
    switch (uiCodePage) {
    case 950:
        return "SELECT MS004 FROM KRVMS WHERE MS001 = ?1 AND MS002 = ?2";
    case 437:
        return "SELECT MS005 FROM KRVMS WHERE MS001 = ?1 AND MS002 = ?2";
    default:
        return "SELECT MS003 FROM KRVMS WHERE MS001 = ?1 AND MS002 = ?2";
    }
}

// Chinese texts, Simplified or Traditional, go out in GB; English ones in 437.
int TextCodePage(int uiCodePage) {
    return uiCodePage == 437 ? 437 : 936;
}

} // namespace

kv::AnsiString HostMessageText(const Database& db, const kv::Variant& kind, const kv::Variant& code,
                               int uiCodePage) {
    const kv::AnsiString k = KindOf(kind);
    const kv::AnsiString c = CodeOf(code);
    Database::KeptStatement find = db.PrepareKept(TextColumnQuery(uiCodePage));
    find->BindAll(k, c);
    if (find->Step()) {
        const std::string text = find->Text(0);
        // An empty stored text counts as missing and falls through to the "kind/code" answer.
        if (!text.empty())
            return kv::Utf8ToAnsi(text, TextCodePage(uiCodePage));
    }
    return k + "/" + c;
}

} // namespace kvpeer
