#pragma once
// Small DOM routines for XML answers of server functions (user options, sign-off
// answers).
#include "platform/rtl/XmlDom.h"

#include <memory>

namespace vorx {

// A new empty document (no validation on parse, as every document here).
void CreateXMLDoc(std::unique_ptr<kv::TXmlDocument>& Doc);
// CreateXMLDoc, then XML parsed into it; a text that does not parse leaves the
// document empty, unreported.
void LoadXMLDoc(const kv::AnsiString& XML, std::unique_ptr<kv::TXmlDocument>& Doc);
// The text of Path + "/@" + Attr (or of Path when Attr is blank) below the
// document element of XML; Default when there is no such node or on any failure.
void GetXMLValue(const kv::AnsiString& XML, const kv::AnsiString& Path, const kv::AnsiString& Attr,
                 const kv::AnsiString& Default, kv::AnsiString& Value);

} // namespace vorx
