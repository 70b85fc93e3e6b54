#pragma once
// The root of every form of the system: the code pages and conversion kinds of the
// running client, the one-time conversion of the form's texts and the translation
// of the form by the language packages of its class chain.
//
// This is the form's first stage: the code pages come from the client
// configuration read when the form is created; the text converter and the
// language controller that complete the form plug in behind ConvertFormTexts,
// ApplyClassLanguages and ApplyDerivedClassLanguages, which do no work yet.
#include "platform/vcl/Forms.h"
#include "services/Brokers.h"

#include <cstdint>

namespace vorx {

using namespace kv;

class TKVForm : public TForm, public IBrokerOwner {
    KV_CLASS(TKVForm, TForm)
public:
    explicit TKVForm(TComponent* AOwner);

    // The converter's walk over the form's texts has run.
    bool TextsConverted = false;
    // The show handler applies the language packages.
    bool TranslateOnShow = false;

    // Published handlers; descendants call them first.
    void FormCreate(TObject* Sender);
    void FormShow(TObject* Sender);

    // Once per form: converts the texts of the form and its components.
    void ConvertFormTexts();
    // The language packages of the form's class chain.
    void TranslateForm();
    // The packages of Component's class chain, stopping below TForm.
    virtual void ApplyClassLanguages(TComponent* Component);
    // The same, stopping below TKVForm as well.
    virtual void ApplyDerivedClassLanguages(TComponent* Component);

    // Code pages as texts ("936", "950", "437") and the conversion kinds.
    AnsiString GetOSCodePage() const override;
    AnsiString GetUICodePage() const override;
    AnsiString GetDBCodePage() const;
    int GetUIConvertKind() const override;
    std::uint8_t GetDBConvertKind() const;

    AnsiString GetBrokerCaption() const override;
    std::uintptr_t GetBrokerHandle() const override;

private:
    AnsiString osCodePage_;
    AnsiString uiCodePage_;
    AnsiString dbCodePage_;
    std::uint8_t uiKind_ = 0;
    std::uint8_t convertMode_ = 0;
};

} // namespace vorx
