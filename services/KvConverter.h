#pragma once
// The form text converter: every form owns one. It keeps the code pages and the two
// conversion kinds of the running client, converts values between the program's text
// encoding, the screen's and the database's, walks a form to convert its texts, and
// shows message dialogs whose font and caption follow the user-interface code page.
//
// The conversions are done by a GB/BIG5 translator. The converter has none yet: every
// conversion returns its input unchanged and the form walk does nothing, which is what
// a client without a translator gets (the converter of a 936 client never has one).
#include "platform/classes/Classes.h"
#include "platform/rtl/Variants.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/Graphics.h"

#include <cstdint>

namespace vorx {

using namespace kv;

// Which configuration supplies the code pages: the client's or the server's.
KV_ENUM(TDesignType, dtClient, dtServer);

// 0 none, 1 BIG5 to GB, 2 GB to BIG5; any other value converts nothing.
using TConvertKind = std::uint8_t;

// The character sets SetFontCharset gives.
inline constexpr TFontCharset GB2312Charset = 134;
inline constexpr TFontCharset BIG5Charset = 136;

class TCodeConverter : public TComponent {
    KV_CLASS(TCodeConverter, TComponent)
public:
    // Reads the code pages and kinds from the client configuration.
    explicit TCodeConverter(TComponent* AOwner);

    AnsiString SystemCodePage = "936";
    AnsiString UICodePage = "936";
    AnsiString DBCodePage = "936";
    std::uint8_t UIKind = 0;
    std::uint8_t ConvertMode = 0;
    TDesignType DesignType = dtClient;

    // Whether a translator exists (none yet).
    bool HasTranslator() const { return false; }

    // A text or an array of values converted by Kind; without a translator the value.
    Variant ConvertValue(TConvertKind Kind, const Variant& Value) const;
    // Program text to screen text, and back.
    Variant ToUI(const Variant& Value) const;
    Variant FromUI(const Variant& Value) const;
    // Database text to screen text, and back.
    Variant DBToUI(const Variant& Value) const;
    Variant UIToDB(const Variant& Value) const;

    // Kind 0, 1 or 4: SimSun with the GB charset; 2 or 3: SimSun with the BIG5
    // charset; any other kind leaves the font alone.
    static void SetFontCharset(int Kind, TFont* Font);

    // The walk over a form's texts; nothing without a translator.
    void ConvertForm(TComponent* Form, const AnsiString& Filter, bool Deep);

    // The form-styled message dialog: 0 for an empty text; on a 936 client six blanks
    // follow the text; the caption is the owner form's, the font set by UIKind.
    int MessageDlg(const AnsiString& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons);

private:
    void ReadConfiguration();
};

} // namespace vorx
