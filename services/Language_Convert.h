#pragma once
// The table converter between the Simplified encoding GB (code page 936 with the GBK
// areas) and the Traditional encoding BIG5 (code page 950). It converts byte strings
// character by character through the table file "Language" and falls back to the code-page
// service for the characters the table leaves unmapped ('?' for a character the target
// code page lacks).
//
// The table file lies in the client path of the client configuration, else in the folder of
// the running executable (the build writes it beside the host). It is read on the first
// conversion that needs it and kept for the life of the process; without a file every
// conversion shows "Can't find file Language !!" and uses the fallback, and the next one
// looks again. Lines starting with '[' and blank lines are skipped; the others list first all
// BIG5 rows ("BIG5..."), then all GB rows ("GB..."), one per character index, each holding
// after its '=' one letter and four upper-case hexadecimal digits: the code of the character
// in the other code page (lead byte high), 0000 when unmapped.
//
// User-interface thread only: the tables are the process's.
#include "platform/rtl/Types.h"

#include <cstdint>
#include <optional>

namespace vorx {

// GB to BIG5. The byte 0x80 (the GB euro sign) gives 0xA3 0xE1; a lead byte 0x81 or above
// followed by a trail byte 0x40-0xFE but 0x7F is converted as a pair; every other byte is
// copied. A malformed table row raises EConvertError here.
kv::AnsiString ConvertGBToBIG5(const kv::AnsiString& S);
// BIG5 to GB. 0xA3 0xE1 (the BIG5 euro sign) gives 0x80; a lead byte 0x80 or above followed
// by a trail byte 0x40-0x7E or 0xA1-0xFE is converted as a pair; every other byte is copied.
kv::AnsiString ConvertBIG5ToGB(const kv::AnsiString& S);

// The row of a GB character in the GB table: the GB2312 area (leads A1-A9 and B0-F7, trails
// A1-FE, the leads AA-AF counting as empty rows) from 0, the GBK areas 3 (leads 81-A0, trails
// 40-FE), 4 (leads AA-FE, trails 40-A0) and 5 (leads A8-A9, trails 40-A0) after it.
std::optional<int> GBIndex(std::uint8_t Lead, std::uint8_t Trail);
// The row of a BIG5 character in the BIG5 table: 157 rows per lead byte from 0xA1, trails
// 40-7E then A1-FE.
std::optional<int> BIG5Index(std::uint8_t Lead, std::uint8_t Trail);

// Forgets the tables and the folder they came from.
void ReleaseLanguageTables();
// The folder the table file was found in; '' until it is found.
kv::AnsiString LanguageFolder();

// For its lifetime the table file is looked for in `ProgramFolder` in place of the
// executable's folder (tests); the tables are forgotten when it starts and when it ends.
class TLanguageFolderScope {
public:
    explicit TLanguageFolderScope(const kv::AnsiString& ProgramFolder);
    ~TLanguageFolderScope();
    TLanguageFolderScope(const TLanguageFolderScope&) = delete;
    TLanguageFolderScope& operator=(const TLanguageFolderScope&) = delete;

private:
    std::optional<kv::AnsiString> previous_;
};

} // namespace vorx
