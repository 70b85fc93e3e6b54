#include "platform/vcl/DisplayCodePage.h"

#include "platform/classes/TypInfo.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/SysUtils.h"
#include "platform/vcl/Controls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/Menus.h"

#include <atomic>

namespace kv {

namespace {

std::atomic<int>& UiCodePageSetting() {
    static std::atomic<int> codePage{0};
    return codePage;
}

bool IsHintName(std::string_view name) {
    return SameText(name, "Hint") || SameText(name, "ButtonHint");
}

// The object a published property holds; null for another kind of property.
TObject* ObjectPropOf(TObject& Object, std::string_view Name) {
    if (!IsPublishedProp(&Object, Name) || PropType(&Object, Name) != tkClass)
        return nullptr;
    return GetObjectProp(&Object, Name);
}

// The font a persistent object's texts are drawn with; null when it has none
// of its own.
const TFont* OwnFont(TObject& Object) {
    if (auto* control = dynamic_cast<TControl*>(&Object))
        return control->Font();
    if (dynamic_cast<TMenuItem*>(&Object) || dynamic_cast<TMenu*>(&Object))
        return Screen->MenuFont();
    return dynamic_cast<const TFont*>(ObjectPropOf(Object, "Font"));
}

// Its own font, else, for a part that is no component, that of the object it
// belongs to (a panel's status bar, a column's grid). A component without a
// font draws nothing: its owner's font is not its own.
const TFont* DrawingFont(TObject& Object) {
    TObject* at = &Object;
    while (at) {
        if (const TFont* font = OwnFont(*at))
            return font;
        if (dynamic_cast<TComponent*>(at))
            return nullptr;
        auto* persistent = dynamic_cast<TPersistent*>(at);
        at = persistent ? persistent->GetOwner() : nullptr;
    }
    return nullptr;
}

} // namespace

int UiCodePage() {
    const int cp = UiCodePageSetting().load();
    return cp != 0 ? cp : SystemCodePage();
}

void SetUiCodePage(int CodePage) {
    if (CodePage != 0)
        (void)AnsiToUtf8("", CodePage); // rejects a code page the service does not know
    UiCodePageSetting().store(CodePage);
}

TUiCodePageScope::TUiCodePageScope(int CodePage) : before_(UiCodePageSetting().load()) {
    SetUiCodePage(CodePage);
}

TUiCodePageScope::~TUiCodePageScope() {
    UiCodePageSetting().store(before_);
}

int CharsetCodePage(TFontCharset Charset) {
    if (Charset == GB2312_CHARSET)
        return 936;
    if (Charset == CHINESEBIG5_CHARSET)
        return 950;
    return 0;
}

int FontCodePage(const TFontData& Font) {
    const int cp = CharsetCodePage(Font.Charset);
    return cp != 0 ? cp : UiCodePage();
}

int FontCodePage(const TFont* Font) {
    return Font ? FontCodePage(Font->Data()) : UiCodePage();
}

int ControlCodePage(const TControl& Control) {
    return FontCodePage(Control.Font());
}

int MenuCodePage() {
    return FontCodePage(Screen->MenuFont());
}

int HintCodePage() {
    return FontCodePage(Screen->HintFont());
}

int TitleCodePage() {
    return SystemCodePage();
}

int PropertyCodePage(TObject& Object, std::string_view Property) {
    const std::size_t lastDot = Property.rfind('.');
    const std::string_view last =
        lastDot == std::string_view::npos ? Property : Property.substr(lastDot + 1);
    if (IsHintName(last))
        return HintCodePage();
    if (dynamic_cast<TCustomForm*>(&Object) && SameText(Property, "Caption"))
        return TitleCodePage();
    const TFont* font = DrawingFont(Object);
    TObject* at = &Object;
    for (std::size_t start = 0, dot; (dot = Property.find('.', start)) != std::string_view::npos;
         start = dot + 1) {
        at = ObjectPropOf(*at, Property.substr(start, dot - start));
        if (!at)
            break;
        if (dynamic_cast<TFont*>(at))
            break; // a font's own properties (Font.Name) are read by the font it belongs to
        if (const TFont* own = OwnFont(*at))
            font = own;
    }
    return FontCodePage(font);
}

} // namespace kv
