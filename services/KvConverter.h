#pragma once
// The form text converter: every form owns one. It keeps the code pages and the two
// conversion kinds of the running client, converts values between the program's text
// encoding, the screen's and the database's, walks a form to convert its texts, and
// shows message dialogs whose font and caption follow the user-interface code page.
//
// The conversions are done by the GB/BIG5 translator, which exists when the screen or the
// database needs one (UIKind or ConvertMode not 0). Without it every conversion returns its
// input unchanged; the form walk and the caption conversion do nothing while UIKind is 0.
#include "platform/classes/Classes.h"
#include "platform/rtl/Variants.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/Graphics.h"
#include "services/TranslatorU.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace vorx {

// Which configuration supplies the code pages: the client's or the server's.
KV_ENUM(TDesignType, dtClient, dtServer);

// 0 none, 1 BIG5 to GB, 2 GB to BIG5; any other value converts nothing.
using TConvertKind = std::uint8_t;

// The character sets SetFontCharset gives.
inline constexpr kv::TFontCharset GB2312Charset = 134;
inline constexpr kv::TFontCharset BIG5Charset = 136;

// Separates the fields of an exclusion entry: the component's name, then the names of the
// property groups to leave alone.
inline constexpr char ExclusionSeparator = '\x03';

class TCodeConverter : public kv::TComponent {
    KV_CLASS(TCodeConverter, TComponent)
public:
    // Reads the code pages and kinds from the client configuration and creates the
    // translator when a kind needs it (its failure to load fails the creation).
    explicit TCodeConverter(TComponent* AOwner);
    ~TCodeConverter() override;

    kv::AnsiString SystemCodePage = "936";
    kv::AnsiString UICodePage = "936";
    kv::AnsiString DBCodePage = "936";
    std::uint8_t UIKind = 0;
    std::uint8_t ConvertMode = 0;
    TDesignType DesignType = dtClient;

    bool HasTranslator() const { return translator_ != nullptr; }

    // A text or an array of values converted by Kind; without a translator the value.
    // Null and Empty stay what they are, in arrays too.
    kv::Variant ConvertValue(TConvertKind Kind, const kv::Variant& Value) const;
    // Program text to screen text (errors pass), and back (an error gives the value).
    kv::Variant ToUI(const kv::Variant& Value) const;
    kv::Variant FromUI(const kv::Variant& Value) const;
    // Database text to screen text (errors pass), and back (an error gives the value).
    kv::Variant DBToUI(const kv::Variant& Value) const;
    kv::Variant UIToDB(const kv::Variant& Value) const;

    // The translator's conversions; without a translator the text.
    kv::AnsiString BIG5ToGBText(const kv::AnsiString& S) const;
    kv::AnsiString GBToBIG5Text(const kv::AnsiString& S) const;

    // Kind 0, 1 or 4: SimSun with the GB charset; 2 or 3: SimSun with the BIG5
    // charset; any other kind leaves the font alone.
    static void SetFontCharset(int Kind, kv::TFont* Font);

    // The walk over a form's texts, fonts, list styles and menus. With a non-empty
    // Filter the exclusion entries decide what is left alone; Deep also converts tree
    // views and string grids.
    void ConvertForm(TComponent* Form, const kv::AnsiString& Filter, bool Deep);
    // The walk with exclusion entries built from Filter: '' for none; an array whose plain
    // elements name components to leave alone and whose array elements name a component,
    // then the property groups of it to leave alone.
    void ConvertFormFiltered(TComponent* Form, const kv::Variant& Filter, bool Deep);
    // On a BIG5 system the form's caption converted from GB to BIG5.
    void ConvertFormCaption(TComponent* Form);

    // The form-styled message dialog: 0 for an empty text; on a 936 client six blanks
    // follow the text; the caption is the owner form's, the font set by UIKind.
    int MessageDlg(const kv::AnsiString& Msg, kv::TMsgDlgType DlgType, kv::TMsgDlgButtons Buttons);

    // The exclusion entries of the last filtered walk.
    const std::vector<kv::AnsiString>& Exclusions() const { return exclusions_; }

private:
    void ReadConfiguration();
    void BuildExclusions(const kv::Variant& Filter);
    const kv::AnsiString* FindExclusion(const kv::AnsiString& Name) const;
    void ConvertComponent(TComponent* Component, const kv::AnsiString& Filter, bool Deep);
    void ConvertExcluded(TComponent* Component, const kv::AnsiString& Entry);
    void RunAllSteps(TComponent* Component);
    void RunClassSteps(TComponent* Component, bool Deep);
    kv::AnsiString ConvertText(const kv::AnsiString& S) const;
    kv::AnsiString ConvertScalar(TConvertKind Kind, const kv::Variant& Value) const;
    kv::Variant ConvertArray(TConvertKind Kind, const kv::Variant& Value) const;
    kv::Variant ConvertMatrix(TConvertKind Kind, const kv::Variant& Value) const;

    std::unique_ptr<TTranslator> translator_;
    std::vector<kv::AnsiString> exclusions_;
};

} // namespace vorx
